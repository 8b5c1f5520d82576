// The saved keys of a transition: the side it presents (its destination while a run is in
// progress), its alignment, mode, fit mode and set size; read back once every source exists.
#include "vuk-transition-internal.hpp"
#include "vuk.h"
#include "sources/vuk-source-access.hpp"
#include "util/mutex-lock-internal.hpp"

// The lock keeps the flags and the side chosen by them consistent while a run may be ending on
// another thread. The progress of a run, its duration and the manual values are not written.
void transition_save(vuk_source *transition, vuk_data *data)
{
	vuk_transition_state &state = vuk_source_transition(transition);
	mutex_lock lock(&state.mutex);
	const bool running = state.transitioning_video || state.transitioning_audio;
	const vuk_source *shown = state.sources[running ? 1 : 0];
	vuk_data_set_string(data, "transition_source_a", shown ? vuk_source_get_name(shown) : "");
	vuk_data_set_int(data, "transition_alignment", state.alignment);
	vuk_data_set_int(data, "transition_mode", state.mode);
	vuk_data_set_int(data, "transition_scale_type", state.scale_type);
	vuk_data_set_int(data, "transition_cx", state.cx);
	vuk_data_set_int(data, "transition_cy", state.cy);
}

void transition_load(vuk_source *transition, vuk_data *data)
{
	const char *name = vuk_data_get_string(data, "transition_source_a");
	vuk_source *source = vuk_get_source_by_name(name);
	// A side that is not found does not stop the load: A becomes empty and the settings below are
	// still read.
	if (!source) {
		blog(LOG_WARNING, "Failed to find source '%s' for transition '%s'", name,
		     vuk_source_get_name(transition));
	} else if (!vuk_source_add_active_child(transition, source)) {
		blog(LOG_WARNING, "Cannot set transition '%s' to source '%s' due to infinite recursion",
		     vuk_source_get_name(transition), name);
		// The lookup gave a reference that A will not take over, so it is given back here.
		vuk_source_release(source);
		source = nullptr;
	}

	vuk_transition_state &state = vuk_source_transition(transition);
	vuk_source *old = nullptr;
	{
		mutex_lock lock(&state.mutex);
		state.alignment = static_cast<uint32_t>(vuk_data_get_int(data, "transition_alignment"));
		old = state.sources[0];
		// The reference from the lookup moves into A as it is, without another one being taken.
		state.sources[0] = source;
		state.source_active[0] = true;
		state.mode = static_cast<int32_t>(vuk_data_get_int(data, "transition_mode"));
		state.scale_type = static_cast<int32_t>(vuk_data_get_int(data, "transition_scale_type"));
		state.cx = static_cast<uint32_t>(vuk_data_get_int(data, "transition_cx"));
		state.cy = static_cast<uint32_t>(vuk_data_get_int(data, "transition_cy"));
	}
	// Released after the lock is gone, since this may be the last reference and destroy the
	// source.
	vuk_source_release(old);
	// The size must come first: the matrices use it for an edge that has no set value, together
	// with the fit mode and alignment just read.
	transition_update_size(transition);
	transition_update_matrix(transition, 0);
	transition_update_matrix(transition, 1);
}
