// Once per frame on the graphics thread: the asynchronous frame choice, queued media controls,
// the deferred update, a fresh filter input, then show, hide, activate and deactivate as the
// counts moved, and the type's own tick.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"

namespace {

// The callback is a pointer to a member of vuk_source_info, so one routine can serve show, hide,
// activate and deactivate and look up the source's own function at the call.
struct state_change {
	void (*vuk_source_info::*callback)(void *data);
	const char *core_signal;
	const char *source_signal;
};

// A source without plug-in data, as after a failed create, skips the callback but still emits its
// signals.
void announce(vuk_source *source, const state_change &change)
{
	auto callback = source->info.*change.callback;
	if (source->context.data && callback)
		callback(source->context.data);
	emit_source_signal(source, change.core_signal, change.source_signal);
}

// Walks the chain from back to front and leaves out filters already being destroyed. The
// references let the caller run plug-in callbacks after the filter lock is dropped; each one must
// be released.
std::vector<vuk_source *> held_filters(vuk_source *source)
{
	std::vector<vuk_source *> held;
	mutex_lock lock(&source->video.filter_mutex);
	const std::vector<vuk_source *> &filters = source->video.filters;
	for (auto filter = filters.rbegin(); filter != filters.rend(); ++filter)
		if (vuk_source *ref = vuk_source_get_ref(*filter))
			held.push_back(ref);
	return held;
}

// Filters follow their parent, innermost first.
void follow_count(vuk_source *source, const std::atomic<int32_t> &count, bool &flag, const state_change &on,
		  const state_change &off)
{
	// Only the step between zero and non-zero counts: 0 to 2 announces once, 2 to 1 nothing, 1 to
	// 0 announces the end. A count that rises and falls back between two ticks goes unseen.
	const bool now = count.load() != 0;
	if (now == flag)
		return;
	const state_change &change = now ? on : off;
	announce(source, change);
	for (vuk_source *filter : held_filters(source)) {
		announce(filter, change);
		vuk_source_release(filter);
	}
	// Written last, so callbacks and signal handlers above still read the old state.
	flag = now;
}

const state_change show_change = {&vuk_source_info::show, "source_show", "show"};
const state_change hide_change = {&vuk_source_info::hide, "source_hide", "hide"};
const state_change activate_change = {&vuk_source_info::activate, "source_activate", "activate"};
const state_change deactivate_change = {&vuk_source_info::deactivate, "source_deactivate", "deactivate"};

} // namespace

void vuk_source_video_tick(vuk_source *source, float seconds)
{
	if (!vuk_source_valid(source, "vuk_source_video_tick"))
		return;
	const uint32_t flags = source->info.output_flags;
	if (source->info.type == VUK_SOURCE_TYPE_TRANSITION && source->transition.mutexes_made == 2)
		transition_tick(source, seconds);
	if (flags & VUK_SOURCE_ASYNC)
		source_async_tick(source);
	if (flags & VUK_SOURCE_CONTROLLABLE_MEDIA)
		source_run_media_actions(source);
	source_apply_deferred_update(source);
	if (source->video.filter_texrender)
		gs_texrender_reset(source->video.filter_texrender);

	vuk_source_video_state &video = source->video;
	// Showing is settled before active in both directions, so a source losing both counts in one
	// frame gets hide and then deactivate.
	follow_count(source, source->show_refs, video.showing, show_change, hide_change);
	follow_count(source, source->activate_refs, video.active, activate_change, deactivate_change);

	if (source->context.data && source->info.video_tick)
		source->info.video_tick(source->context.data, seconds);
	// Cleared at the end of the tick so that the next render can take a frame and handle the
	// previous picture again, once for this interval.
	video.frame_taken = false;
	video.deinterlace.rendered = false;
}
