// A transition's run: the side it presents (A) and the one it moves to (B), starting, setting,
// clearing and stopping a run, its automatic or manual position, and the plain settings of its
// placement and duration.
#include "vuk-transition-internal.hpp"
#include "sources/vuk-source-access.hpp"
#include "sources/vuk-source-steps-internal.hpp"
#include "sources/vuk-source-tree-internal.hpp"
#include "core/vuk-core-internal.hpp"
#include "util/platform.h"

namespace {

// No reference is taken on a source being destroyed.
vuk_source *hold(vuk_source *source)
{
	return source && !vuk_source_destroying(source) ? vuk_source_get_ref(source) : nullptr;
}

// The reference is taken while the mutex is held, so a hand-over cannot release the side between
// reading the pointer and holding it. The caller releases the result.
vuk_source *side_ref(vuk_source *transition, int side)
{
	mutex_lock lock(&vuk_source_transition(transition).mutex);
	return vuk_source_get_ref(vuk_source_transition(transition).sources[side]);
}

// A run lasts until both its picture and its sound have ended. The flags are atomic, so this can
// be asked without the mutex.
bool running(const vuk_transition_state &state)
{
	return state.transitioning_video || state.transitioning_audio;
}

// The transition may show the destination: it is not the transition and does not contain it.
bool can_show(vuk_source *transition, vuk_source *destination)
{
	// Either case would close a loop in the source tree, and a walk down the tree would come back
	// to where it began.
	return destination != transition && !source_tree_contains(destination, transition);
}

// The destination becomes B; `destination` is a reference of the caller's, or null.
void set_destination(vuk_source *transition, vuk_source *destination)
{
	vuk_transition_state &state = vuk_source_transition(transition);
	vuk_source *old = nullptr;
	bool ok = true;
	{
		mutex_lock lock(&state.mutex);
		// B already holds its own reference to this source, so the caller's is given back and
		// nothing else changes. This is also the path when both are null, which leaves the running
		// flags untouched.
		if (destination == state.sources[1]) {
			vuk_source_release(destination);
			return;
		}
		if (state.source_active[1]) {
			ok = vuk_source_add_active_child(transition, destination);
			if (state.sources[1] && ok)
				vuk_source_remove_active_child(transition, state.sources[1]);
		}
		if (ok) {
			// B is marked active once the transition has accepted the destination as a child, so a
			// later removal matches an earlier addition.
			if (!state.source_active[1]) {
				ok = vuk_source_add_active_child(transition, destination);
				if (ok)
					state.source_active[1] = true;
			}
			if (ok) {
				// Both flags rise in the same locked section that stores B, so a reader holding
				// the mutex does not see the new run without its destination.
				state.transitioning_video = true;
				state.transitioning_audio = true;
			}
		}
		old = state.sources[1];
		// On success the caller's reference moves into B; on refusal B stays empty and the
		// reference is released below.
		state.sources[1] = ok ? destination : nullptr;
	}
	// An edge without a set value comes from the larger side, so a new B can change the area and
	// with it the placement of both sides.
	if (ok && (!state.cx || !state.cy)) {
		transition_update_size(transition);
		transition_update_matrix(transition, 0);
		transition_update_matrix(transition, 1);
	}
	if (!ok)
		vuk_source_release(destination);
	vuk_source_release(old);
}

// Ends any run and empties both sides; a set puts its source in A and restarts the manual values,
// a clear keeps them.
void take_sides(vuk_source *transition, bool setting, vuk_source *next_a, vuk_source *old[2], bool old_active[2])
{
	// The old sides and their active flags are handed to the caller, which passes them to
	// drop_sides once the mutex is free. The reference in next_a moves into A.
	vuk_transition_state &state = vuk_source_transition(transition);
	mutex_lock lock(&state.mutex);
	for (int side = 0; side < 2; side++) {
		old[side] = state.sources[side];
		old_active[side] = state.source_active[side];
		state.sources[side] = nullptr;
	}
	state.sources[0] = next_a;
	state.source_active[0] = setting;
	state.source_active[1] = false;
	state.transitioning_video = false;
	state.transitioning_audio = false;
	if (setting) {
		state.manual_target = 0.0f;
		state.manual_val = 0.0f;
	}
}

// Takes over the references from take_sides. A side leaves the active children before its
// reference goes, because that reference may be the last one, and a side that was not active is
// not removed as a child.
void drop_sides(vuk_source *transition, vuk_source *old[2], const bool old_active[2])
{
	for (int side = 0; side < 2; side++) {
		if (old[side] && old_active[side])
			vuk_source_remove_active_child(transition, old[side]);
		vuk_source_release(old[side]);
	}
}

} // namespace

