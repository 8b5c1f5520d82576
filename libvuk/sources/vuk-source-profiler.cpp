// The source profiler: per-source tick, render and GPU times and asynchronous frame timings,
// collected by the graphics thread once per frame into windows of the last five seconds.
#include "vuk-source-profiler-internal.hpp"

#include "core/vuk-core-internal.hpp"

#include "util/platform.h"
#include "util/profiler.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace {

// Ticks and renders are first written to a per-source frame_record, whose two slots alternate with
// each tick. Collection then reads the slot the last tick did not write, so a frame's samples
// reach the sample windows one tick late, which gives the GPU time to finish its timers. The
// windows live in stats_table, from which source_profiler_fill_result computes its figures under a
// shared lock. Enabling and disabling only set requests, which source_profiler_frame_begin and
// source_profiler_frame_collect act on, so the mode does not change while a frame is being
// recorded.
struct frame_slot {
	uint64_t tick_ns = 0;
	std::vector<uint64_t> render_ns;
	std::vector<gs_timer *> timers;

	frame_slot()
	{
		// Room for two renders per frame without allocating. Collection empties the vectors with
		// clear(), which keeps their capacity, so later frames reuse it.
		render_ns.reserve(2);
		timers.reserve(2);
	}
};

// Graphics-thread only. The flags are read at the first tick, while the ticking loop holds the
// source, so collection never touches a source that may already be freed.
struct frame_record {
	bool parity = false;
	bool async_video = false;
	uint64_t async_rendered_ts = 0;
	frame_slot slots[2];
};

// A ring of the latest samples. Only the first count entries hold samples; until the ring is full
// the rest are zeros from construction and must stay out of every figure.
class sample_window {
      public:
	explicit sample_window(size_t capacity) : samples(capacity) {}

	void push(uint64_t sample)
	{
		// The capacity is zero until a video reset sets window_capacity; such a window drops its
		// samples, and the modulo below never divides by zero.
		if (samples.empty())
			return;
		// Wraps on the next push rather than after the last one. With a capacity of 3, the third
		// push leaves next_index at 3, and the fourth brings it to 0 and overwrites the oldest
		// sample.
		if (next_index >= samples.size())
			next_index %= samples.size();
		samples[next_index++] = sample;
		if (count < samples.size())
			count++;
	}

	size_t size() const { return count; }

	uint64_t mean(size_t first) const
	{
		// Clamped to the stored samples, so a caller may pass the size of another window. The
		// division drops the fraction: 3 and 4 average to 3.
		const size_t n = std::min(first, count);
		if (!n)
			return 0;
		uint64_t sum = 0;
		for (size_t i = 0; i < n; i++)
			sum += samples[i];
		return sum / n;
	}

	uint64_t max() const
	{
		return count ? *std::max_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count))
			     : 0;
	}

	// Intervals between consecutive nonzero, rising samples, walked in storage order with the
	// last stored sample before the first.
	void intervals(double &fps, uint64_t &min_interval, uint64_t &max_interval) const
	{
		// Samples of 10, 20, 20 and 40 ms give intervals of 10 and 20 ms, the repeated one being
		// skipped. Their mean of 15 ms makes about 66.7 frames per second, with a minimum of 10 ms
		// and a maximum of 20 ms.
		uint64_t sum = 0, intervals = 0, shortest = UINT64_MAX, longest = 0;
		for (size_t i = 0; i < count; i++) {
			const uint64_t current = samples[i];
			if (!current)
				break;
			const uint64_t previous = samples[i ? i - 1 : count - 1];
			// Skips repeated timestamps and the seam between newest and oldest sample. In a
			// wrapped ring of 50, 20, 30, 40 the first entry pairs with 40 and counts 10, while 20
			// follows 50 and is left out.
			if (!previous || previous >= current)
				continue;
			const uint64_t interval = current - previous;
			sum += interval;
			intervals++;
			shortest = std::min(shortest, interval);
			longest = std::max(longest, interval);
		}
		// Without an interval the outputs stay untouched, so the caller must have set them
		// beforehand; source_profiler_fill_result zeroes the whole result.
		if (!intervals || !sum)
			return;
		fps = 1e9 / (static_cast<double>(sum) / static_cast<double>(intervals));
		min_interval = shortest;
		max_interval = longest;
	}

      private:
	size_t next_index = 0;
	size_t count = 0;
	std::vector<uint64_t> samples;
};

// All windows of a source share one capacity, fixed when the entry is built. A new window_capacity
// therefore needs the table cleared, as source_profiler_reset_video does.
struct source_stats {
	explicit source_stats(size_t capacity, bool async_video)
	    : async_video(async_video), ticks(capacity), first_render(capacity), first_render_gpu(capacity),
	      render_total(capacity), render_gpu_total(capacity), async_input(capacity), async_rendered(capacity)
	{
	}

