// The core audio mix driven without the audio thread: buffering that grows, fixed and at its
// maximum, lagging sources restarted, the mix of roots and tree children, offsets inside a block,
// stopped input, monitoring deduplication and the audio tasks at the end of delivered blocks.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/sources/vuk-source-audio-internal.hpp"
#include "support/audio-tick.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

#include <cmath>
#include <map>

namespace {

class audio_mix_test : public core_test {
      protected:
	// Blocks of 1024 frames at 48 kHz from a fixed start.
	static uint64_t block_start(int index) { return 1000000000000ull + static_cast<uint64_t>(index) * 21333333; }

	// True when the mix delivers a block, false while it is still filling its buffering. The block
	// ends where the next index starts, and `new_ts` receives the time of the block that is due.
	bool render(int index, uint64_t *new_ts)
	{
		return core_audio_render(nullptr, block_start(index), block_start(index + 1), new_ts, 1, nullptr);
	}
};

TEST_F(audio_mix_test, FixedBufferingHoldsBackTheMaximumAtOnce)
{
	// At most 45 blocks of buffering, all of it taken at the start: 45 * 1024 frames at 48 kHz are
	// 960 ms.
	vuk_audio_mix_prepare_for_tests(48000, 45, true);
	uint64_t new_ts = 0;
	int silent = 0;
	std::vector<uint64_t> stamps;
	for (int i = 0; i < 46; i++) {
		silent += !render(i, &new_ts);
		stamps.push_back(new_ts);
	}
	EXPECT_EQ(
		count_logged(LOG_INFO, "Enabling fixed audio buffering, total audio buffering is now 960 milliseconds"),
		1u);
	// Of the 46 blocks rendered, the first 45 only fill the buffer. The last one is delivered,
	// dated as block 0.
	EXPECT_EQ(silent, 45);
	EXPECT_EQ(stamps.front(), block_start(0) - 960000000ull);
	EXPECT_EQ(stamps.back(), block_start(0));
	// 960 ms over 45 blocks is 21333333.33 ns each, so whole-nanosecond stamps may differ from the
	// even step by one.
	for (size_t i = 1; i < stamps.size(); i++)
		EXPECT_NEAR(static_cast<double>(stamps[i] - stamps[i - 1]), 21333333.0, 1.0) << "block " << i;
	EXPECT_TRUE(render(46, &new_ts));
	EXPECT_EQ(new_ts, block_start(1));
}

TEST_F(audio_mix_test, RunsAudioTasksOnlyAtTheEndOfADeliveredBlock)
{
	struct tasks_case {
		bool fixed;
		int blocks_before_task;
	};
	// Without fixed buffering the very first block is delivered and runs the task; with it, 45
	// silent blocks must pass first.
	const tasks_case cases[] = {{false, 0}, {true, 45}};
	for (const tasks_case &c : cases) {
		vuk_audio_mix_prepare_for_tests(48000, 45, c.fixed);
		int ran = 0;
		// Queued without waiting: this same thread renders the block that runs the task, so
		// waiting here would never end.
		vuk_queue_task(
			VUK_TASK_AUDIO, [](void *param) { ++*static_cast<int *>(param); }, &ran, false);
		uint64_t new_ts = 0;
		for (int i = 0; i < c.blocks_before_task; i++) {
			EXPECT_FALSE(render(i, &new_ts));
			EXPECT_EQ(ran, 0) << "block " << i;
		}
		EXPECT_TRUE(render(c.blocks_before_task, &new_ts));
		EXPECT_EQ(ran, 1) << "fixed " << c.fixed;
	}
}

// Sources with input of their own, composites that add their children, and the main view
// carried by a mix, at 48 kHz stereo.
class audio_mix_sources_test : public core_test {
      protected:
	static constexpr uint32_t rate = 48000;
	static constexpr uint64_t ms = 1000000;