bool transition_valid(const vuk_source *transition, const char *function)
{
	// The pointer is checked before anything is read through it. Demanding both mutexes refuses a
	// transition whose creation stopped halfway, so callers may lock without asking again.
	return vuk_ptr_valid(transition, function, "transition") &&
	       vuk_source_type_info(transition)->type == VUK_SOURCE_TYPE_TRANSITION &&
	       vuk_source_transition(transition).mutexes_made == 2;
}

float transition_position_at(const vuk_source *transition, uint64_t t)
{
	// With a start at 5000000000 ns and a duration of 300000000 ns, the time 5150000000 gives
	// 150000000 / 300000000 = 0.5. In manual mode the time is ignored.
	const vuk_transition_state &state = vuk_source_transition(transition);
	if (state.mode == VUK_TRANSITION_MODE_MANUAL)
		return state.manual_val;
	// A frame or audio block can carry a time from before the start; without this check the
	// unsigned subtraction below would wrap to a huge value and end the run at once.
	if (t <= state.start_time)
		return 0.0f;
	const uint64_t passed = t - state.start_time;
	// A duration of zero is complete at any time after the start, and testing it here keeps it out
	// of the division.
	if (!state.duration || passed >= state.duration)
		return 1.0f;
	return static_cast<float>(static_cast<double>(passed) / static_cast<double>(state.duration));
}

// Called when both parts of a run have ended. It tells nobody; its callers run transition_stopped
// after letting the mutex go.
void transition_hand_over(vuk_source *transition)
{
	vuk_transition_state &state = vuk_source_transition(transition);
	if (state.sources[0]) {
		if (state.source_active[0])
			vuk_source_remove_active_child(transition, state.sources[0]);
		vuk_source_release(state.sources[0]);
	}
	// B's reference and its place among the active children move with it to A, so neither is taken
	// anew or dropped.
	state.sources[0] = state.sources[1];
	state.sources[1] = nullptr;
	state.source_active[0] = true;
	state.source_active[1] = false;
}

void transition_end_finished_picture(vuk_source *transition)
{
	vuk_transition_state &state = vuk_source_transition(transition);
	bool stopped = false;
	{
		mutex_lock lock(&state.mutex);
		// Leaving when the picture part is already over makes its stop signal go out once for a
		// run, however many ticks follow.
		if (!state.transitioning_video ||
		    transition_position_at(transition, vuk->video.state.video_time.load()) < 1.0f)
			return;
		state.transitioning_video = false;
		// Only a transition that an output holds has its sound mixed, which ends the audio part.
		if (!vuk_source_active(transition))
			state.transitioning_audio = false;
		// With sound still running the sides stay as they are, and vuk_transition_audio_render
		// does the hand-over when its own position reaches 1. The flags change under the mutex, so
		// just one of the two ends the run.
		if (!state.transitioning_audio) {
			transition_hand_over(transition);
			stopped = true;
		}
	}
	// Sent after the mutex is released, so handlers do not run under it, and before the stop of
	// the whole run.
	emit_source_signal(transition, "source_transition_video_stop", "transition_video_stop");
	if (stopped)
		transition_stopped(transition);
}

// Call it without the transition mutex, as the type's callback and the signal handlers run from
// here. The callback is skipped when the type has no data to pass to it.
void transition_stopped(vuk_source *transition)
{
	void *data = vuk_source_context(transition)->data;
	const vuk_source_info *info = vuk_source_type_info(transition);
	if (data && info->transition_stop)
		info->transition_stop(data);
	emit_source_signal(transition, "source_transition_stop", "transition_stop");
}

