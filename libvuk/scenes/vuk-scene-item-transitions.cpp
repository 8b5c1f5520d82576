// The show and hide transitions of scene items: holding them and their durations, starting the
// one of a visibility change, cleaning up when it stops, and their saved form.
#include "vuk-scene-internal.hpp"
#include "sources/vuk-source-steps-internal.hpp"
#include "sources/vuk-source-access.hpp"
#include "transitions/vuk-transition-internal.hpp"

#include "vuk-transition.h"

#include <optional>
#include <utility>

namespace {

constexpr uint32_t default_duration_ms = 300;

vuk_source *&transition_of(vuk_sceneitem *item, bool show)
{
	return show ? item->show_transition : item->hide_transition;
}

uint32_t &duration_of(vuk_sceneitem *item, bool show)
{
	return show ? item->show_transition_duration : item->hide_transition_duration;
}

// Swapped under the scene's locks: the audio and video threads look at the item's transitions while
// they walk the scene. The old one is released after, as its release may destroy it.
void store_transition(vuk_sceneitem *item, bool show, vuk_source *held)
{
	vuk_source *old = nullptr;
	{
		std::optional<scene_locks> locks;
		if (item->parent)
			locks.emplace(item->parent);
		old = std::exchange(transition_of(item, show), held);
	}
	vuk_source_release(old);
}

void stop_if_running(vuk_source *transition)
{
	if (transition && vuk_transition_is_active(transition))
		vuk_transition_force_stop(transition);
}

void item_transition_stopped(void *data, calldata *params)
{
	vuk_source *parent = static_cast<vuk_source *>(data);
	vuk_source *transition = static_cast<vuk_source *>(calldata_ptr(params, "source"));
	if (!transition)
		return;
	vuk_source_remove_active_child(parent, transition);
	signal_handler_disconnect(vuk_source_get_signal_handler(transition), "transition_stop", item_transition_stopped,
				  parent);
}

} // namespace

vuk_source *item_running_transition(const vuk_sceneitem *item, bool shown)
{
	vuk_source *transition = shown ? item->show_transition : item->hide_transition;
	return transition && vuk_transition_is_active(transition) ? transition : nullptr;
}

void stop_item_transitions(vuk_sceneitem *item)
{
	stop_if_running(item->show_transition);
	stop_if_running(item->hide_transition);
}

void vuk_sceneitem_set_transition(vuk_sceneitem *item, bool show, vuk_source *transition)
{
	if (item)
		store_transition(item, show, transition ? vuk_source_get_ref(transition) : nullptr);
}

vuk_source *vuk_sceneitem_get_transition(vuk_sceneitem *item, bool show)
{
	return item ? transition_of(item, show) : nullptr;
}

void vuk_sceneitem_set_transition_duration(vuk_sceneitem *item, bool show, uint32_t duration_ms)
{
	if (item)
		duration_of(item, show) = duration_ms;
}

uint32_t vuk_sceneitem_get_transition_duration(vuk_sceneitem *item, bool show)
{
	return item ? duration_of(item, show) : 0;
}

void vuk_sceneitem_do_transition(vuk_sceneitem *item, bool visible)
{
	if (!item || !item->parent)
		return;
	stop_item_transitions(item);

	vuk_source *transition = transition_of(item, visible);
	if (!transition)
		return;
	uint32_t duration = duration_of(item, visible);
	const uint32_t cx = vuk_source_get_width(item->source);
	const uint32_t cy = vuk_source_get_height(item->source);
	if (vuk_source_get_type(transition) == VUK_SOURCE_TYPE_TRANSITION) {
		vuk_transition_state &state = vuk_source_transition(transition);
		state.cx = cx;
		state.cy = cy;
		state.alignment = VUK_ALIGN_CENTER;
		state.scale_type = VUK_TRANSITION_SCALE_ASPECT;
	}
	if (!duration)
		duration = default_duration_ms;

	// Setting side A first ends what is left of a forced stop, which keeps the running flags; its
	// stop signal would otherwise reach the handler connected for this run and undo it.
	vuk_transition_set(transition, visible ? nullptr : item->source);
	vuk_source *parent = item->parent->source;
	vuk_source_add_active_child(parent, transition);
	signal_handler_connect(vuk_source_get_signal_handler(transition), "transition_stop", item_transition_stopped,
			       parent);
	// A refused start (a source that is no transition, or one the item's source contains) would
	// otherwise stay an active child of the scene with nothing to remove it.
	if (!vuk_transition_start(transition, VUK_TRANSITION_MODE_AUTO, duration, visible ? item->source : nullptr)) {
		signal_handler_disconnect(vuk_source_get_signal_handler(transition), "transition_stop",
					  item_transition_stopped, parent);
		vuk_source_remove_active_child(parent, transition);
	}
}

void vuk_sceneitem_transition_load(vuk_sceneitem *item, vuk_data *data, bool show)
{
	if (!item || !data)
		return;
	const char *id = vuk_data_get_string(data, "id");
	if (!id || !*id) {
		store_transition(item, show, nullptr);
	} else {
		const char *name = vuk_data_get_string(data, "name");
		vuk_data *settings = vuk_data_get_obj(data, "transition");
		vuk_source *created =
			create_source_object(id, name, nullptr, settings, nullptr, true, LIBVUK_API_VER, nullptr);
		// The item's reference replaces the creation reference.
		store_transition(item, show, created);
		vuk_data_release(settings);
	}
	duration_of(item, show) = uint32_t(vuk_data_get_int(data, "duration"));
}

vuk_data *vuk_sceneitem_transition_save(vuk_sceneitem *item, bool show)
{
	if (!item)
		return nullptr;
	vuk_data *data = vuk_data_create();
	vuk_source *transition = transition_of(item, show);
	if (transition) {
		vuk_data_set_string(data, "id", vuk_source_get_unversioned_id(transition));
		vuk_data_set_string(data, "versioned_id", vuk_source_get_id(transition));
		vuk_data_set_string(data, "name", vuk_source_get_name(transition));
		vuk_data *settings = vuk_source_get_settings(transition);
		vuk_data_set_obj(data, "transition", settings);
		vuk_data_release(settings);
	}
	vuk_data_set_int(data, "duration", duration_of(item, show));
	return data;
}
