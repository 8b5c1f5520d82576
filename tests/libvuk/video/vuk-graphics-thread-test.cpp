// The graphics thread's frame: views rendered once per frame, the first download one frame after
// activation, mixes drawn only while received, a transition ending on time with nothing drawing
// it, unchanged displays not drawn again, removed views' mixes freed on the thread, callback order,
// the pacing step, and a stalled frame delivered twice to a raw consumer; and the destroy barrier
// following the road of a destroy, from the graphics thread to the audio thread to the destruction
// queue.
#include "libvuk/vuk-video-test-support.hpp"
#include "support/signal-recorder.hpp"
#include "support/transition-types.hpp"
#include "support/wait-until.hpp"

#include "libvuk/util/platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

std::atomic<int> renders{0};

vuk_source_info counting_source_type()
{
	vuk_source_info info = test_input_type("counting_video", VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW);
	info.video_render = [](void *, gs_effect *) { renders++; };
	return info;
}

// "still_video": declared still, so that a mix or a display showing it keeps its picture.
std::atomic<int> still_video_renders{0};

vuk_source_info still_source_type()
{
	vuk_source_info info =
		test_input_type("still_video", VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_STILL_PICTURE);
	info.video_render = [](void *, gs_effect *) { still_video_renders++; };
	return info;
}

// A display's draw callback: the source itself when one is set, else the main mix's picture.
struct shown_display {
	int draws = 0;
	vuk_source *source = nullptr;
};

void draw_shown(void *param, uint32_t, uint32_t)
{
	auto *shown = static_cast<shown_display *>(param);
	shown->draws++;
	if (shown->source)
		vuk_source_video_render(shown->source);
	else
		vuk_render_main_texture();
}

class graphics_thread_test : public video_test {
      protected:
	void SetUp() override
	{
		video_test::SetUp();
		renders = 0;
		still_video_renders = 0;
		vuk_source_info info = counting_source_type();
		vuk_register_source(&info);
		vuk_source_info still = still_source_type();
		vuk_register_source(&still);
	}

	// The test's thread plays the graphics thread for a few frames.
	void run_frames(int frames)
	{
		vuk_mark_graphics_thread();
		vuk_video_state &state = vuk->video.state;
		if (!state.video_time)
			state.video_time = os_gettime_ns();
		loop.interval = state.frame_interval;
		for (int i = 0; i < frames; i++)
			graphics_loop_frame(loop);
	}

	graphics_loop_context loop;
};

TEST_F(graphics_thread_test, RendersAViewOnceForTwoMixesOfIt)
{
	ASSERT_EQ(reset(video_info()), 0);
	vuk_source *source = vuk_source_create("counting_video", "Counted", nullptr, nullptr);
	vuk_view *view = vuk_view_create();
	vuk_view_set_source(view, 0, source);
	vuk_video_info small = video_info();
	small.output_width = 640;
	small.output_height = 360;
	ASSERT_NE(vuk_view_add(view), nullptr);
	ASSERT_NE(vuk_view_add2(view, &small), nullptr);

	run_frames(1);
	EXPECT_EQ(renders.load(), 1);

	vuk_view_remove(view);
	run_frames(1);
	vuk_view_destroy(view);
	vuk_source_release(source);
}

TEST_F(graphics_thread_test, DownloadsNothingOnTheFirstFrameAfterActivation)
{
	ASSERT_EQ(reset(video_info()), 0);
	auto consumer = [](void *, video_data *) {};
	ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, consumer, nullptr));
	rec().calls.clear();
	run_frames(1);
	EXPECT_EQ(rec().count("gs_stagesurface_map"), 0u);
	EXPECT_EQ(rec().count("device_stage_texture"), 0u);
	run_frames(1);
	EXPECT_EQ(rec().count("device_stage_texture"), 2u);
	EXPECT_EQ(rec().count("gs_stagesurface_map"), 2u);
	EXPECT_TRUE(vuk_remove_raw_video_callback(consumer, nullptr));
}

// The planes of a frame are staged when the next frame starts, before its draws: a renderer that
// shades on the CPU has drawn them by then, and staging does not wait for the new frame's draws.
TEST_F(graphics_thread_test, StagesAFramesPlanesBeforeTheNextFramesDraws)
{
	ASSERT_EQ(reset(video_info()), 0);
	auto consumer = [](void *, video_data *) {};
	ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, consumer, nullptr));
	run_frames(1);
	rec().calls.clear();
	run_frames(1);
	const auto &calls = rec().calls;
	auto first = [&calls](const char *name) {
		return std::find_if(calls.begin(), calls.end(), [name](const auto &call) { return call.name == name; });
	};
	const auto first_stage = first("device_stage_texture");
	const auto first_draw = first("device_draw");
	ASSERT_NE(first_stage, calls.end());
	ASSERT_NE(first_draw, calls.end());
	EXPECT_LT(first_stage - calls.begin(), first_draw - calls.begin());
	EXPECT_TRUE(vuk_remove_raw_video_callback(consumer, nullptr));
}