	bool async_video;
	sample_window ticks, first_render, first_render_gpu, render_total, render_gpu_total, async_input,
		async_rendered;
};

// The two requested flags hold what callers asked for; active and gpu_active hold what the frames
// are doing now. They are atomic because they are read and set outside stats_lock.
std::atomic<bool> enable_requested{false};
std::atomic<bool> gpu_requested{false};
std::atomic<bool> active{false};
std::atomic<bool> gpu_active{false};
// Picks the timer range of the current frame, and its negation that of the frame before. It flips
// only while GPU timing is active.
bool frame_parity = false;
gs_timer_range *timer_ranges[2] = {nullptr, nullptr};
size_t window_capacity = 0;
uint64_t (*clock_ns)(void) = os_gettime_ns;

std::unordered_map<const vuk_source *, frame_record> frame_records;
// Guards stats_table alone. frame_records has no lock and must stay on the graphics thread.
std::shared_mutex stats_lock;
std::unordered_map<const vuk_source *, source_stats> stats_table;

// Enters the graphics context on first need and leaves it at the end of the step.
class graphics_scope {
      public:
	graphics_scope() = default;
	graphics_scope(const graphics_scope &) = delete;
	graphics_scope &operator=(const graphics_scope &) = delete;
	~graphics_scope()
	{
		if (entered)
			gs_leave_context();
	}

	void enter()
	{
		// Without a video context nothing is entered, and the destructor then leaves nothing.
		// Repeated calls enter only once, so callers can ask whenever they meet a GPU object.
		if (!entered && vuk && vuk->video.context) {
			gs_enter_context(vuk->video.context);
			entered = true;
		}
	}

      private:
	bool entered = false;
};

void destroy_timers(frame_record &record, graphics_scope &graphics)
{
	for (frame_slot &slot : record.slots) {
		if (!slot.timers.empty())
			graphics.enter();
		for (gs_timer *timer : slot.timers)
			gs_timer_destroy(timer);
		slot.timers.clear();
	}
}

void destroy_timer_ranges(graphics_scope &graphics)
{
	for (gs_timer_range *&range : timer_ranges) {
		if (!range)
			continue;
		graphics.enter();
		gs_timer_range_destroy(range);
		range = nullptr;
	}
}

uint64_t ticks_to_ns(uint64_t ticks, uint64_t frequency)
{
	// The product is formed in 128 bits, as in 64 it would overflow above roughly 18.4 billion
	// ticks. At 27 MHz, 27,000 ticks become 1,000,000 ns. The frequency must not be zero, which
	// the caller ensures by counting a zero frequency as a failed read.
	return static_cast<uint64_t>(static_cast<unsigned __int128>(ticks) * 1000000000u / frequency);
}

void collect_gpu_samples(frame_slot &slot, source_stats &stats, bool range_read, uint64_t frequency)
{
	// No timers means the source was not rendered, which counts as a true zero. Timers that could
	// not be read push nothing instead, so a failed read does not lower the mean.
	if (slot.timers.empty()) {
		stats.first_render_gpu.push(0);
		stats.render_gpu_total.push(0);
		return;
	}
	uint64_t sum = 0, first = 0;
	for (gs_timer *timer : slot.timers) {
		uint64_t ticks = 0;
		if (range_read && gs_timer_get_data(timer, &ticks)) {
			sum += ticks_to_ns(ticks, frequency);
			// Takes the first nonzero time. Renders of 300 and 200 ns give a first of 300 and a
			// sum of 500.
			if (!first)
				first = sum;
		}
		// Timers serve one frame only, so each is destroyed whether or not its data could be read.
		gs_timer_destroy(timer);
	}
	slot.timers.clear();
	if (first) {
		stats.first_render_gpu.push(first);
		stats.render_gpu_total.push(sum);
	}
}

void collect_record(const vuk_source *source, frame_record &record, bool range_read, uint64_t frequency,
		    graphics_scope &graphics)
{
	frame_slot &slot = record.slots[!record.parity];
	// Still zero after a source's very first tick, when only the other slot has been written.
	if (!slot.tick_ns)
		return;
	// Builds the windows only when the source has no entry yet; later frames find the existing
	// one.
	auto found = stats_table.try_emplace(source, window_capacity, record.async_video).first;
	source_stats &stats = found->second;
	stats.ticks.push(slot.tick_ns);
	if (slot.render_ns.empty()) {
		// A frame without renders counts as zero, which keeps the render windows in step with the
		// ticks.
		stats.first_render.push(0);
		stats.render_total.push(0);
	} else {
		uint64_t sum = 0;
		for (uint64_t duration : slot.render_ns)
			sum += duration;
		stats.first_render.push(slot.render_ns.front());
		stats.render_total.push(sum);
		slot.render_ns.clear();
	}
	if (!slot.timers.empty())
		graphics.enter();
	collect_gpu_samples(slot, stats, range_read, frequency);
	if (record.async_video)
		stats.async_rendered.push(record.async_rendered_ts);
}

