// The per-frame callback lists that the graphics thread walks: tick, main render and rendered.
#include "core/vuk-core-internal.hpp"

namespace {

// Adding puts the pair in front; removing takes the first equal pair.
template <typename Function>
void add_callback(std::vector<vuk_callback_entry<Function>> &callbacks, Function function, void *param)
{
	if (!vuk)
		return;
	// The lock is the one the walks below hold while they call out, so an add or remove from
	// another thread waits until the running pass is over. Once such a remove returns, the removed
	// entry is no longer being called.
	mutex_lock lock(&vuk->data.callbacks_mutex);
	// The tick and main render walks go from back to front to undo this order: adding A, then B
	// stores B, A, and A is called first.
	callbacks.insert(callbacks.begin(), {function, param});
}

template <typename Function>
void remove_callback(std::vector<vuk_callback_entry<Function>> &callbacks, Function function, void *param)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->data.callbacks_mutex);
	for (auto it = callbacks.begin(); it != callbacks.end(); ++it) {
		if (it->function == function && it->param == param) {
			// Erasing invalidates the iterator, so the search ends here. A pair added twice loses
			// its newer entry, and the older one stays until a second removal.
			callbacks.erase(it);
			return;
		}
	}
}

} // namespace

void vuk_add_tick_callback(void (*tick)(void *param, float seconds), void *param)
{
	add_callback(vuk->data.tick_callbacks, tick, param);
}

void vuk_remove_tick_callback(void (*tick)(void *param, float seconds), void *param)
{
	remove_callback(vuk->data.tick_callbacks, tick, param);
}

void vuk_add_main_render_callback(void (*draw)(void *param, uint32_t cx, uint32_t cy), void *param)
{
	add_callback(vuk->data.draw_callbacks, draw, param);
}

void vuk_remove_main_render_callback(void (*draw)(void *param, uint32_t cx, uint32_t cy), void *param)
{
	remove_callback(vuk->data.draw_callbacks, draw, param);
}

void vuk_add_main_rendered_callback(void (*rendered)(void *param), void *param)
{
	add_callback(vuk->data.rendered_callbacks, rendered, param);
}

void vuk_remove_main_rendered_callback(void (*rendered)(void *param), void *param)
{
	remove_callback(vuk->data.rendered_callbacks, rendered, param);
}

void vuk_call_tick_callbacks(float seconds)
{
	mutex_lock lock(&vuk->data.callbacks_mutex);
	for (auto it = vuk->data.tick_callbacks.rbegin(); it != vuk->data.tick_callbacks.rend(); ++it)
		it->function(it->param, seconds);
}

void vuk_call_main_render_callbacks(uint32_t cx, uint32_t cy)
{
	mutex_lock lock(&vuk->data.callbacks_mutex);
	for (auto it = vuk->data.draw_callbacks.rbegin(); it != vuk->data.draw_callbacks.rend(); ++it)
		it->function(it->param, cx, cy);
}

void vuk_call_main_rendered_callbacks(void)
{
	mutex_lock lock(&vuk->data.callbacks_mutex);
	// This walk goes front to back, unlike the other two: of A added before B, B is called first.
	for (auto &entry : vuk->data.rendered_callbacks)
		entry.function(entry.param);
}