bool vuk_transition_start(vuk_source *transition, enum vuk_transition_run_mode mode, uint32_t duration_ms,
			  vuk_source *dest)
{
	if (!transition_valid(transition, "vuk_transition_start"))
		return false;
	vuk_transition_state &state = vuk_source_transition(transition);
	// A run in progress is cut short by making its destination the new A, so the next run begins
	// from there. The extra reference keeps B alive while the set empties both sides.
	if (running(state)) {
		vuk_source *b = side_ref(transition, 1);
		vuk_transition_set(transition, b);
		vuk_source_release(b);
	}

	vuk_source *a = nullptr;
	vuk_source *b = nullptr;
	int32_t current_mode = 0;
	bool active = false;
	{
		mutex_lock lock(&state.mutex);
		// These two pointers carry no reference and serve just for comparison with the destination
		// and null; they must not be used to reach the sources.
		a = state.sources[0];
		b = state.sources[1];
		current_mode = state.mode;
		active = running(state);
	}
	// The destination is already what is presented. If a run from X to Y is interrupted by a start
	// towards Y, Y has just become A, and the start returns false here with Y shown.
	if (dest == a && !active)
		return false;
	if (active && mode == VUK_TRANSITION_MODE_MANUAL && current_mode == mode && dest == b)
		return true;

	// A destination being destroyed, or one the transition cannot show, starts no run.
	vuk_source *destination = nullptr;
	// A null destination is allowed and means a run from A to nothing.
	if (dest) {
		destination = hold(dest);
		if (!destination || !can_show(transition, destination)) {
			vuk_source_release(destination);
			return false;
		}
	}

	{
		mutex_lock lock(&state.mutex);
		// The manual position goes back to 0 before the run begins, so a value left by an earlier
		// manual run cannot place this one part of the way.
		state.mode = mode;
		state.manual_target = 0.0f;
		state.manual_val = 0.0f;
	}
	// The type is told before the running flags rise, so it can prepare before its blend is first
	// called for this run.
	void *data = vuk_source_context(transition)->data;
	const vuk_source_info *info = vuk_source_type_info(transition);
	if (data && info->transition_start)
		info->transition_start(data);

	const uint32_t duration = state.use_fixed_duration ? state.fixed_duration : duration_ms;
	if (!active || (dest != a && dest != b)) {
		// The clock is set before set_destination raises the flags, otherwise a tick in between
		// would measure the new run by the old start and could end it.
		state.start_time = os_gettime_ns();
		// Milliseconds are widened before becoming nanoseconds: 5000 ms is 5000000000 ns, which
		// does not fit in 32 bits.
		state.duration = static_cast<uint64_t>(duration) * 1000000;
	}
	set_destination(transition, destination);
	// In a run to nothing B was null and stays null, so set_destination saw no change and returned
	// before setting the flags; they are set here instead.
	if (!dest && !b && a) {
		state.transitioning_video = true;
		state.transitioning_audio = true;
	}

	emit_source_signal(transition, "source_transition_start", "transition_start");
	// Size first, then both matrices, because B may have enlarged the area that A is placed in as
	// well.
	transition_update_size(transition);
	transition_update_matrix(transition, 0);
	transition_update_matrix(transition, 1);
	return true;
}

void vuk_transition_set(vuk_source *transition, vuk_source *source)
{
	if (!transition_valid(transition, "vuk_transition_set"))
		return;
	// Held before the old sides are dropped: the source may be the current A or B, and the
	// transition's own reference may be its last.
	vuk_source *next_a = hold(source);
	// Must come before take_sides, which clears the flags that tell whether there was a run to
	// stop.
	if (running(vuk_source_transition(transition)))
		emit_source_signal(transition, "source_transition_stop", "transition_stop");

	vuk_source *old[2];
	bool old_active[2];
	take_sides(transition, true, next_a, old, old_active);
	drop_sides(transition, old, old_active);
	// A stays set and marked active even when it cannot be shown here.
	if (next_a)
		vuk_source_add_active_child(transition, next_a);
}

// Unlike a set, it sends no stop signal and leaves A marked inactive. The end of a swap uses it to
// empty the transition whose sides were handed on.
void vuk_transition_clear(vuk_source *transition)
{
	if (!transition_valid(transition, "vuk_transition_clear"))
		return;
	vuk_source *old[2];
	bool old_active[2];
	take_sides(transition, false, nullptr, old, old_active);
	drop_sides(transition, old, old_active);
}

// Runs the type's stop callback and the stop signals; the sides and the running flags stay as they
// are.
void vuk_transition_force_stop(vuk_source *transition)
{
	if (transition_valid(transition, "vuk_transition_force_stop"))
		transition_stopped(transition);
}

// The target serves as the index of the two sides, so other values are refused. The caller
// releases the returned reference.
vuk_source *vuk_transition_get_source(vuk_source *transition, enum vuk_transition_target target)
{
	if (!transition_valid(transition, "vuk_transition_get_source") ||
	    (target != VUK_TRANSITION_SOURCE_A && target != VUK_TRANSITION_SOURCE_B))
		return nullptr;
	return side_ref(transition, target);
}

vuk_source *vuk_transition_get_active_source(vuk_source *transition)
{
	if (!transition_valid(transition, "vuk_transition_get_active_source"))
		return nullptr;
	mutex_lock lock(&vuk_source_transition(transition).mutex);
	const vuk_transition_state &state = vuk_source_transition(transition);
	// The flags and the side are read under one lock; a hand-over between them would otherwise
	// make this pick B just after it was emptied.
	return vuk_source_get_ref(state.sources[running(state) ? 1 : 0]);
}