void remove_source_task(void *source)
{
	source_profiler_remove_source(static_cast<const vuk_source *>(source));
}

} // namespace

// Leaves the GPU request alone, so a profiler switched off and on again this way resumes GPU
// timing if that was requested before.
void source_profiler_enable(bool enable)
{
	enable_requested = enable;
}

// Passing false withdraws both requests and so stops the whole profiler. To drop GPU timing alone,
// follow it with source_profiler_enable(true).
void source_profiler_gpu_enable(bool enable)
{
	gpu_requested = enable;
	enable_requested = enable;
}

bool source_profiler_fill_result(const vuk_source *source, source_profiler_result *result)
{
	// The result is left untouched on this path, but an unknown source further down returns false
	// with the result already zeroed.
	if (!active || !result)
		return false;
	*result = {};
	std::shared_lock lock(stats_lock);
	const auto found = stats_table.find(source);
	if (found == stats_table.end())
		return false;
	const source_stats &stats = found->second;
	result->tick_mean_ns = stats.ticks.mean(stats.ticks.size());
	result->tick_max_ns = stats.ticks.max();
	result->render_mean_ns = stats.first_render.mean(stats.first_render.size());
	result->render_max_ns = stats.first_render.max();
	result->render_total_mean_ns = stats.render_total.mean(stats.first_render.size());
	if (gpu_active && stats.first_render_gpu.size()) {
		result->render_gpu_mean_ns = stats.first_render_gpu.mean(stats.first_render_gpu.size());
		result->render_gpu_max_ns = stats.first_render_gpu.max();
		result->render_gpu_total_mean_ns = stats.render_gpu_total.mean(stats.first_render_gpu.size());
	}
	if (stats.async_video) {
		stats.async_input.intervals(result->async_input_fps, result->async_input_min_interval_ns,
					    result->async_input_max_interval_ns);
		stats.async_rendered.intervals(result->async_rendered_fps, result->async_rendered_min_interval_ns,
					       result->async_rendered_max_interval_ns);
	}
	return true;
}

// The caller owns the result and frees it with bfree; null means the profiler is off or has no
// samples of this source.
source_profiler_result *source_profiler_get_result(const vuk_source *source)
{
	auto *result = static_cast<source_profiler_result *>(bmalloc(sizeof(source_profiler_result)));
	if (source_profiler_fill_result(source, result))
		return result;
	bfree(result);
	return nullptr;
}

void source_profiler_frame_begin(void)
{
	// Both activations can happen in the same call, since active is set before the GPU branch
	// reads it. The parity first flips on the frame after GPU timing starts.
	if (!active && enable_requested)
		active = true;
	if (gpu_active)
		frame_parity = !frame_parity;
	else if (active && gpu_requested)
		gpu_active = true;
}

void source_profiler_gpu_frame_begin(void)
{
	if (!gpu_active)
		return;
	graphics_scope graphics;
	graphics.enter();
	gs_timer_range *&range = timer_ranges[frame_parity];
	if (!range)
		range = gs_timer_range_create();
	// Creation may fail. The range then stays null, source_profiler_gpu_frame_end skips it, and
	// the next frame of this parity tries again.
	if (range)
		gs_timer_range_begin(range);
}

void source_profiler_gpu_frame_end(void)
{
	if (!gpu_active || !timer_ranges[frame_parity])
		return;
	graphics_scope graphics;
	graphics.enter();
	gs_timer_range_end(timer_ranges[frame_parity]);
}

void source_profiler_frame_collect(void)
{
	if (!active)
		return;
	profile_start("source_profiler_frame_collect");
	{
		graphics_scope graphics;
		bool range_read = false;
		uint64_t frequency = 0;
		gs_timer_range *previous = timer_ranges[!frame_parity];
		if (gpu_active && previous) {
			graphics.enter();
			bool disjoint = false;
			// A zero frequency counts as a failed read, since it would be the divisor when ticks
			// are converted.
			range_read = gs_timer_range_get_data(previous, &disjoint, &frequency) && frequency;
			if (range_read && disjoint) {
				blog(LOG_WARNING, "GPU Timers were disjoint, discarding samples.");
				range_read = false;
			}
		}
		// The lock ends with this block, before source_profiler_clear takes it again further down;
		// a shared_mutex is not recursive, so holding it there would deadlock. Declared after the
		// graphics scope, it is also released before the context is left.
		std::unique_lock lock(stats_lock);
		for (auto &[source, record] : frame_records)
			collect_record(source, record, range_read, frequency, graphics);
	}
	// Drops only the GPU side and keeps sampling times on the CPU. It runs on every such frame,
	// but finds nothing to destroy once the ranges are gone.
	if (enable_requested && !gpu_requested) {
		gpu_active = false;
		graphics_scope graphics;
		destroy_timer_ranges(graphics);
	} else if (!enable_requested) {
		gpu_active = false;
		active = false;
		source_profiler_clear();
	}
	profile_end("source_profiler_frame_collect");
}

