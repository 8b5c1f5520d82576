// A transition's own part of the source record: its locks and render targets made with the source
// and freed with it, the walk over its sides, and the hand-over of one transition's sides to
// another.
#include "vuk-transition-internal.hpp"
#include "vuk.h"
#include "vuk-transition.h"
#include "sources/vuk-source-access.hpp"
#include "util/mutex-lock-internal.hpp"

namespace {

bool make_mutexes(vuk_transition_state &state)
{
	// The texture lock is tried by the tick and render; it must refuse even its own thread.
	if (pthread_mutex_init(&state.texture_mutex, nullptr) != 0)
		return false;
	state.mutexes_made++;
	// Walks of the trees below a side may come back to this transition while it is locked.
	pthread_mutexattr_t attr;
	pthread_mutexattr_init(&attr);
	pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
	const bool made = pthread_mutex_init(&state.mutex, &attr) == 0;
	pthread_mutexattr_destroy(&attr);
	state.mutexes_made += made;
	return made;
}

} // namespace

bool transition_init(vuk_source *transition)
{
	vuk_transition_state &state = vuk_source_transition(transition);
	state.alignment = 5;
	state.source_active[0] = true;
	if (!make_mutexes(state))
		return false;
	for (gs_texrender *&target : state.texrender) {
		target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
		if (!target)
			return false;
	}
	return true;
}

void transition_free(vuk_source *transition)
{
	vuk_transition_state &state = vuk_source_transition(transition);
	if (state.mutexes_made > 1)
		pthread_mutex_destroy(&state.mutex);
	if (state.mutexes_made > 0)
		pthread_mutex_destroy(&state.texture_mutex);
	state.mutexes_made = 0;
	if (state.texrender[0] || state.texrender[1]) {
		vuk_enter_graphics();
		for (gs_texrender *&target : state.texrender) {
			gs_texrender_destroy(target);
			target = nullptr;
		}
		vuk_leave_graphics();
	}
}

void transition_enum_sources(vuk_source *transition, void (*callback)(vuk_source *, vuk_source *, void *), void *param)
{
	if (vuk_source_transition(transition).mutexes_made != 2)
		return;
	mutex_lock lock(&vuk_source_transition(transition).mutex);
	for (vuk_source *side : vuk_source_transition(transition).sources)
		if (side)
			callback(transition, side, param);
}

void vuk_transition_swap_begin(vuk_source *tr_dest, vuk_source *tr_source)
{
	if (!transition_valid(tr_dest, "vuk_transition_swap_begin") ||
	    !transition_valid(tr_source, "vuk_transition_swap_begin") || tr_dest == tr_source)
		return;
	vuk_transition_state &dest = vuk_source_transition(tr_dest);
	vuk_transition_state &src = vuk_source_transition(tr_source);
	pthread_mutex_lock(&src.texture_mutex);
	pthread_mutex_lock(&dest.texture_mutex);
	vuk_source *old[2] = {};
	{
		mutex_lock src_lock(&src.mutex);
		mutex_lock dest_lock(&dest.mutex);
		for (int side = 0; side < 2; side++) {
			vuk_source *held = src.sources[side];
			vuk_source *next = held && !vuk_source_destroying(held) ? vuk_source_get_ref(held) : nullptr;
			if (dest.sources[side] && dest.source_active[side])
				vuk_source_remove_active_child(tr_dest, dest.sources[side]);
			old[side] = dest.sources[side];
			dest.sources[side] = next;
			dest.source_active[side] = src.source_active[side];
			if (dest.source_active[side] && next)
				vuk_source_add_active_child(tr_dest, next);
		}
	}
	vuk_source_release(old[0]);
	vuk_source_release(old[1]);
}

void vuk_transition_swap_end(vuk_source *tr_dest, vuk_source *tr_source)
{
	if (!transition_valid(tr_dest, "vuk_transition_swap_end") ||
	    !transition_valid(tr_source, "vuk_transition_swap_end") || tr_dest == tr_source)
		return;
	vuk_transition_state &dest = vuk_source_transition(tr_dest);
	vuk_transition_state &src = vuk_source_transition(tr_source);
	vuk_transition_clear(tr_source);
	std::swap(dest.texrender[0], src.texrender[0]);
	std::swap(dest.texrender[1], src.texrender[1]);
	pthread_mutex_unlock(&dest.texture_mutex);
	pthread_mutex_unlock(&src.texture_mutex);
}