TEST_F(graphics_thread_test, HandsTheRawConsumerEachFramesOwnPicture)
{
	ASSERT_EQ(reset(video_info()), 0);
	rec().stage_pattern = true;
	struct pictures {
		std::mutex mutex;
		std::vector<uint8_t> first_bytes;
	} seen;
	auto consumer = [](void *param, video_data *frame) {
		pictures *got = static_cast<pictures *>(param);
		std::lock_guard lock(got->mutex);
		got->first_bytes.push_back(frame->data[0][0]);
	};
	ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, consumer, &seen));
	run_frames(4);
	// The video output repeats its last picture when a new one is late, so a slow machine may hand
	// the same picture twice in a row; a stale plane would bring back one already replaced.
	auto distinct_pictures = [&] {
		std::vector<uint8_t> order;
		for (uint8_t byte : seen.first_bytes)
			if (order.empty() || order.back() != byte)
				order.push_back(byte);
		return order;
	};
	ASSERT_TRUE(vuk_test::wait_until([&] {
		std::lock_guard lock(seen.mutex);
		return distinct_pictures().size() >= 3;
	}));
	ASSERT_TRUE(vuk_remove_raw_video_callback(consumer, &seen));
	std::lock_guard lock(seen.mutex);
	const std::vector<uint8_t> order = distinct_pictures();
	for (size_t i = 1; i < order.size(); i++)
		for (size_t j = 0; j < i; j++)
			EXPECT_NE(order[i], order[j]) << "picture " << i << " came back after picture " << j;
}

TEST_F(graphics_thread_test, DrawsTheMainMixOnlyWhileSomethingReceivesIt)
{
	ASSERT_EQ(reset(video_info()), 0);
	vuk_source *source = vuk_source_create("counting_video", "Counted", nullptr, nullptr);
	vuk_set_output_source(0, source);
	run_frames(1);
	const int idle_start = renders.load();
	run_frames(3);
	EXPECT_EQ(renders.load(), idle_start) << "no output, tap or view receives the mix";

	auto consumer = [](void *, video_data *) {};
	ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, consumer, nullptr));
	run_frames(3);
	EXPECT_EQ(renders.load(), idle_start + 3) << "a raw tap receives every frame";
	ASSERT_TRUE(vuk_remove_raw_video_callback(consumer, nullptr));
	run_frames(1);
	const int tap_gone = renders.load();
	run_frames(2);
	EXPECT_EQ(renders.load(), tap_gone);

	vuk_add_main_rendered_callback([](void *) {}, nullptr);
	run_frames(2);
	EXPECT_EQ(renders.load(), tap_gone + 2) << "a rendered callback receives the main mix";
	vuk_set_output_source(0, nullptr);
	vuk_source_release(source);
}

TEST_F(graphics_thread_test, AViewShowingTheMainTextureGetsAPictureOfThisFrame)
{
	ASSERT_EQ(reset(video_info()), 0);
	vuk_source *source = vuk_source_create("counting_video", "Counted", nullptr, nullptr);
	vuk_set_output_source(0, source);
	run_frames(3);
	const int idle = renders.load();
	auto show = [] {
		vuk_enter_graphics();
		vuk_render_main_texture();
		vuk_leave_graphics();
	};
	// Shown after frames that drew nothing: drawn there and then, not left stale.
	show();
	EXPECT_EQ(renders.load(), idle + 1);
	EXPECT_NE(vuk_get_main_texture(), nullptr);
	// Shown once a frame, as a display shows it: drawn by each frame, once.
	for (int i = 0; i < 3; i++) {
		run_frames(1);
		show();
	}
	EXPECT_EQ(renders.load(), idle + 4);
	run_frames(1);
	const int unseen = renders.load();
	run_frames(2);
	EXPECT_EQ(renders.load(), unseen) << "no longer shown";
	vuk_set_output_source(0, nullptr);
	vuk_source_release(source);
}

