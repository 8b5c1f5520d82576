// Media controls: play, pause, restart, stop, next, previous and seek queued from any thread and
// run on the graphics thread's tick; duration, time and state asked of the plug-in at once.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"

namespace {

enum media_kind : uint32_t {
	MEDIA_PLAY_PAUSE = 1,
	MEDIA_RESTART = 2,
	MEDIA_STOP = 3,
	MEDIA_NEXT = 4,
	MEDIA_PREVIOUS = 5,
	MEDIA_SET_TIME = 6,
};

bool controllable(const vuk_source *source)
{
	return source->context.data && (source->info.output_flags & VUK_SOURCE_CONTROLLABLE_MEDIA);
}

// Tells whether the plug-in fills the slot for this kind; an unknown kind counts as empty.
// run_action calls the slots without a test, so it depends on this check.
bool has_slot(const vuk_source *source, uint32_t kind)
{
	const vuk_source_info &info = source->info;
	switch (kind) {
	case MEDIA_PLAY_PAUSE:
		return info.media_play_pause;
	case MEDIA_RESTART:
		return info.media_restart;
	case MEDIA_STOP:
		return info.media_stop;
	case MEDIA_NEXT:
		return info.media_next;
	case MEDIA_PREVIOUS:
		return info.media_previous;
	case MEDIA_SET_TIME:
		return info.media_set_time;
	}
	return false;
}

// Requests the source can't serve are dropped silently. The rest are appended without merging, so
// three presses of "next" run the slot three times.
void queue_action(vuk_source *source, const char *function, vuk_media_action action)
{
	if (!vuk_source_valid(source, function) || !controllable(source) || !has_slot(source, action.kind))
		return;
	mutex_lock lock(&source->video.media_mutex);
	source->video.media_actions.push_back(action);
}

// The source's own handler only: media controls are no core-wide event.
void run_action(vuk_source *source, const vuk_media_action &action)
{
	void *data = source->context.data;
	const vuk_source_info &info = source->info;
	const char *signal = nullptr;
	switch (action.kind) {
	case MEDIA_PLAY_PAUSE:
		info.media_play_pause(data, action.pause);
		// The signal follows the plug-in's call, and its name depends on the requested pause
		// value, not on the state the plug-in ends up in.
		signal = action.pause ? "media_pause" : "media_play";
		break;
	case MEDIA_RESTART:
		info.media_restart(data);
		signal = "media_restart";
		break;
	case MEDIA_STOP:
		info.media_stop(data);
		signal = "media_stopped";
		break;
	case MEDIA_NEXT:
		info.media_next(data);
		signal = "media_next";
		break;
	case MEDIA_PREVIOUS:
		info.media_previous(data);
		signal = "media_previous";
		break;
	// Seeking leaves the signal name null, so nothing is emitted for it.
	case MEDIA_SET_TIME:
		info.media_set_time(data, action.ms);
		break;
	}
	if (signal)
		emit_source_signal(source, nullptr, signal);
}

// Copies the oldest action out and removes it under the lock, which is free again before the
// plug-in runs. A media slot can therefore queue a further action without deadlocking. When the
// queue is empty, the output is left untouched.
bool take_oldest(vuk_source *source, vuk_media_action &action)
{
	mutex_lock lock(&source->video.media_mutex);
	std::vector<vuk_media_action> &actions = source->video.media_actions;
	if (actions.empty())
		return false;
	action = actions.front();
	actions.erase(actions.begin());
	return true;
}

// Calls the slot directly on the caller's thread, past the queue. A time asked right after
// vuk_source_media_set_time may therefore still be the one before the seek. A source that can't
// answer gives 0.
template <typename Result> Result ask(vuk_source *source, const char *function, Result (*slot)(void *))
{
	if (!vuk_source_valid(source, function) || !controllable(source) || !slot)
		return Result(0);
	return slot(source->context.data);
}

} // namespace

void source_run_media_actions(vuk_source *source)
{
	vuk_media_action action;
	// Runs until the queue is empty, so an action queued by a slot during this loop is handled in
	// the same call.
	while (take_oldest(source, action))
		if (has_slot(source, action.kind))
			run_action(source, action);
}

void vuk_source_media_play_pause(vuk_source *source, bool pause)
{
	queue_action(source, "vuk_source_media_play_pause", {MEDIA_PLAY_PAUSE, pause, 0});
}

void vuk_source_media_restart(vuk_source *source)
{
	queue_action(source, "vuk_source_media_restart", {MEDIA_RESTART, false, 0});
}

void vuk_source_media_stop(vuk_source *source)
{
	queue_action(source, "vuk_source_media_stop", {MEDIA_STOP, false, 0});
}

void vuk_source_media_next(vuk_source *source)
{
	queue_action(source, "vuk_source_media_next", {MEDIA_NEXT, false, 0});
}

void vuk_source_media_previous(vuk_source *source)
{
	queue_action(source, "vuk_source_media_previous", {MEDIA_PREVIOUS, false, 0});
}

void vuk_source_media_set_time(vuk_source *source, int64_t ms)
{
	// The time is passed on as given, without clamping to the duration or rejecting negative
	// values.
	queue_action(source, "vuk_source_media_set_time", {MEDIA_SET_TIME, false, ms});
}

int64_t vuk_source_media_get_duration(vuk_source *source)
{
	// The slot is read before ask() can check the source, hence the null test in the argument.
	return ask(source, "vuk_source_media_get_duration", source ? source->info.media_get_duration : nullptr);
}

int64_t vuk_source_media_get_time(vuk_source *source)
{
	return ask(source, "vuk_source_media_get_time", source ? source->info.media_get_time : nullptr);
}

vuk_media_state vuk_source_media_get_state(vuk_source *source)
{
	// When the source can't answer, the result is the state whose value is 0.
	return vuk_media_state(
		ask(source, "vuk_source_media_get_state", source ? source->info.media_get_state : nullptr));
}

void vuk_source_media_started(vuk_source *source)
{
	// Signals at once on the calling thread instead of queueing. Unlike controllable(), the test
	// ignores the plug-in data, so the signal also goes out while that is null.
	if (vuk_source_valid(source, "vuk_source_media_started") &&
	    (source->info.output_flags & VUK_SOURCE_CONTROLLABLE_MEDIA))
		emit_source_signal(source, nullptr, "media_started");
}

void vuk_source_media_ended(vuk_source *source)
{
	// Sends "media_ended", distinct from the "media_stopped" that follows a queued stop.
	if (vuk_source_valid(source, "vuk_source_media_ended") &&
	    (source->info.output_flags & VUK_SOURCE_CONTROLLABLE_MEDIA))
		emit_source_signal(source, nullptr, "media_ended");
}
