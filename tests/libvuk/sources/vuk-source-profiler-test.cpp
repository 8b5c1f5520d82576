// The source profiler on the recording back-end: switched off, window wrap-around, first and
// total renders, GPU timing on and off, asynchronous render rates, missed ticks, removal,
// resets, and the graphics thread's frame feeding it.
#include "libvuk/vuk-video-test-support.hpp"

#include "libvuk/sources/vuk-source-profiler-internal.hpp"
#include "libvuk/util/platform.h"

#include <cstring>

namespace {

constexpr uint64_t second_ns = 1000000000;

// The profiler's clock, moved by the test alone.
uint64_t now_ns = 0;
// Handed to source_profiler_set_clock in SetUp. Because it stands still between calls, a measured
// duration is exactly what a test added to now_ns, so the tests can compare nanoseconds for
// equality.
uint64_t test_clock(void)
{
	return now_ns;
}

// Plays the graphics thread on the test's own thread: run_frame makes the profiler's calls in
// their frame order and moves the clock by hand. The profiler's state outlives a test, so TearDown
// has to bring it back to off.
class source_profiler_test : public video_test {
      protected:
	void SetUp() override
	{
		video_test::SetUp();
		ASSERT_EQ(reset(video_info()), 0);
		// run_frame makes the graphics thread's calls from this thread. The tests that reset video
		// again repeat this mark after each reset.
		vuk_mark_graphics_thread();
		// now_ns is shared by the whole file, so it is set afresh here and no test depends on how
		// far an earlier one moved it.
		now_ns = 1000 * second_ns;
		source_profiler_set_clock(test_clock);
		vuk_source_info info = test_input_type("profiled_video", VUK_SOURCE_VIDEO);
		vuk_register_source(&info);
		vuk_source_info async_info = test_input_type("profiled_async", VUK_SOURCE_ASYNC_VIDEO);
		vuk_register_source(&async_info);
		source = vuk_source_create("profiled_video", "Profiled", nullptr, nullptr);
		ASSERT_NE(source, nullptr);
	}

	void TearDown() override
	{
		// Switching off takes effect only at a frame's collection, so an empty frame follows.
		// Without it the profiler would still be on, with its old samples, when the next test
		// starts.
		source_profiler_enable(false);
		source_profiler_frame_begin();
		source_profiler_frame_collect();
		// Tests that release the source themselves set the pointer to null, which keeps it from
		// being released twice.
		if (source)
			vuk_source_release(source);
		// Null brings back the real clock. It comes after the closing frame, so that frame still
		// runs on the test's time.
		source_profiler_set_clock(nullptr);
		video_test::TearDown();
	}

	// One frame as the graphics thread runs it: each source ticks for the given time and renders
	// for each of the given durations.
	struct profiled_frame {
		const vuk_source *source;
		uint64_t tick_ns;
		// One entry for each render in the frame. An empty list is a source that ticks without
		// being drawn, while an entry of 0 is a render that takes no CPU time but can still carry
		// a GPU timer.
		std::vector<uint64_t> renders_ns;
	};

	// All sources tick before any of them renders, and the clock advances by the sum of every
	// duration given. For example {source, 1000, {second_ns, 2 * second_ns}} moves it by 1000 ns
	// for the tick and 3 s for the two renders.
	static void run_frame(const std::vector<profiled_frame> &sources)
	{
		source_profiler_frame_begin();
		source_profiler_gpu_frame_begin();
		for (const profiled_frame &frame : sources) {
			const uint64_t start = now_ns;
			now_ns += frame.tick_ns;
			source_profiler_record_tick(frame.source, start);
		}
		// Sources render inside the graphics context, as the mixes draw them.
		gs_enter_context(vuk->video.context);
		for (const profiled_frame &frame : sources) {
			for (uint64_t render_ns : frame.renders_ns) {
				// Starts as null for each render, so render_end gets a timer only if render_begin
				// supplied one for this very render.
				gs_timer *timer = nullptr;
				const uint64_t start = source_profiler_render_begin(&timer);
				now_ns += render_ns;
				source_profiler_render_end(frame.source, start, timer);
			}
		}
		gs_leave_context();
		source_profiler_gpu_frame_end();
		// Comes last and collects the slot of the frame before this one, which is why a test needs
		// a further frame before it can see what a frame recorded.
		source_profiler_frame_collect();
	}