// A run's end is the frame's, drawn or not: a transition on air whose canvas nothing receives
// still ends its picture on time, and its destination is what the mix shows from then on.
TEST_F(graphics_thread_test, ATransitionEndsOnTimeThoughNothingReceivesItsCanvas)
{
	ASSERT_EQ(reset(video_info()), 0);
	vuk_source_info fade = vuk_test::noted_transition_type("unseen_fade");
	fade.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_COMPOSITE;
	fade.video_render = [](void *data, gs_effect *) {
		vuk_transition_video_render_direct(static_cast<vuk_source *>(data), VUK_TRANSITION_SOURCE_B);
	};
	vuk_register_source(&fade);
	vuk_source *a = vuk_source_create("counting_video", "A", nullptr, nullptr);
	vuk_source *b = vuk_source_create("counting_video", "B", nullptr, nullptr);
	vuk_source *transition = vuk_source_create_private("unseen_fade", "Fade", nullptr);
	vuk_transition_set(transition, a);
	vuk_set_output_source(0, transition);
	vuk_test::signal_recorder recorder;
	recorder.listen(vuk_source_get_signal_handler(transition), "fade", {"transition_video_stop"});
	run_frames(1);
	const int unseen = renders.load();

	ASSERT_TRUE(vuk_transition_start(transition, VUK_TRANSITION_MODE_AUTO, 100, b));
	ASSERT_TRUE(vuk_test::wait_until([&] {
		run_frames(1);
		return !recorder.names().empty();
	}));
	EXPECT_EQ(renders.load(), unseen) << "nothing drew the mix meanwhile";
	vuk_source *shown = vuk_transition_get_active_source(transition);
	EXPECT_EQ(shown, b);
	vuk_source_release(shown);

	vuk_set_output_source(0, nullptr);
	vuk_source_release(transition);
	vuk_source_release(b);
	vuk_source_release(a);
}

// A display keeps the mix it shows received while it is not drawn, so that a new picture still
// reaches it; one that draws a source itself compares the source's picture.
TEST_F(graphics_thread_test, DrawsAnUnchangedDisplayOnceUntilItsPictureChangesOrItIsAsked)
{
	ASSERT_EQ(reset(video_info()), 0);
	vuk_source *still = vuk_source_create("still_video", "Still", nullptr, nullptr);
	vuk_set_output_source(0, still);
	for (const bool draws_source : {false, true}) {
		SCOPED_TRACE(draws_source ? "draws the source itself" : "shows the main mix");
		shown_display shown;
		shown.source = draws_source ? still : nullptr;
		vuk_display *display = create_display();
		vuk_display_add_draw_callback(display, draw_shown, &shown);
		run_frames(3);
		EXPECT_EQ(shown.draws, 1) << "an unchanged display is not drawn again";

		const int renders_before = still_video_renders.load();
		vuk_source_picture_changed(still);
		run_frames(1);
		EXPECT_EQ(shown.draws, 2) << "a new picture";
		EXPECT_EQ(still_video_renders.load() - renders_before, 1) << "drawn once, by the mix or by the display";
		run_frames(2);
		EXPECT_EQ(shown.draws, 2);

		vuk_display_redraw(display);
		run_frames(2);
		EXPECT_EQ(shown.draws, 3) << "asked";
		EXPECT_EQ(still_video_renders.load() - renders_before, draws_source ? 2 : 1)
			<< "the mix keeps its picture";
		vuk_display_destroy(display);
	}
	vuk_set_output_source(0, nullptr);
	vuk_source_release(still);
}

TEST_F(graphics_thread_test, FreesARemovedViewsMixOnTheGraphicsThread)
{
	ASSERT_EQ(reset(video_info()), 0);
	vuk_view *view = vuk_view_create();
	ASSERT_NE(vuk_view_add(view), nullptr);
	vuk_view_remove(view);
	EXPECT_EQ(mixes().size(), 2u);
	run_frames(1);
	ASSERT_EQ(mixes().size(), 1u);
	EXPECT_EQ(mixes()[0], vuk_main_mix());
	vuk_view_destroy(view);
}

TEST_F(graphics_thread_test, TicksBeforeRenderingAndCallsRenderedAfter)
{
	ASSERT_EQ(reset(video_info()), 0);
	std::vector<std::string> order;
	vuk_add_tick_callback(
		[](void *param, float) { static_cast<std::vector<std::string> *>(param)->push_back("tick"); }, &order);
	vuk_add_main_render_callback(
		[](void *param, uint32_t cx, uint32_t cy) {
			static_cast<std::vector<std::string> *>(param)->push_back("render " + std::to_string(cx) + "x" +
										  std::to_string(cy));
		},
		&order);
	vuk_add_main_rendered_callback(
		[](void *param) { static_cast<std::vector<std::string> *>(param)->push_back("rendered"); }, &order);
	run_frames(1);
	EXPECT_EQ(order, (std::vector<std::string>{"tick", "render 1920x1080", "rendered"}));
}

