// Where a converted block goes in time: the source's clock related to the system clock (direct,
// smoothed over small gaps, re-based after jumps), then the block appended to or placed in the
// per-channel input with silence over gaps, within the input's cap.
#include "vuk-source-internal.hpp"
#include "vuk-source-audio-internal.hpp"

namespace {

// Dates blocks in two steps. reconcile works in the source's clock, predicting each start from the
// end of the previous block, and audio_timing_adjust then carries the result over to system time.
// source_place_audio compares that with its own prediction and either appends the block or places
// it by timestamp. The caller holds the audio mutex, and the input buffers are changed under the
// audio buffer mutex. Times are in nanoseconds, buffer positions in bytes per channel.
constexpr uint64_t direct_window = 2000000000ull;
constexpr uint64_t smoothing_threshold = 70000000ull;
constexpr uint64_t jump_threshold = 2000000000ull;
// Bytes per channel: 1024000 float samples, or about 21.3 seconds at 48000 Hz.
constexpr size_t input_cap = 4096000;

uint64_t distance(uint64_t a, uint64_t b)
{
	// The operands are unsigned, so subtracting the larger from the smaller would wrap to a huge
	// value.
	return a > b ? a - b : b - a;
}

uint64_t frames_to_ns(uint32_t frames, uint32_t rate)
{
	return rate ? static_cast<uint64_t>(static_cast<unsigned __int128>(frames) * 1000000000ull / rate) : 0;
}

uint64_t ns_to_frames(uint64_t ns, uint32_t rate)
{
	// The product needs 128 bits: at 48000 Hz it would overflow 64 bits after about 4.4 days'
	// worth of nanoseconds. 10000000 ns at that rate gives 480 frames.
	return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * rate / 1000000000ull);
}

void log_smoothing(const vuk_source *source, uint64_t diff, uint64_t expected, uint64_t input)
{
	blog(LOG_DEBUG,
	     "Audio timestamp for '%s' exceeded TS_SMOOTHING_THRESHOLD, diff=%llu ns, expected %llu, input %llu",
	     source->context.name, static_cast<unsigned long long>(diff), static_cast<unsigned long long>(expected),
	     static_cast<unsigned long long>(input));
}

// The source-clock time the block is taken to start at.
uint64_t reconcile(vuk_source *source, uint64_t ts, uint32_t frames, uint32_t rate, uint64_t now)
{
	// A timestamp within 2 seconds of the system clock is taken as system time already and needs
	// no adjustment.
	const bool direct = distance(ts, now) < direct_window;
	if (direct) {
		source->audio_timing_adjust = 0;
		source->timing_set = true;
	}
	if (!source->timing_set) {
		source->timing_set = true;
		// Maps this block's start to now: with ts at 5 s and now at 100 s the adjustment is 95 s.
		// A ts ahead of now gives a negative value through the signed cast.
		source->audio_timing_adjust = static_cast<int64_t>(now - ts);
	} else if (source->next_audio_ts_min) {
		const uint64_t expected = source->next_audio_ts_min;
		const uint64_t diff = distance(ts, expected);
		if (diff > jump_threshold) {
			if (direct) {
				log_smoothing(source, diff, expected, ts);
			} else {
				blog(LOG_DEBUG,
				     "Timestamp for source '%s' jumped by '%llu', expected value %llu, input value "
				     "%llu",
				     source->context.name, static_cast<unsigned long long>(diff),
				     static_cast<unsigned long long>(expected), static_cast<unsigned long long>(ts));
				// source_reset_audio_data requires this mutex. It is released with this branch,
				// before source_place_audio locks it for itself.
				mutex_lock lock(&source->audio_buf_mutex);
				source->timing_set = true;
				source->audio_timing_adjust = static_cast<int64_t>(now - ts);
				source_reset_audio_data(source, now);
			}
		} else if (diff < smoothing_threshold) {
			// Must come before ts is replaced, as the adjustment is based on the time the source
			// really sent.
			if (source->video.unbuffered && source->video.decoupled)
				source->audio_timing_adjust = static_cast<int64_t>(now - ts);
			// Small jitter is absorbed: a block expected at 1000 ms that says 1003 ms is taken to
			// start at 1000 ms, so it joins the previous one without a gap.
			ts = expected;
		} else {
			log_smoothing(source, diff, expected, ts);
		}
	}
	source->next_audio_ts_min = ts + frames_to_ns(frames, rate);
	return ts;
}