	void SetUp() override
	{
		core_test::SetUp();
		const vuk_source_info audio = test_input_type("mix_test_audio", VUK_SOURCE_AUDIO);
		vuk_register_source(&audio);
		vuk_source_info composite = test_input_type("mix_test_composite", VUK_SOURCE_COMPOSITE);
		composite.enum_active_sources = enum_children;
		composite.audio_render = render_children;
		vuk_register_source(&composite);
		view_mix = std::make_unique<vuk_test::audio_view_mix>();
	}

	void TearDown() override
	{
		// The order matters: the view's mix and the output channels let go of the sources first,
		// then the test's own references are released, and the core ends last.
		view_mix.reset();
		for (uint32_t channel = 0; channel < 64; channel++)
			vuk_set_output_source(channel, nullptr);
		for (vuk_source *source : sources)
			vuk_source_release(source);
		// The map is static and outlives the test. An entry left behind could give a later source
		// at the same address the wrong children.
		children().clear();
		core_test::TearDown();
	}

	static uint64_t block_start(int index)
	{
		// Converts the whole frame count at once, so rounding does not add up: block 3 starts
		// after 3072 frames, exactly 64000000 ns, where three rounded steps would give 63999999.
		return 1000000000000ull + audio_ns_from_frames(rate, static_cast<uint64_t>(index) * 1024);
	}

	vuk_source *audio_source(const char *name)
	{
		// The reference belongs to `sources`, and TearDown releases it; tests must not release it
		// themselves.
		vuk_source *source = vuk_source_create("mix_test_audio", name, nullptr, nullptr);
		sources.push_back(source);
		return source;
	}

	vuk_source *composite(const char *name, std::vector<vuk_source *> kids)
	{
		vuk_source *source = vuk_source_create("mix_test_composite", name, nullptr, nullptr);
		// Keyed by the source's pointer, which the type's callbacks receive as their data. Until
		// this line the new composite has no children.
		children()[source] = std::move(kids);
		sources.push_back(source);
		return source;
	}

	// Frames of a ramp from `first`, or of one value when `step` is 0, on both channels.
	static void feed(vuk_source *source, uint64_t timestamp, size_t frames, float first, float step = 1.0f)
	{
		std::vector<float> plane(frames);
		for (size_t i = 0; i < frames; i++)
			plane[i] = first + step * static_cast<float>(i);
		// Both channels point at the same plane, so either one can be checked against the same
		// ramp.
		const float *planes[2] = {plane.data(), plane.data()};
		vuk_source_buffer_audio(source, planes, 2, frames, timestamp);
	}

	// The buffer's size is in bytes. The first channel stands for the others, which are fed
	// equally.
	static size_t held_frames(const vuk_source *source) { return source->audio_input_buf[0].size / sizeof(float); }

	std::vector<std::string> lines_starting(int level, const std::string &prefix) const
	{
		std::vector<std::string> found;
		for (const std::string &text : log.texts(level))
			if (text.rfind(prefix, 0) == 0)
				found.push_back(text);
		return found;
	}

	vuk_test::audio_tick tick;
	std::unique_ptr<vuk_test::audio_view_mix> view_mix;
	std::vector<vuk_source *> sources;

      private:
	static std::map<void *, std::vector<vuk_source *>> &children()
	{
		static std::map<void *, std::vector<vuk_source *>> tree;
		return tree;
	}

	static void enum_children(void *data, vuk_source_enum_proc_t callback, void *param)
	{
		// The data is the composite itself, so it serves both as the key and as the parent passed
		// to the callback.
		for (vuk_source *child : children()[data])
			callback(static_cast<vuk_source *>(data), child, param);
	}