TEST(frame_pacing, StepsByWholeIntervals)
{
	struct pacing_case {
		uint64_t old_time, now, interval;
		bool slept;
		uint64_t next;
		int count;
	};
	const pacing_case cases[] = {
		{1000, 1000, 100, true, 1100, 1},
		{1000, 1100, 100, false, 1100, 1},
		{1000, 1150, 100, false, 1100, 1},
		{1000, 1250, 100, false, 1200, 2},
		{1000, 1300, 100, false, 1300, 3},
		{1000, 900, 100, false, 1100, 1},
		{0, 33333333 * 5 + 1, 33333333, false, 33333333 * 5, 5},
	};
	for (const pacing_case &c : cases) {
		const frame_pacing_step step = frame_pacing_next(c.old_time, c.now, c.interval, c.slept);
		EXPECT_EQ(step.video_time, c.next) << c.old_time << " " << c.now << " " << c.slept;
		EXPECT_EQ(step.count, c.count) << c.old_time << " " << c.now << " " << c.slept;
	}
}

class paced_thread_test : public video_test {
      protected:
	paced_thread_test() { with_thread = true; }
};

struct stall_run {
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<uint64_t> timestamps;
	int ticks = 0;
	uint64_t interval = 0;
};

TEST_F(paced_thread_test, AStalledFrameReachesARawConsumerTwice)
{
	vuk_video_info ovi = video_info(VIDEO_FORMAT_BGRA);
	ovi.fps_num = 5;
	stall_run run;
	run.interval = 200000000;
	vuk_add_tick_callback(
		[](void *param, float) {
			stall_run *stall = static_cast<stall_run *>(param);
			// Once, the frame takes two and a half intervals.
			if (++stall->ticks == 4)
				os_sleepto_ns(os_gettime_ns() + stall->interval * 5 / 2);
		},
		&run);
	ASSERT_EQ(reset(ovi), 0);
	auto consumer = [](void *param, video_data *frame) {
		stall_run *stall = static_cast<stall_run *>(param);
		std::lock_guard lock(stall->mutex);
		stall->timestamps.push_back(frame->timestamp);
		stall->changed.notify_all();
	};
	ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, consumer, &run));
	{
		std::unique_lock lock(run.mutex);
		ASSERT_TRUE(run.changed.wait_for(lock, vuk_test::wait_deadline,
						 [&] { return run.timestamps.size() >= 8; }));
	}
	ASSERT_TRUE(vuk_remove_raw_video_callback(consumer, &run));
	EXPECT_GE(vuk_get_lagged_frames(), 1u);
	std::lock_guard lock(run.mutex);
	// Every interval counts, the lagged ones too, and each reached the consumer.
	EXPECT_GE(vuk_get_total_frames(), run.timestamps.size());
	for (size_t i = 1; i < run.timestamps.size(); i++)
		EXPECT_EQ(run.timestamps[i] - run.timestamps[i - 1], run.interval) << "frame " << i;
}

struct destroy_road {
	std::mutex mutex;
	std::vector<std::string> steps;

	void step(const char *name)
	{
		std::lock_guard lock(mutex);
		steps.push_back(name);
	}
};

TEST_F(paced_thread_test, TheDestroyBarrierWaitsForGraphicsThenAudioThenTheDestroyQueue)
{
	ASSERT_EQ(reset(video_info()), 0);
	const vuk_audio_info2 audio = {48000, SPEAKERS_STEREO, 0, false};
	ASSERT_TRUE(vuk_reset_audio2(&audio));

	// Each step queues the next one only when it runs, as a destroy's teardown does.
	destroy_road road;
	vuk_queue_task(
		VUK_TASK_GRAPHICS,
		[](void *param) {
			static_cast<destroy_road *>(param)->step("graphics");
			vuk_queue_task(
				VUK_TASK_AUDIO,
				[](void *param) {
					static_cast<destroy_road *>(param)->step("audio");
					vuk_queue_task(
						VUK_TASK_DESTROY,
						[](void *param) {
							static_cast<destroy_road *>(param)->step("destroy");
						},
						param, false);
				},
				param, false);
		},
		&road, false);
	// Its answer only says whether the destroy queue ran something while it waited.
	vuk_wait_for_destroy_queue();
	std::lock_guard lock(road.mutex);
	EXPECT_EQ(road.steps, (std::vector<std::string>{"graphics", "audio", "destroy"}));
}

} // namespace