bool vuk_transition_is_active(vuk_source *transition)
{
	return transition_valid(transition, "vuk_transition_is_active") && running(vuk_source_transition(transition));
}

// Uses the frame's time and not the clock, so calls within one frame agree on an automatic
// position.
float vuk_transition_get_time(vuk_source *transition)
{
	if (!transition_valid(transition, "vuk_transition_get_time"))
		return 0.0f;
	return transition_position_at(transition, vuk->video.state.video_time.load());
}

void vuk_transition_set_manual_time(vuk_source *transition, float t)
{
	if (!transition_valid(transition, "vuk_transition_set_manual_time"))
		return;
	int32_t mode = 0;
	{
		mutex_lock lock(&vuk_source_transition(transition).mutex);
		// This is the target, not the position: the tick moves the position towards it, and a run
		// ends once the position itself reaches 1.
		vuk_source_transition(transition).manual_target = t;
		mode = vuk_source_transition(transition).mode;
	}
	// In manual mode a target of 0 means going back: A is set again, which drops B and ends the
	// run.
	if (mode != VUK_TRANSITION_MODE_MANUAL || t != 0.0f)
		return;
	vuk_source *a = side_ref(transition, 0);
	vuk_transition_set(transition, a);
	vuk_source_release(a);
}

// A torque of 0 makes the next tick jump straight to the target; any other value moves the
// position there over several ticks, with the clamp passed to the same calculation.
void vuk_transition_set_manual_torque(vuk_source *transition, float torque, float clamp)
{
	if (!transition_valid(transition, "vuk_transition_set_manual_torque"))
		return;
	mutex_lock lock(&vuk_source_transition(transition).mutex);
	vuk_source_transition(transition).manual_torque = torque;
	vuk_source_transition(transition).manual_clamp = clamp;
}

void vuk_transition_set_scale_type(vuk_source *transition, enum vuk_transition_fit_mode type)
{
	if (transition_valid(transition, "vuk_transition_set_scale_type"))
		vuk_source_transition(transition).scale_type = type;
}

enum vuk_transition_fit_mode vuk_transition_get_scale_type(const vuk_source *transition)
{
	return transition_valid(transition, "vuk_transition_get_scale_type")
		       ? static_cast<vuk_transition_fit_mode>(vuk_source_transition(transition).scale_type)
		       : VUK_TRANSITION_SCALE_MAX_ONLY;
}

// The value is a set of bits: 1 left, 2 right, 4 top, 8 bottom. An axis with neither of its bits
// is centred, so 10 is bottom right and 0 is the middle. The next tick applies it.
void vuk_transition_set_alignment(vuk_source *transition, uint32_t alignment)
{
	if (transition_valid(transition, "vuk_transition_set_alignment"))
		vuk_source_transition(transition).alignment = alignment;
}

uint32_t vuk_transition_get_alignment(const vuk_source *transition)
{
	return transition_valid(transition, "vuk_transition_get_alignment")
		       ? vuk_source_transition(transition).alignment
		       : 0;
}

// A zero edge follows the larger side: with 0 by 0 and sides of 1920x1080 and 1280x720 the area is
// 1920x1080.
void vuk_transition_set_size(vuk_source *transition, uint32_t cx, uint32_t cy)
{
	if (!transition_valid(transition, "vuk_transition_set_size"))
		return;
	vuk_source_transition(transition).cx = cx;
	vuk_source_transition(transition).cy = cy;
}

// Gives the set size, so a zero edge comes back as zero and not as the measured one. Either
// pointer may be null.
void vuk_transition_get_size(const vuk_source *transition, uint32_t *cx, uint32_t *cy)
{
	const bool valid = transition_valid(transition, "vuk_transition_get_size");
	if (cx)
		*cx = valid ? vuk_source_transition(transition).cx : 0;
	if (cy)
		*cy = valid ? vuk_source_transition(transition).cy : 0;
}

// The fixed duration replaces the one passed to the next start; a run in progress keeps the
// duration it began with.
void vuk_transition_enable_fixed(vuk_source *transition, bool enable, uint32_t duration_ms)
{
	if (!transition_valid(transition, "vuk_transition_enable_fixed"))
		return;
	vuk_source_transition(transition).use_fixed_duration = enable;
	vuk_source_transition(transition).fixed_duration = duration_ms;
}

bool vuk_transition_fixed(vuk_source *transition)
{
	return transition_valid(transition, "vuk_transition_fixed") &&
	       vuk_source_transition(transition).use_fixed_duration;
}