	// Adds every child that is not mixed as a root of its own, dated by its first dated child.
	static bool render_children(void *data, uint64_t *ts_out, vuk_source_audio_mix *mix, uint32_t mixers,
				    size_t channels, size_t)
	{
		*ts_out = 0;
		for (vuk_source *child : children()[data]) {
			// Read before the skip below, so a child that is mixed as its own root still dates the
			// composite. Zero means that no dated child has been found yet.
			if (!*ts_out)
				*ts_out = child->audio_ts;
			// A duplicated child is already added as a root and would be heard twice. A pending
			// one has nothing ready for this block.
			if (child->audio_is_duplicated || child->audio_pending)
				continue;
			for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++) {
				if (!(mixers & (1u << bus)))
					continue;
				for (size_t channel = 0; channel < channels; channel++)
					for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++)
						mix->output[bus].data[channel][i] +=
							child->audio_output_buf[bus][channel][i];
			}
		}
		// With no dated child the composite has no time to be placed at, and reports no audio.
		return *ts_out != 0;
	}
};

TEST_F(audio_mix_sources_test, GrowsBufferingByTheBlocksALateSourceNeeds)
{
	vuk_audio_mix_prepare_for_tests(rate, 45, false);
	vuk_source *late = audio_source("late");
	vuk_set_output_source(0, late);
	// The source starts 60 ms before the block. Two blocks of buffering cover about 42.7 ms and
	// three cover 64 ms, so three are added and three ticks stay silent.
	feed(late, block_start(0) - 60 * ms, 8192, 0.0f);

	for (int i = 0; i < 3; i++)
		EXPECT_FALSE(tick.run(block_start(i))) << "block " << i;
	EXPECT_EQ(lines_starting(LOG_INFO, "adding "),
		  std::vector<std::string>{"adding 64 milliseconds of audio buffering, total audio buffering is now 64 "
					   "milliseconds (source: late)\n"});

	// The delivered timeline goes on from where it was, carrying the frames dated at each block.
	for (int i = 0; i < 3; i++) {
		// The ramp's values are frame numbers. 60 ms at 48 kHz are 2880 frames, so the block dated
		// at block 0 starts with sample 2880 and each later one 1024 higher.
		ASSERT_TRUE(tick.run(block_start(3 + i))) << "block " << i;
		EXPECT_EQ(tick.timestamp, block_start(i));
		EXPECT_EQ(tick.sample(0, 0, 0), 2880.0f + 1024.0f * static_cast<float>(i));
		EXPECT_EQ(tick.sample(5, 1, 1023), 2880.0f + 1024.0f * static_cast<float>(i) + 1023.0f);
	}
	EXPECT_EQ(lines_starting(LOG_INFO, "adding ").size(), 1u);
}

TEST_F(audio_mix_sources_test, StopsGrowingAtTheMaximum)
{
	// Four blocks at most, about 85 ms. A source 200 ms late would need ten, so the growth stops
	// at four and the fifth tick is the first delivered.
	vuk_audio_mix_prepare_for_tests(rate, 4, false);
	vuk_source *far = audio_source("far");
	vuk_set_output_source(0, far);
	feed(far, block_start(0) - 200 * ms, 16384, 0.0f);

	int silent = 0;
	for (int i = 0; i < 5; i++)
		silent += !tick.run(block_start(i));
	EXPECT_EQ(silent, 4);
	EXPECT_EQ(count_logged(LOG_WARNING, "Max audio buffering reached!"), 1u);
	EXPECT_EQ(lines_starting(LOG_INFO, "adding "),
		  std::vector<std::string>{"adding 85 milliseconds of audio buffering, total audio buffering is now 85 "
					   "milliseconds (source: far)\n"});
	EXPECT_EQ(vuk->audio.state.total_buffering_ticks, 4);

	// Later lateness adds nothing once the maximum is held.
	vuk_source *later = audio_source("later");
	feed(later, block_start(1) - 300 * ms, 16384, 0.0f);
	tick.run(block_start(5));
	EXPECT_EQ(lines_starting(LOG_INFO, "adding ").size(), 1u);
	EXPECT_EQ(count_logged(LOG_WARNING, "Max audio buffering reached!"), 1u);
}