void append(vuk_source *source, const vuk_audio_planes &block, size_t channels)
{
	const size_t size = static_cast<size_t>(block.frames) * sizeof(float);
	// A block that would pass the cap is dropped whole, which keeps the channels at equal length.
	if (source->audio_input_buf[0].size + size > input_cap)
		return;
	for (size_t channel = 0; channel < channels; channel++)
		circbuf_push_back(&source->audio_input_buf[channel], block.data[channel], size);
	source->last_audio_input_buf_size = 0;
}

void place(vuk_source *source, const vuk_audio_planes &block, uint64_t timestamp, uint32_t rate, size_t channels)
{
	// Restarting the input at this timestamp puts the block at position 0 and keeps the
	// subtraction below from going negative.
	if (!source->audio_ts || timestamp < source->audio_ts)
		source_reset_audio_data(source, timestamp);
	// With the input dated 1.000 s and the block 1.010 s at 48000 Hz, the block starts at frame
	// 480, byte 1920. Its 1024 frames end at byte 6016, and what lies beyond is cut.
	const uint64_t position = ns_to_frames(timestamp - source->audio_ts, rate) * sizeof(float);
	const uint64_t size = static_cast<uint64_t>(block.frames) * sizeof(float);
	if (position + size > input_cap)
		return;
	for (size_t channel = 0; channel < channels; channel++) {
		circbuf &input = source->audio_input_buf[channel];
		// Placing lengthens the buffer with silence over a gap and cuts what followed the block.
		circbuf_place(&input, position, block.data[channel], size);
		circbuf_drop_back(&input, input.size - (position + size));
	}
	source->last_audio_input_buf_size = 0;
}

} // namespace

void source_place_audio(vuk_source *source, const vuk_audio_planes &block, uint32_t rate, size_t channels, uint64_t now)
{
	// Has to run before the lock below, because its jump branch takes the same mutex.
	const uint64_t ts = reconcile(source, block.timestamp, block.frames, rate, now);

	mutex_lock lock(&source->audio_buf_mutex);
	uint64_t t = ts + static_cast<uint64_t>(source->audio_timing_adjust);
	const uint64_t expected = source->next_audio_sys_ts_min;
	// Within 70 ms of the predicted system time the block counts as a direct continuation. A
	// prediction of 0 means there is none yet.
	bool push_back = expected == t || (expected && distance(expected, t) < smoothing_threshold);
	if (expected && distance(expected, t) > jump_threshold) {
		source->timing_set = true;
		source->audio_timing_adjust = static_cast<int64_t>(now - block.timestamp);
		// Comes out as now, since the adjustment was just set to now minus the block's own
		// timestamp.
		t = static_cast<uint64_t>(source->audio_timing_adjust) + block.timestamp;
	}

	// The setter writes the offset without a lock: read it once for the whole block.
	const int64_t sync_offset = source->sync_offset;
	const uint64_t timestamp = t + static_cast<uint64_t>(sync_offset) - source->resample_offset;
	// Leaves the sync offset out, as t does, so changing the offset does not look like a jump in
	// the source's clock.
	source->next_audio_sys_ts_min = source->next_audio_ts_min + static_cast<uint64_t>(source->audio_timing_adjust);
	if (sync_offset != source->last_sync_offset) {
		// A change away from 0 keeps appending; any other change takes effect by placement.
		if (source->last_sync_offset)
			push_back = false;
		source->last_sync_offset = sync_offset;
	}
	// The timing state above is kept up to date, but nothing enters the input for the mix; the
	// caller still runs the capture callbacks.
	if (source->monitoring_type == VUK_MONITORING_TYPE_MONITOR_ONLY)
		return;
	// Appending needs an input that already has a date; an undated one goes through place, which
	// gives it one.
	if (push_back && source->audio_ts)
		append(source, block, channels);
	else
		place(source, block, timestamp, rate, channels);
}