	// For sources that already have statistics, so at least two frames must have run with the
	// profiler on. Tests that expect no answer call source_profiler_fill_result themselves.
	source_profiler_result result(const vuk_source *of) const
	{
		source_profiler_result filled;
		EXPECT_TRUE(source_profiler_fill_result(of, &filled));
		return filled;
	}

	// Switches the profiler on and runs the two frames after which the source has statistics.
	bool start_with_statistics()
	{
		source_profiler_enable(true);
		run_frame({{source, 1000, {}}});
		run_frame({{source, 1000, {}}});
		source_profiler_result filled;
		return source_profiler_fill_result(source, &filled);
	}

	vuk_source *source = nullptr;
};

TEST_F(source_profiler_test, ReportsNothingWhileOff)
{
	run_frame({{source, 1000, {}}});
	run_frame({{source, 1000, {}}});
	EXPECT_EQ(source_profiler_get_result(source), nullptr);
	source_profiler_result untouched;
	// A recognisable pattern in every byte, padding included, shows that a refused call writes
	// nothing at all into the caller's struct.
	std::memset(&untouched, 0xab, sizeof(untouched));
	EXPECT_FALSE(source_profiler_fill_result(source, &untouched));
	for (size_t i = 0; i < sizeof(untouched); i++)
		ASSERT_EQ(reinterpret_cast<const uint8_t *>(&untouched)[i], 0xab) << "byte " << i;
}

TEST_F(source_profiler_test, StartsOnTheNextFrameAndAnswersOnceASourceIsCollected)
{
	source_profiler_enable(true);
	source_profiler_result filled;
	EXPECT_FALSE(source_profiler_fill_result(source, &filled));
	run_frame({{source, 1000, {}}});
	// The first frame's slot is collected one frame later.
	EXPECT_FALSE(source_profiler_fill_result(source, &filled));
	// A null result pointer is refused with false as well.
	EXPECT_FALSE(source_profiler_fill_result(source, nullptr));
	run_frame({{source, 1000, {}}});
	// Unlike source_profiler_fill_result this returns an allocated result, which the caller frees
	// with bfree.
	source_profiler_result *fresh = source_profiler_get_result(source);
	ASSERT_NE(fresh, nullptr);
	EXPECT_EQ(fresh->tick_mean_ns, 1000) << "tick mean";
	bfree(fresh);
}

TEST_F(source_profiler_test, OverwritesTheOldestSampleAfterFiveSecondsOfFrames)
{
	struct rate_case {
		uint32_t fps_num, fps_den;
		int window;
	};
	// The window is five seconds of frames: 30 * 5 = 150, 60 * 5 = 300, 24 * 5 = 120. For
	// 30000/1001 the product is about 149.85, and the expected window is the whole number 150.
	const rate_case cases[] = {{30, 1, 150}, {60, 1, 300}, {30000, 1001, 150}, {24, 1, 120}};
	source_profiler_enable(true);
	for (const rate_case &c : cases) {
		vuk_video_info ovi = video_info();
		ovi.fps_num = c.fps_num;
		ovi.fps_den = c.fps_den;
		// A reset empties the statistics but leaves the profiler on, so each rate starts with an
		// empty window without enabling it again.
		ASSERT_EQ(reset(ovi), 0);
		vuk_mark_graphics_thread();
		// The long first tick is the first sample collected; short ones fill the rest of the window.
		run_frame({{source, 3 * second_ns, {}}});
		// With the long frame, window + 1 frames have run and the last is not collected yet, so
		// exactly window samples exist: the long one and window - 1 short ones.
		for (int i = 0; i < c.window; i++)
			run_frame({{source, 1000, {}}});
		const source_profiler_result full = result(source);
		EXPECT_EQ(full.tick_max_ns, 3 * second_ns) << c.fps_num << "/" << c.fps_den;
		// At 30 fps this is (3000000000 + 1000 * 149) / 150 = 20000993, with the fraction dropped.
		EXPECT_EQ(full.tick_mean_ns, (3 * second_ns + 1000u * (c.window - 1)) / c.window)
			<< c.fps_num << "/" << c.fps_den;
		// Collects one sample more than the window holds. The 3 s tick is the oldest, so it is
		// overwritten and the maximum falls to 1000 ns.
		run_frame({{source, 1000, {}}});
		EXPECT_EQ(result(source).tick_max_ns, 1000u)
			<< c.fps_num << "/" << c.fps_den << ": the next sample replaced the first";
	}
}

TEST_F(source_profiler_test, TakesTheFirstRenderAndTheSumOfAllRendersOfAFrame)
{
	source_profiler_enable(true);
	run_frame({{source, 1000, {second_ns, 2 * second_ns}}});
	// Collects the frame before it. With that single sample, the first render gives a mean and a
	// maximum of 1 s, and both renders together give 1 + 2 = 3 s.
	run_frame({{source, 1000, {}}});
	const source_profiler_result filled = result(source);
	EXPECT_EQ(filled.render_mean_ns, second_ns) << "first render";
	EXPECT_EQ(filled.render_max_ns, second_ns) << "first render maximum";
	EXPECT_EQ(filled.render_total_mean_ns, 3 * second_ns) << "both renders";
	EXPECT_EQ(filled.render_gpu_mean_ns, 0u);
}

TEST_F(source_profiler_test, RecollectsAMissedTickWithoutRenders)
{
	source_profiler_enable(true);
	run_frame({{source, second_ns, {}}});
	run_frame({{source, 1000, {second_ns}}});
	// The source neither ticks nor renders here, yet the collection still adds a sample for it.
	// Had that sample been the second frame's tick, the mean would be (1000000000 + 1000) / 2 =
	// 500000500 ns and the render maximum 1 s.
	run_frame({});
	const source_profiler_result filled = result(source);
	// Both samples are the first frame's tick; the second frame's render waits for its next tick.
	EXPECT_EQ(filled.tick_mean_ns, second_ns) << "tick mean";
	EXPECT_EQ(filled.tick_mean_ns, filled.tick_max_ns);
	EXPECT_EQ(filled.render_max_ns, 0u);
}

TEST_F(source_profiler_test, ReportsGpuTimesOnlyWhileGpuTimingRuns)
{
	source_profiler_enable(true);
	// The CPU duration is 0 throughout this test. GPU times come from the back-end's timers and
	// not from the test clock, so they do not depend on it.
	run_frame({{source, 1000, {0}}});
	run_frame({{source, 1000, {0}}});
	source_profiler_gpu_enable(true);
	// Counting starts here, so the numbers below cover only what was created once GPU timing was
	// on.
	rec().calls.clear();
	run_frame({{source, 1000, {0}}});
	EXPECT_EQ(rec().count("device_timer_range_create"), 1u);
	EXPECT_EQ(rec().count("device_timer_create"), 1u);
	EXPECT_EQ(result(source).render_gpu_max_ns, 0u) << "no range of the previous frame yet";
	// Two renders in one frame take two timers, and the frame gets a range of its own, the second.
	// This frame also collects the first timed frame, whose single render took 1234 ns.
	run_frame({{source, 1000, {0, 0}}});
	EXPECT_EQ(rec().count("device_timer_range_create"), 2u);
	// The recording back-end's timers report 1234 ticks at 1 GHz.
	EXPECT_EQ(result(source).render_gpu_max_ns, 1234u);
	run_frame({{source, 1000, {}}});
	source_profiler_result filled = result(source);
	EXPECT_EQ(filled.render_gpu_max_ns, 1234u);
	// Two frames before GPU timing pushed zeros; then one and two timed renders.
	EXPECT_EQ(filled.render_gpu_mean_ns, (0 + 0 + 1234 + 1234) / 4u);
	EXPECT_EQ(filled.render_gpu_total_mean_ns, (0 + 0 + 1234 + 2468) / 4u);

	source_profiler_gpu_enable(false);
	source_profiler_enable(true);
	run_frame({{source, 1000, {}}});
	// Both ranges are destroyed by the next frame, and from then on the GPU fields read zero
	// although timed samples had been collected before.
	EXPECT_EQ(rec().count("gs_timer_range_destroy"), 2u);
	filled = result(source);
	EXPECT_EQ(filled.render_gpu_max_ns, 0u);
	EXPECT_EQ(filled.render_gpu_mean_ns, 0u);
	EXPECT_EQ(filled.render_gpu_total_mean_ns, 0u);
	// Holds over the whole GPU phase: each timer made for a render has been given back.
	EXPECT_EQ(rec().count("device_timer_create"), rec().count("gs_timer_destroy"));
}

TEST_F(source_profiler_test, DiscardsTheGpuSamplesOfADisjointTimerRange)
{
	source_profiler_enable(true);
	source_profiler_gpu_enable(true);
	// At 1 GHz a tick is a nanosecond, so a timer that is accepted reads as 5000 ns.
	rec().timer_ticks = 5000;
	run_frame({{source, 1000, {0}}});
	// Set before the second frame because that is the frame which reads the first one's range. Its
	// sample is dropped and the maximum stays 0; the third frame then reads the second's range and
	// gives 5000.
	rec().timer_disjoint = true;
	run_frame({{source, 1000, {0}}});
	EXPECT_TRUE(logged(LOG_WARNING, "GPU Timers were disjoint, discarding samples."));
	EXPECT_EQ(result(source).render_gpu_max_ns, 0u);
	rec().timer_disjoint = false;
	run_frame({{source, 1000, {0}}});
	EXPECT_EQ(result(source).render_gpu_max_ns, 5000u);
}

TEST_F(source_profiler_test, MeasuresTheRatesOfArrivingAndRenderedAsynchronousFrames)
{
	vuk_source *async = vuk_source_create("profiled_async", "Async", nullptr, nullptr);
	source_profiler_enable(true);
	// 1000000000 / 33333333 is a shade above 30, so the rates below are compared with a small
	// tolerance and the intervals exactly.
	const uint64_t interval = 33333333;
	for (uint64_t frame = 1; frame <= 10; frame++) {
		// Both sources have to tick, since a source gets statistics only from collected ticks.
		run_frame({{async, 1000, {}}, {source, 1000, {}}});
		// Both ticks took 1000 ns of the interval.
		now_ns += interval - 2000;
		// The rendered frame brings its own timestamp, while the arriving one is timed by the
		// profiler's clock. Both advance by exactly interval each round, so the two sets of
		// figures must agree.
		source_profiler_record_async_rendered(async, frame * interval);
		source_profiler_record_async_frame(async);
		// Also recorded for the source that is not asynchronous, to show that its rates and
		// intervals stay zero all the same.
		source_profiler_record_async_frame(source);
	}
	const source_profiler_result filled = result(async);
	EXPECT_NEAR(filled.async_rendered_fps, 30.0, 1e-5);
	EXPECT_EQ(filled.async_rendered_min_interval_ns, interval);
	EXPECT_EQ(filled.async_rendered_max_interval_ns, interval);
	EXPECT_NEAR(filled.async_input_fps, 30.0, 1e-5);
	EXPECT_EQ(filled.async_input_min_interval_ns, interval);
	EXPECT_EQ(filled.async_input_max_interval_ns, interval);

	const source_profiler_result plain = result(source);
	EXPECT_EQ(plain.async_input_fps, 0.0);
	EXPECT_EQ(plain.async_rendered_fps, 0.0);
	EXPECT_EQ(plain.async_input_min_interval_ns, 0u);
	EXPECT_EQ(plain.async_input_max_interval_ns, 0u);
	EXPECT_EQ(plain.async_rendered_min_interval_ns, 0u);
	EXPECT_EQ(plain.async_rendered_max_interval_ns, 0u);
	vuk_source_release(async);
}

TEST_F(source_profiler_test, ForgetsADestroyedSource)
{
	ASSERT_TRUE(start_with_statistics());
	source_profiler_result filled;
	// Only the address is kept, to ask the profiler with after the source has been let go.
	const vuk_source *gone = source;
	vuk_source_release(source);
	source = nullptr;
	EXPECT_FALSE(source_profiler_fill_result(gone, &filled));
}

TEST_F(source_profiler_test, AVideoResetEmptiesTheStatistics)
{
	ASSERT_TRUE(start_with_statistics());
	source_profiler_result filled;
	vuk_video_info ovi = video_info();
	ovi.fps_num = 60;
	ASSERT_EQ(reset(ovi), 0);
	vuk_mark_graphics_thread();
	EXPECT_FALSE(source_profiler_fill_result(source, &filled));
}

TEST_F(source_profiler_test, FreesItsGpuTimersBeforeTheDeviceGoes)
{
	// GPU timing is switched on without source_profiler_enable, and that alone is enough for
	// frames to create timers and ranges.
	source_profiler_gpu_enable(true);
	run_frame({{source, 1000, {0}}});
	run_frame({{source, 1000, {0, 0}}});
	vuk_source_release(source);
	source = nullptr;
	// Shut down inside the test so that the recorded calls can be checked afterwards. One render
	// and then two make three timers, and the two frames have a range each; all of them must be
	// destroyed by now.
	vuk_shutdown();
	EXPECT_EQ(rec().count("device_timer_create"), 3u);
	EXPECT_EQ(rec().count("gs_timer_destroy"), 3u);
	EXPECT_EQ(rec().count("device_timer_range_create"), 2u);
	EXPECT_EQ(rec().count("gs_timer_range_destroy"), 2u);
}

TEST_F(source_profiler_test, SwitchingOffDiscardsEverySampleAtTheNextCollection)
{
	ASSERT_TRUE(start_with_statistics());
	source_profiler_enable(false);
	source_profiler_result filled;
	EXPECT_TRUE(source_profiler_fill_result(source, &filled)) << "still on until the next collection";
	run_frame({{source, 1000, {}}});
	EXPECT_FALSE(source_profiler_fill_result(source, &filled));
	source_profiler_enable(true);
	// A single frame after switching on again collects nothing new, so an answer here could only
	// come from samples kept from before.
	run_frame({{source, 1000, {}}});
	EXPECT_FALSE(source_profiler_fill_result(source, &filled)) << "earlier samples are gone";
}

TEST_F(source_profiler_test, IsFedByTheGraphicsThreadsFrame)
{
	// The real clock: a frozen one would make every tick last 0 ns, which is never collected.
	source_profiler_set_clock(nullptr);
	// Puts the source on an output channel, so the thread's own frame ticks it without any help
	// from run_frame.
	vuk_set_output_source(0, source);
	source_profiler_enable(true);
	graphics_loop_context loop;
	loop.interval = vuk->video.state.frame_interval;
	vuk->video.state.video_time = os_gettime_ns();
	// Two frames, for the same reason as in run_frame's tests: the second one collects the first.
	graphics_loop_frame(loop);
	graphics_loop_frame(loop);
	source_profiler_result filled;
	EXPECT_TRUE(source_profiler_fill_result(source, &filled));
	vuk_set_output_source(0, nullptr);
}

} // namespace