TEST_F(audio_mix_sources_test, DropsStaleAudioOfASourceLaggingAtTheMaximum)
{
	struct lag_case {
		const char *name;
		uint64_t lag;
		size_t frames;
		const char *debug_line;
		const char *warning;
		bool mixed;
		float first_sample;
	};
	const lag_case cases[] = {
		// Far behind: what it holds is dropped and it starts over.
		{"far", 100 * ms, 1024, "[src: far] ts lag after ignoring: 78666667",
		 "Source far audio is lagging (over by 78.67 ms) at max audio buffering. Restarting source audio.",
		 false, 0.0f},
		// Its input reaches the block: the stale part is skipped and the rest is mixed at once.
		{"near", 10 * ms, 4096, "[src: near] ts lag after ignoring: 0", nullptr, true, 480.0f},
	};
	// One block of fixed buffering, already at its maximum: the tick at block 0 is silent and the
	// tick at block 1 delivers block 0. The source is fed in between, so its lag cannot be met by
	// more buffering.
	for (const lag_case &c : cases) {
		vuk_audio_mix_prepare_for_tests(rate, 1, true);
		ASSERT_FALSE(tick.run(block_start(0)));
		vuk_source *lagger = audio_source(c.name);
		vuk_set_output_source(0, lagger);
		// For "far", 1024 frames last 21.33 ms, so they end 78.67 ms before the block and none can
		// be mixed. For "near", 10 ms are 480 stale frames, and the other 3616 reach past the
		// block.
		feed(lagger, block_start(0) - c.lag, c.frames, 0.0f);
		// Leaves only the lines of the tick under test to be searched.
		log.clear();

		ASSERT_TRUE(tick.run(block_start(1)));
		EXPECT_EQ(tick.timestamp, block_start(0));
		EXPECT_TRUE(logged(LOG_DEBUG, c.debug_line)) << c.name;
		EXPECT_EQ(lines_starting(LOG_WARNING, "Source "),
			  c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
		EXPECT_EQ(tick.sample(0, 0, 0), c.first_sample);
		EXPECT_EQ(lagger->audio_pending, !c.mixed);
		EXPECT_EQ(lagger->timing_set, c.mixed);
		if (c.mixed) {
			EXPECT_EQ(lagger->audio_ts, block_start(0) + audio_ns_from_frames(rate, 1024));
			// Of 4096 frames, 480 were skipped and 1024 mixed, so 2592 stay held for later blocks.
			EXPECT_EQ(held_frames(lagger), c.frames - 480 - 1024);
		} else {
			// No date, no held frames and no set timing: the next audio fed starts the source
			// afresh.
			EXPECT_EQ(lagger->audio_ts, 0u);
			EXPECT_EQ(held_frames(lagger), 0u);
		}
		// Takes the source off the channel, so the next case mixes only its own.
		vuk_set_output_source(0, nullptr);
	}
}

TEST_F(audio_mix_sources_test, MixesASourceInTwoBranchesOnce)
{
	vuk_audio_mix_prepare_for_tests(rate, 45, false);
	vuk_source *leaf = audio_source("leaf");
	vuk_source *left = composite("left", {leaf});
	vuk_source *right = composite("right", {leaf});
	vuk_source *top = composite("top", {left, right});
	vuk_set_output_source(0, top);
	// A constant 0.25 makes double mixing plain: the leaf added through both branches would give
	// 0.5.
	feed(leaf, block_start(0), 2048, 0.25f, 0.0f);

	ASSERT_TRUE(tick.run(block_start(0)));
	EXPECT_TRUE(leaf->audio_is_duplicated);
	for (size_t frame : {0u, 511u, 1023u})
		EXPECT_EQ(tick.sample(0, 1, frame), 0.25f) << frame;
	// The leaf becomes a root beside the top composite, and the composites then skip it because it
	// is marked as duplicated.
	EXPECT_EQ(vuk->audio.state.root_nodes, (std::vector<vuk_source *>{top, leaf}));
	// Of 2048 frames one block was taken, not one for each branch.
	EXPECT_EQ(held_frames(leaf), 1024u);
}

TEST_F(audio_mix_sources_test, HearsASourceShownByTwoAudioMixesOnce)
{
	vuk_audio_mix_prepare_for_tests(rate, 45, false);
	// A second mix beside the fixture's own, both showing the main view. Were the source added
	// once for each, the sample would be 1.0.
	vuk_test::audio_view_mix second;
	vuk_source *shown = audio_source("shown");
	vuk_set_output_source(0, shown);
	feed(shown, block_start(0), 1024, 0.5f, 0.0f);

	ASSERT_TRUE(tick.run(block_start(0)));
	EXPECT_EQ(tick.sample(0, 0, 100), 0.5f);
}

TEST_F(audio_mix_sources_test, MixesFromTheOffsetOfATimestampInsideTheBlock)
{
	vuk_audio_mix_prepare_for_tests(rate, 45, false);
	vuk_source *inside = audio_source("inside");
	// Only the first bus is allowed, so the second stays silent although the tick asks for both.
	inside->audio_mixers = 0x1;
	vuk_set_output_source(0, inside);
	// 10 ms are 480 frames, so the ramp's first value lands on frame 480 and the frames before it
	// stay silent.
	feed(inside, block_start(0) + 10 * ms, 2048, 0.0f);

	ASSERT_TRUE(tick.run(block_start(0), 0x3));
	for (size_t frame = 0; frame < 480; frame++)
		ASSERT_EQ(tick.sample(0, 0, frame), 0.0f) << frame;
	for (size_t frame = 480; frame < 1024; frame++)
		ASSERT_EQ(tick.sample(0, 0, frame), static_cast<float>(frame - 480)) << frame;
	EXPECT_EQ(tick.sample(1, 0, 600), 0.0f);
	EXPECT_EQ(inside->audio_ts, block_start(0) + audio_ns_from_frames(rate, 1024));

	ASSERT_TRUE(tick.run(block_start(1), 0x3));
	// The first block used 1024 - 480 = 544 frames, so this one goes on at 544 and ends at 1567
	// without a gap.
	EXPECT_EQ(tick.sample(0, 1, 0), 544.0f);
	EXPECT_EQ(tick.sample(0, 1, 1023), 1567.0f);
	EXPECT_EQ(lines_starting(LOG_INFO, "adding ").size(), 0u);
}

// Frame times round down, so a source dated a nanosecond before the block belongs to it; its
// frames are mixed, not taken out unheard.
TEST_F(audio_mix_sources_test, MixesASourceOneNanosecondEarlyFromTheBlockStart)
{
	vuk_audio_mix_prepare_for_tests(rate, 45, false);
	vuk_source *early = audio_source("early");
	vuk_set_output_source(0, early);
	feed(early, block_start(0) - 1, 2048, 0.0f);

	ASSERT_TRUE(tick.run(block_start(0)));
	// Checked from frame 1, since the ramp's frame 0 is zero and could not be told from silence.
	EXPECT_EQ(tick.sample(0, 0, 1), 1.0f);
	EXPECT_EQ(tick.sample(0, 0, 1023), 1023.0f);
	// The one nanosecond must not count as lateness, which would add a whole block of buffering.
	EXPECT_EQ(vuk->audio.state.total_buffering_ticks, 0);
	ASSERT_TRUE(tick.run(block_start(1)));
	EXPECT_EQ(tick.sample(0, 0, 0), 1024.0f);
}

TEST_F(audio_mix_sources_test, ClearsAStoppedSourceAfterTwoEqualBlocks)
{
	vuk_audio_mix_prepare_for_tests(rate, 45, false);
	vuk_source *stopped = audio_source("stopped");
	vuk_set_output_source(0, stopped);
	// One full block and 300 frames more, too few to fill a second block.
	feed(stopped, block_start(0), 1024 + 300, 1.0f, 0.0f);

	ASSERT_TRUE(tick.run(block_start(0)));
	EXPECT_EQ(tick.sample(0, 0, 0), 1.0f);
	// The 300 frames are not mixed in part: the source is pending and keeps them for two blocks,
	// while its time moves on with each block.
	for (int i = 1; i < 3; i++) {
		ASSERT_TRUE(tick.run(block_start(i)));
		EXPECT_EQ(tick.sample(0, 0, 0), 0.0f) << "block " << i;
		EXPECT_TRUE(stopped->audio_pending);
		EXPECT_EQ(held_frames(stopped), 300u) << "block " << i;
		EXPECT_EQ(stopped->audio_ts, block_start(i) + audio_ns_from_frames(rate, 1024));
	}
	EXPECT_TRUE(stopped->pending_stop);
	// The third block without new input drops the remainder and the date, so audio fed later does
	// not join on to stale frames.
	ASSERT_TRUE(tick.run(block_start(3)));
	EXPECT_EQ(held_frames(stopped), 0u);
	EXPECT_EQ(stopped->audio_ts, 0u);
	EXPECT_FALSE(stopped->pending_stop);
}

TEST_F(audio_mix_sources_test, MixesMonitoredAudioCapturedBackOnce)
{
	struct dedup_case {
		bool capture_recorded;
		bool capture_muted;
		float capture_volume;
		vuk_monitoring_type monitoring;
		float bus1;
	};
	// The monitored source plays 1.0 on both buses and the capture 2.0 on the second only. Both
	// together give 3.0 there; when the capture already carries the monitored sound, the source is
	// left out and 2.0 remains.
	const dedup_case cases[] = {
		{true, false, 1.0f, VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT, 2.0f},
		{false, false, 1.0f, VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT, 3.0f},
		// A capture that is not heard leaves the monitored source alone, and plays silence itself.
		{true, true, 1.0f, VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT, 1.0f},
		{true, false, 0.00005f, VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT, 1.0f},
		{true, false, 1.0f, VUK_MONITORING_TYPE_MONITOR_ONLY, 3.0f},
	};
	int index = 0;
	for (const dedup_case &c : cases) {
		vuk_audio_mix_prepare_for_tests(rate, 45, false);
		vuk_source *monitored = audio_source("monitored");
		vuk_source *capture = audio_source("capture");
		monitored->audio_mixers = 0x3;
		capture->audio_mixers = 0x2;
		monitored->monitoring_type = c.monitoring;
		capture->muted = c.capture_muted;
		capture->volume = c.capture_volume;
		// Set straight in the mix's state: only the source recorded there is taken as the one
		// capturing the monitored sound. Without it both are mixed.
		vuk->audio.state.dedup_source = c.capture_recorded ? capture : nullptr;
		vuk_set_output_source(0, monitored);
		vuk_set_output_source(1, capture);
		// Cases lie four blocks apart, at blocks 0, 4, 8 and so on, so each runs later than the
		// one before. The index is already raised when the messages print it, so they count from
		// 1.
		const uint64_t start = block_start(index++ * 4);
		feed(monitored, start, 1024, 1.0f, 0.0f);
		feed(capture, start, 1024, 2.0f, 0.0f);

		ASSERT_TRUE(tick.run(start, 0x3));
		// The capture does not play on the first bus, so the monitored source must be heard there
		// in every case, even where it is left out of the second.
		EXPECT_EQ(tick.sample(0, 0, 10), 1.0f) << index;
		EXPECT_EQ(tick.sample(1, 1, 10), c.bus1) << index;
		vuk->audio.state.dedup_source = nullptr;
		vuk_set_output_source(0, nullptr);
		vuk_set_output_source(1, nullptr);
	}
}

} // namespace
