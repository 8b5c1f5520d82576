// The road of a source's block into its input: balance and mono, a resampler that cannot be made,
// filters, the timing rules (direct, smoothed, placed after a gap, re-based after a jump), the sync
// offset, the input's cap, monitor-only sources, the capture callbacks and the settings' signals.
#include "support/audio-input-core.hpp"

#include "libvuk/util/platform.h"

#include <cmath>
#include <string>

namespace {

class source_audio_input_test : public vuk_test::audio_input_core {
      protected:
	// Counts the blocks the source's capture callbacks see.
	static void count_captures(vuk_source *source, int *captured)
	{
		// The counter is passed by address and the callback is not removed here, so the caller's
		// integer has to live for as long as the source may still receive blocks.
		vuk_source_add_audio_capture_callback(
			source,
			[](void *param, vuk_source *, const audio_data *, bool) { ++*static_cast<int *>(param); },
			captured);
	}
};

TEST_F(source_audio_input_test, BalancesStereoByTheSineLawOutsideTheDeadBand)
{
	struct balance_case {
		float balance;
		float left;
		float right;
	};
	// Left is sin((1 - b) * pi/2) and right is sin(b * pi/2): for 0.52 that is sin(0.754) = 0.6845
	// and sin(0.817) = 0.7290. From 0.49 to 0.51 both sides stay at full level, where the law
	// itself would give about 0.71, so the level steps at the edge of the band.
	const balance_case cases[] = {
		{0.52f, 0.6845f, 0.7290f}, {0.48f, 0.7290f, 0.6845f}, {0.49f, 1.0f, 1.0f}, {0.5f, 1.0f, 1.0f},
		{0.51f, 1.0f, 1.0f},       {0.0f, 1.0f, 0.0f},        {1.0f, 0.0f, 1.0f},
	};
	for (const balance_case &c : cases) {
		// A new source for each case, so the input holds nothing but the block just sent.
		vuk_source *source = create("balanced");
		vuk_source_set_balance_value(source, c.balance);
		output_block(source, os_gettime_ns());
		ASSERT_EQ(held_frames(source), 1024u);
		EXPECT_NEAR(held(source, 0)[512], c.left, 0.001) << "balance " << c.balance;
		EXPECT_NEAR(held(source, 1)[512], c.right, 0.001) << "balance " << c.balance;
	}
}

TEST_F(source_audio_input_test, AMonoCoreNeverBalancesNorForcesMono)
{
	open_output(SPEAKERS_MONO);
	vuk_source *source = create("mono core");
	// Balance hard to one side, together with the flag that averages the channels in the next
	// test. Either one would show if it were applied, yet the samples must come out as they went
	// in.
	vuk_source_set_balance_value(source, 0.0f);
	vuk_source_set_flags(source, 0x2);
	std::vector<float> mono(1024, 0.5f);
	// Built by hand because this block has a single plane. The second input must then stay empty.
	vuk_source_audio_input in = {};
	in.data[0] = reinterpret_cast<const uint8_t *>(mono.data());
	in.frames = 1024;
	in.speakers = SPEAKERS_MONO;
	in.format = AUDIO_FORMAT_FLOAT_PLANAR;
	in.samples_per_sec = rate;
	in.timestamp = os_gettime_ns();
	vuk_source_output_audio(source, &in);
	ASSERT_EQ(held_frames(source), 1024u);
	EXPECT_FLOAT_EQ(held(source, 0)[100], 0.5f);
	EXPECT_EQ(held_frames(source, 1), 0u);
}

TEST_F(source_audio_input_test, ForcedMonoAveragesEveryChannel)
{
	vuk_source *source = create("mono");
	vuk_source_set_flags(source, 0x2);
	// Full level on the left and silence on the right average to 0.5, and both channels get that
	// result.
	output_block(source, os_gettime_ns(), 1024, 1.0f, 0.0f);
	EXPECT_FLOAT_EQ(held(source, 0)[7], 0.5f);
	EXPECT_FLOAT_EQ(held(source, 1)[7], 0.5f);
}

TEST_F(source_audio_input_test, AResamplerThatCannotBeMadeDropsBlocksUntilTheFormatChanges)
{
	vuk_source *source = create("odd rate");
	int captured = 0;
	count_captures(source, &captured);
	// The last argument is the sample rate, and no resampler can be made from a rate of 0. The
	// failure is remembered for this format, so the second block is dropped without another
	// attempt and the error is logged once.
	output_block(source, os_gettime_ns(), 1024, 1.0f, 1.0f, 0);
	output_block(source, os_gettime_ns(), 1024, 1.0f, 1.0f, 0);
	EXPECT_EQ(count_logged(LOG_ERROR, "creation of resampler failed"), 1u);
	EXPECT_EQ(held_frames(source), 0u);
	EXPECT_EQ(captured, 0);

	// 44.1 kHz needs a resampler, which can be made: the block arrives at the core's rate.
	output_block(source, os_gettime_ns(), 441, 0.5f, 0.5f, 44100);
	EXPECT_EQ(captured, 1);
	EXPECT_FALSE(source->audio_failed);
	// Only more than zero is asked for, since a resampler may hold back some frames of its first
	// block.
	EXPECT_GT(held_frames(source), 0u);
}

TEST_F(source_audio_input_test, ClearsThePlanesALayoutDoesNotUse)
{
	vuk_source_info info = test_input_type("input_test_filter");
	info.type = VUK_SOURCE_TYPE_FILTER;
	info.output_flags = VUK_SOURCE_AUDIO;
	// Static because the filter callback is a plain function pointer and cannot capture a local.
	// It is emptied at the start for the case that the test runs more than once in a process.
	static std::vector<std::string> seen;
	seen.clear();
	info.filter_audio = [](void *, vuk_audio_planes *block) -> vuk_audio_planes * {
		for (int plane = 0; plane < MAX_AV_PLANES; plane++)
			seen.push_back(block->data[plane] ? "set" : "null");
		return block;
	};
	vuk_register_source(&info);
	vuk_source *source = create("planes");
	vuk_source *filter = vuk_source_create_private("input_test_filter", "planes filter", nullptr);
	vuk_source_filter_add(source, filter);
	output_block(source, os_gettime_ns());
	// Stereo fills two planes. The other six must be null and not hold old pointers, since a
	// filter may tell the channels in use by them.
	EXPECT_EQ(seen, (std::vector<std::string>{"set", "set", "null", "null", "null", "null", "null", "null"}));
	vuk_source_filter_remove(source, filter);
	vuk_source_release(filter);
}

TEST_F(source_audio_input_test, AFilterReturningNullTakesTheBlock)
{
	vuk_source_info info = test_input_type("input_test_eater");
	info.type = VUK_SOURCE_TYPE_FILTER;
	info.output_flags = VUK_SOURCE_AUDIO;
	info.filter_audio = [](void *, vuk_audio_planes *) -> vuk_audio_planes * { return nullptr; };
	vuk_register_source(&info);
	vuk_source *source = create("eaten");
	vuk_source *filter = vuk_source_create_private("input_test_eater", "eater", nullptr);
	vuk_source_filter_add(source, filter);
	int captured = 0;
	count_captures(source, &captured);
	output_block(source, os_gettime_ns());
	EXPECT_EQ(held_frames(source), 0u);
	// The block was taken before the capture callbacks, so they do not see it either.
	EXPECT_EQ(captured, 0);
	vuk_source_filter_remove(source, filter);
	vuk_source_release(filter);
}

TEST_F(source_audio_input_test, SmoothsSmallGapsAndPlacesLargerOnesAfterSilence)
{
	vuk_source *late_50 = create("late 50");
	vuk_source *late_100 = create("late 100");
	const uint64_t start = os_gettime_ns();
	// The first block is quiet, at 0.25, and the late ones have full level, so a sample tells
	// which block it came from.
	for (vuk_source *source : {late_50, late_100})
		output_block(source, start, 1024, 0.25f, 0.25f);

	output_block(late_50, start + block_ns + 50 * ms);
	EXPECT_EQ(held_frames(late_50), 2048u) << "appended as if it followed on";
	// The time of the input's first frame has not moved; the 50 ms were absorbed and not inserted.
	EXPECT_EQ(late_50->audio_ts, start);

	const uint64_t input = start + block_ns + 100 * ms;
	output_block(late_100, input);
	EXPECT_TRUE(logged(LOG_DEBUG, "Audio timestamp for 'late 100' exceeded TS_SMOOTHING_THRESHOLD, diff=100000000 "
				      "ns, expected " +
					      std::to_string(start + block_ns) + ", input " + std::to_string(input)));
	// The late block's distance from the start in frames, rounded down. It comes to 5823: 1024 for
	// the first block and 4799 of silence. The full 4800 is missed because block_ns has already
	// lost a fraction of a nanosecond.
	const size_t position = (block_ns + 100 * ms) * rate / 1000000000ull;
	ASSERT_EQ(held_frames(late_100), position + 1024);
	const std::vector<float> samples = held(late_100, 1);
	EXPECT_EQ(samples[1023], 0.25f);
	for (size_t i = 1024; i < position; i++)
		ASSERT_EQ(samples[i], 0.0f) << "frame " << i;
	EXPECT_EQ(samples[position], 1.0f);
	EXPECT_EQ(position - 1024, 4799u) << "about 100 ms of silence";
}

TEST_F(source_audio_input_test, AJumpOfAClockFarFromTheSystemClockEmptiesTheInput)
{
	// A far clock cannot be used directly as the time of the input, so the source works with an
	// offset to the system clock. That offset is what the jump forces it to set anew.
	vuk_source *source = create("far clock");
	// A clock an hour ahead is never taken as system time.
	const uint64_t clock = os_gettime_ns() + 3600ull * 1000 * ms;
	output_block(source, clock, 1024, 0.25f, 0.25f);
	output_block(source, clock + block_ns, 1024, 0.25f, 0.25f);
	ASSERT_EQ(held_frames(source), 2048u);

	// Three seconds past the time at which the third block was expected.
	const uint64_t input = clock + 2 * block_ns + 3000 * ms;
	const uint64_t before = os_gettime_ns();
	output_block(source, input);
	EXPECT_TRUE(logged(LOG_DEBUG, "Timestamp for source 'far clock' jumped by '3000000000', expected value " +
					      std::to_string(clock + 2 * block_ns) + ", input value " +
					      std::to_string(input)));
	// The 2048 frames from before the jump are gone and only the new block is held.
	EXPECT_EQ(held_frames(source), 1024u);
	EXPECT_EQ(held(source, 0)[0], 1.0f);
	// The new start time must lie between the two readings of the system clock, so the input is
	// placed at the present whatever the source's own clock says.
	EXPECT_GE(source->audio_ts, before);
	EXPECT_LE(source->audio_ts, os_gettime_ns());
}

TEST_F(source_audio_input_test, ASyncOffsetChangeTakesEffectByPlacement)
{
	struct sync_case {
		int64_t from_ms;
		int64_t to_ms;
		size_t frames_after; // held after the eleventh block
		size_t silent_from;  // first silent frame, or 0 for none
	};
	const size_t block = 1024;
	const size_t before = 10 * block;
	const size_t shift = 100 * ms * rate / 1000000000ull;
	// 100 ms are 4800 frames and ten blocks are 10240. From 100 to 200 ms the next block starts
	// 4800 frames later: 10240 + 4800 + 1024 = 16064, with silence from 10240 on. From 200 to 100
	// ms it starts 4800 frames earlier and replaces the end: 10240 - 4800 + 1024 = 6464. From 0 to
	// 100 ms it is simply appended, giving 11264.
	const sync_case cases[] = {
		{100, 200, before + shift + block, before},
		{200, 100, before - shift + block, 0},
		{0, 100, before + block, 0},
	};
	for (const sync_case &c : cases) {
		vuk_source *source = create("synced");
		// Set before the first block, so all ten blocks are placed with the old offset and only
		// the eleventh meets the change.
		vuk_source_set_sync_offset(source, c.from_ms * static_cast<int64_t>(ms));
		const uint64_t start = os_gettime_ns();
		for (uint64_t i = 0; i < 10; i++)
			output_block(source, start + i * block_ns, 1024, 0.25f, 0.25f);
		// A block placed after an offset over 70 ms starts on a whole frame: one may go.
		ASSERT_NEAR(static_cast<double>(held_frames(source)), static_cast<double>(before), 1.0);
		vuk_source_set_sync_offset(source, c.to_ms * static_cast<int64_t>(ms));
		output_block(source, start + 10 * block_ns);
		const std::vector<float> samples = held(source, 0);
		EXPECT_NEAR(static_cast<double>(samples.size()), static_cast<double>(c.frames_after), 1.0)
			<< c.from_ms << " to " << c.to_ms;
		// Only the eleventh block has full level, so the input must end with it; nothing of the
		// older blocks may remain behind it.
		EXPECT_EQ(samples.back(), 1.0f);
		if (c.silent_from) {
			// Ten frames into the gap, to stay clear of the one frame by which its start may
			// differ.
			EXPECT_EQ(samples[c.silent_from + 10], 0.0f);
		}
	}
}

TEST_F(source_audio_input_test, DropsWhatWouldPassTheCapButStillShowsIt)
{
	vuk_source *source = create("capped");
	int captured = 0;
	count_captures(source, &captured);
	// 1000 blocks fill the input to its cap exactly.
	const uint64_t start = os_gettime_ns();
	// One block more than fits. At 1024 frames of four bytes, 1000 blocks make 4096000 bytes per
	// channel; the last one is not stored but still reaches the callbacks, hence 1001.
	for (uint64_t i = 0; i < 1001; i++)
		output_block(source, start + i * block_ns);
	EXPECT_EQ(source->audio_input_buf[0].size, 4096000u);
	EXPECT_EQ(source->audio_input_buf[1].size, 4096000u);
	EXPECT_EQ(captured, 1001);
}

TEST_F(source_audio_input_test, AMonitorOnlySourceBuffersNothingButIsShown)
{
	vuk_source *source = create("monitor only");
	// The field is written directly, so the rule for buffering is tested without making a monitor.
	source->monitoring_type = VUK_MONITORING_TYPE_MONITOR_ONLY;
	int captured = 0;
	count_captures(source, &captured);
	output_block(source, os_gettime_ns());
	EXPECT_EQ(held_frames(source), 0u);
	EXPECT_EQ(captured, 1);
	source->monitoring_type = VUK_MONITORING_TYPE_NONE;
}

struct capture_log {
	std::vector<std::string> calls;
	uint64_t timestamp = 0;
};

TEST_F(source_audio_input_test, CallsCaptureCallbacksLastAddedFirstWithTheSourceClockAndTheMute)
{
	vuk_source *source = create("captured");
	capture_log log_a;
	const auto note = [](void *param, vuk_source *, const audio_data *block, bool muted) {
		capture_log *log = static_cast<capture_log *>(param);
		log->calls.push_back(std::to_string(block->frames) + (muted ? " muted" : " heard"));
		log->timestamp = block->timestamp;
	};
	// Static for the lambdas below, which cannot capture if they are to serve as plain callbacks.
	static std::vector<char> order;
	order.clear();
	vuk_source_add_audio_capture_callback(
		source, [](void *, vuk_source *, const audio_data *, bool) { order.push_back('A'); }, nullptr);
	vuk_source_add_audio_capture_callback(
		source, [](void *, vuk_source *, const audio_data *, bool) { order.push_back('B'); }, nullptr);
	// Added last, so it runs before the other two. It writes to its own log and leaves the order
	// list alone.
	vuk_source_add_audio_capture_callback(source, note, &log_a);

	// An hour ahead of the system clock, so a timestamp moved to system time would be plain to
	// see. The callbacks must get the source's own time.
	const uint64_t clock = os_gettime_ns() + 3600ull * 1000 * ms;
	output_block(source, clock, 480);
	vuk_source_set_muted(source, true);
	output_block(source, clock + 10 * ms, 480);
	vuk_source_set_muted(source, false);
	// The user's mute is already off again, so the third block counts as muted only because the
	// source is disabled.
	vuk_source_set_enabled(source, false);
	output_block(source, clock + 20 * ms, 480);
	EXPECT_EQ(log_a.calls, (std::vector<std::string>{"480 heard", "480 muted", "480 muted"}));
	EXPECT_EQ(log_a.timestamp, clock + 20 * ms);
	EXPECT_EQ(order, (std::vector<char>{'B', 'A', 'B', 'A', 'B', 'A'}));
}

TEST_F(source_audio_input_test, StoresTheSyncOffsetAndBalanceTheHandlersLeave)
{
	vuk_source *source = create("settings");
	signal_handler *signals = vuk_source_get_signal_handler(source);
	// The handler replaces the 100 that was set, and its 42 is what the source must store.
	signal_handler_connect(
		signals, "audio_sync", [](void *, calldata *data) { calldata_set_int(data, "offset", 42); }, nullptr);
	signal_handler_connect(
		signals, "audio_balance",
		[](void *, calldata *data) {
			// The value reaches the handlers as it was set, although it lies outside 0 to 1. What
			// they leave behind is stored.
			EXPECT_DOUBLE_EQ(calldata_float(data, "balance"), 2.0);
			calldata_set_float(data, "balance", 0.25);
		},
		nullptr);
	vuk_source_set_sync_offset(source, 100);
	vuk_source_set_balance_value(source, 2.0f);
	EXPECT_EQ(vuk_source_get_sync_offset(source), 42);
	EXPECT_FLOAT_EQ(vuk_source_get_balance_value(source), 0.25f);

	EXPECT_EQ(vuk_source_get_sync_offset(nullptr), 0);
	EXPECT_FLOAT_EQ(vuk_source_get_balance_value(nullptr), 0.5f);
	vuk_source_output_audio(source, nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_output_audio: Null 'audio_in' parameter"));
	// Both arguments are null and the message names the source, so the source is checked first.
	vuk_source_output_audio(nullptr, nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_output_audio: Null 'source' parameter"));
}

TEST_F(source_audio_input_test, PauseCallbacksFollowBothPauseSignals)
{
	vuk_source *source = create("paused");
	int calls = 0;
	const signal_callback_t count = [](void *param, calldata *) { ++*static_cast<int *>(param); };
	vuk_source_add_audio_pause_callback(source, count, &calls);
	// The same pair again must not be called twice: two signals give 2 calls, where two entries
	// would give 4.
	vuk_source_add_audio_pause_callback(source, count, &calls);
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)));
	calldata_set_ptr(&pack.data, "source", source);
	signal_handler_signal(vuk_source_get_signal_handler(source), "media_pause", &pack.data);
	signal_handler_signal(vuk_source_get_signal_handler(source), "media_stopped", &pack.data);
	EXPECT_EQ(calls, 2);
	// One removal is enough even after two additions, and the next signal leaves the count at 2.
	vuk_source_remove_audio_pause_callback(source, count, &calls);
	signal_handler_signal(vuk_source_get_signal_handler(source), "media_pause", &pack.data);
	EXPECT_EQ(calls, 2);
	EXPECT_EQ(vuk_source_get_type_data(source), nullptr);
}

} // namespace