void source_profiler_record_tick(const vuk_source *source, uint64_t start)
{
	if (!active)
		return;
	// Read before the table lookup, so the profiler's own work stays out of the tick time.
	const uint64_t now = clock_ns();
	auto [found, created] = frame_records.try_emplace(source);
	frame_record &record = found->second;
	if (created)
		record.async_video =
			(vuk_source_get_output_flags(source) & VUK_SOURCE_ASYNC_VIDEO) == VUK_SOURCE_ASYNC_VIDEO;
	else
		record.parity = !record.parity;
	record.slots[record.parity].tick_ns = now - start;
}

uint64_t source_profiler_render_begin(gs_timer **timer)
{
	*timer = nullptr;
	if (!active)
		return 0;
	if (gpu_active) {
		*timer = gs_timer_create();
		if (*timer)
			gs_timer_begin(*timer);
	}
	// Read last, after the GPU timer has been created and started, so that setup does not count as
	// render time.
	return clock_ns();
}

void source_profiler_render_end(const vuk_source *source, uint64_t start, gs_timer *timer)
{
	if (!active)
		return;
	if (timer)
		gs_timer_end(timer);
	const uint64_t delta = clock_ns() - start;
	const auto found = frame_records.find(source);
	// A source rendered before its first tick has no record. Its time is dropped, and the timer is
	// destroyed here because no slot will own it.
	if (found == frame_records.end()) {
		if (timer)
			gs_timer_destroy(timer);
		return;
	}
	frame_slot &slot = found->second.slots[found->second.parity];
	slot.render_ns.push_back(delta);
	if (timer)
		slot.timers.push_back(timer);
}

void source_profiler_record_async_frame(const vuk_source *source)
{
	if (!active)
		return;
	// Taken before the lock, so waiting for a collection does not shift the frame's time.
	const uint64_t now = clock_ns();
	std::unique_lock lock(stats_lock);
	const auto found = stats_table.find(source);
	// Only collection creates entries, so frames that arrive before the source's first collected
	// tick are not counted.
	if (found != stats_table.end())
		found->second.async_input.push(now);
}

void source_profiler_record_async_rendered(const vuk_source *source, uint64_t timestamp)
{
	if (!active)
		return;
	const auto found = frame_records.find(source);
	if (found != frame_records.end())
		found->second.async_rendered_ts = timestamp;
}

void source_profiler_remove_source(const vuk_source *source)
{
	const auto found = frame_records.find(source);
	if (found != frame_records.end()) {
		graphics_scope graphics;
		destroy_timers(found->second, graphics);
		frame_records.erase(found);
	}
	std::unique_lock lock(stats_lock);
	stats_table.erase(source);
}

void source_profiler_source_destroyed(const vuk_source *source)
{
	if (!active)
		return;
	// Runs at once on the graphics thread. Only the pointer is needed there, as a key: the
	// source may be freed by then.
	vuk_queue_task(VUK_TASK_GRAPHICS, remove_source_task, const_cast<vuk_source *>(source), false);
}

void source_profiler_set_clock(uint64_t (*clock)(void))
{
	clock_ns = clock ? clock : os_gettime_ns;
}

void source_profiler_reset_video(uint32_t fps_num, uint32_t fps_den)
{
	// Rounds the frame rate up to whole frames and keeps five seconds of them. For 60000/1001 that
	// is 61000 / 1001 = 60, so 300 samples. fps_den must not be zero.
	window_capacity = static_cast<size_t>((uint64_t{fps_num} + fps_den - 1) / fps_den) * 5;
	source_profiler_clear();
}

void source_profiler_clear(void)
{
	// One scope serves the timers and the ranges, so the graphics context is entered at most once,
	// and not at all when there is nothing to destroy.
	graphics_scope graphics;
	for (auto &[source, record] : frame_records)
		destroy_timers(record, graphics);
	frame_records.clear();
	{
		std::unique_lock lock(stats_lock);
		stats_table.clear();
	}
	destroy_timer_ranges(graphics);
}
