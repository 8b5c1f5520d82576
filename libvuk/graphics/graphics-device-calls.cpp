// The device's own calls: adapters, names and memory, the device object, size and colour space,
// swap chains, what the device supports, and the loss callbacks.
#include "graphics-calls-internal.hpp"

#include <cstring>

// Calls go on to the back end once gs_valid or gs_valid_p has passed; otherwise those that return
// a value answer a fixed one such as 0, nullptr or false. Optional back-end entries are also
// tested for null before use. The calls that resize, destroy or hand out the device also keep the
// context's clear records in step, because those records describe what swap chain images hold.
void gs_enum_adapters(gs_enum_adapters_callback callback, void *param)
{
	if (!gs_valid_p(__func__, reinterpret_cast<const void *>(callback), "callback"))
		return;

	// When the entry is missing or returns false, the callback is still called here, with
	// "Default" and 0.
	auto enumerate = backend().device_enum_adapters;
	if (enumerate && enumerate(device(), callback, param))
		return;
	callback(param, "Default", 0);
}

uint32_t gs_get_adapter_count(void)
{
	if (!gs_valid(__func__) || !backend().gs_get_adapter_count)
		return 0;
	return backend().gs_get_adapter_count();
}

const char *gs_get_device_name(void)
{
	return gs_valid(__func__) ? backend().device_get_name() : nullptr;
}

int gs_get_device_type(void)
{
	return gs_valid(__func__) ? backend().device_get_type() : -1;
}

const char *gs_get_driver_version(void)
{
	if (!gs_valid(__func__) || !backend().gpu_get_driver_version)
		return nullptr;
	return backend().gpu_get_driver_version();
}

const char *gs_get_renderer(void)
{
	if (!gs_valid(__func__) || !backend().gpu_get_renderer)
		return nullptr;
	return backend().gpu_get_renderer();
}

bool gs_renderer_draws_on_the_cpu(void)
{
	const char *renderer = gs_get_renderer();
	// These are Mesa's software rasterisers. The search is case-sensitive and finds the name
	// anywhere in the string.
	return renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
}

uint64_t gs_get_gpu_dmem(void)
{
	if (!gs_valid(__func__) || !backend().gpu_get_dmem)
		return 0;
	return backend().gpu_get_dmem();
}

uint64_t gs_get_gpu_smem(void)
{
	if (!gs_valid(__func__) || !backend().gpu_get_smem)
		return 0;
	return backend().gpu_get_smem();
}

const char *gs_preprocessor_name(void)
{
	return gs_valid(__func__) ? backend().device_preprocessor_name() : nullptr;
}

void *gs_get_device_obj(void)
{
	if (!gs_valid(__func__))
		return nullptr;
	// The caller may draw with the device outside these calls.
	make_held_clear(thread_graphics);
	// Each record claims that an image still holds a colour outside its viewport. Outside drawing
	// could break that for any swap chain, so all records go, not only the loaded one's.
	thread_graphics->kept_clears.clear();
	return backend().device_get_device_obj(device());
}

gs_effect *gs_get_effect(void)
{
	return gs_valid(__func__) ? thread_graphics->active_effect : nullptr;
}

bool gs_get_linear_srgb(void)
{
	return gs_valid(__func__) ? thread_graphics->linear_srgb : false;
}

// Only the flag in the context changes; nothing is sent to the back end. The previous value is
// returned so that a caller can put it back later.
bool gs_set_linear_srgb(bool linear_srgb)
{
	if (!gs_valid(__func__))
		return false;
	const bool previous = thread_graphics->linear_srgb;
	thread_graphics->linear_srgb = linear_srgb;
	return previous;
}

gs_swapchain *gs_swapchain_create(const gs_init_data *data)
{
	if (!gs_valid_p(__func__, data, "data"))
		return nullptr;

	// The caller's data is const, so the correction is made on a local copy: 0 back buffers become
	// 1, while 2 stay 2.
	gs_init_data copy = *data;
	if (copy.num_backbuffers == 0)
		copy.num_backbuffers = 1;
	return backend().device_swapchain_create(device(), &copy);
}

void gs_swapchain_destroy(gs_swapchain *swapchain)
{
	if (!gs_valid(__func__) || !swapchain)
		return;
	// Both places hold the bare pointer and must drop it before the swap chain goes, or a later
	// one at the same address would match the old record.
	thread_graphics->kept_clears.erase(swapchain);
	if (thread_graphics->loaded_swapchain == swapchain)
		thread_graphics->loaded_swapchain = nullptr;
	backend().gs_swapchain_destroy(swapchain);
}

void gs_resize(uint32_t cx, uint32_t cy)
{
	if (!gs_valid(__func__))
		return;
	// The record compares sizes, but would not notice a resize away and back again, so it is
	// dropped here.
	forget_kept_clear(thread_graphics);
	backend().device_resize(device(), cx, cy);
}

void gs_update_color_space(void)
{
	if (!gs_valid(__func__))
		return;
	// A kept clear records no colour space, so a later comparison could not notice this change.
	forget_kept_clear(thread_graphics);
	backend().device_update_color_space(device());
}

// When gs_valid fails, cx and cy are left unwritten.
void gs_get_size(uint32_t *cx, uint32_t *cy)
{
	if (gs_valid(__func__))
		backend().device_get_size(device(), cx, cy);
}

uint32_t gs_get_width(void)
{
	return gs_valid(__func__) ? backend().device_get_width(device()) : 0;
}

uint32_t gs_get_height(void)
{
	return gs_valid(__func__) ? backend().device_get_height(device()) : 0;
}

gs_color_space gs_get_color_space(void)
{
	return gs_valid(__func__) ? backend().device_get_color_space(device()) : GS_CS_SRGB;
}

bool gs_can_adapter_fast_clear(void)
{
	if (!gs_valid(__func__) || !backend().device_can_adapter_fast_clear)
		return false;
	return backend().device_can_adapter_fast_clear(device());
}

bool gs_gdi_texture_available(void)
{
	return gs_valid(__func__) ? backend().device_gdi_texture_available() : false;
}

bool gs_shared_texture_available(void)
{
	return gs_valid(__func__) ? backend().device_shared_texture_available() : false;
}

bool gs_is_monitor_hdr(void *monitor)
{
	return gs_valid(__func__) ? backend().device_is_monitor_hdr(device(), monitor) : false;
}

void gs_register_loss_callbacks(const gs_device_loss *callbacks)
{
	if (gs_valid(__func__) && backend().device_register_loss_callbacks)
		backend().device_register_loss_callbacks(device(), callbacks);
}

void gs_unregister_loss_callbacks(void *data)
{
	if (gs_valid(__func__) && backend().device_unregister_loss_callbacks)
		backend().device_unregister_loss_callbacks(device(), data);
}
