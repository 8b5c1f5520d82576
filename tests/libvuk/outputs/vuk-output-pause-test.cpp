// Pausing outputs: the frame boundary, the window of every encoder of an encoded output, the raw
// output's own window and offset, and the requests that are refused.
#include "libvuk/vuk-output-test-support.hpp"

namespace {

// Checks the boundary arithmetic on plain numbers first, then pauses outputs that running() has
// started with a fake type. An encoded output keeps its pause window in its encoders, a raw one in
// its own pause field. Either way a window stays set after the unpause until a frame reaches its
// end, and a new pause is refused until then. Signal handlers count the pauses and unpauses of all
// outputs in a test together.
constexpr uint64_t interval_30fps = 33333333;

TEST(PauseBoundary, LiesOnTheGridOfTheLastFrameOneToTwoIntervalsAhead)
{
	// The result is the last frame's time plus the whole intervals gone by plus two more. At
	// 1010000000 none has passed, giving 1000000000 + 2 * 33333333. At 1033333333 exactly one has
	// passed, giving three intervals and 1099999999.
	const struct {
		uint64_t last, now, interval, boundary;
	} cases[] = {
		{1000000000, 1010000000, interval_30fps, 1066666666},
		{1000000000, 1000000000, interval_30fps, 1066666666},
		{1000000000, 1033333333, interval_30fps, 1099999999},
		{0, 5, 10, 20},
	};
	for (const auto &c : cases)
		EXPECT_EQ(pause_boundary(c.last, c.now, c.interval), c.boundary) << c.now;
}

class pause_test : public output_test {
      protected:
	void SetUp() override
	{
		output_test::SetUp();
		// The boundary is computed from this interval, and without it a pause is refused.
		vuk->video.state.frame_interval = interval_30fps;
		video = video_encoder();
		audio = audio_encoder();
	}

	// The flags pick the media: encoders for an encoded output, the pipe and sound for a raw one.
	// Clearing with_video gives an encoded output with audio alone.
	vuk_output *running(uint32_t flags, bool with_video = true)
	{
		vuk_test::fake_output_type &type = output_type(flags);
		type.begin_capture = vuk_test::fake_output_type::begin_in_start;
		vuk_output *output = make_output(type);
		if (flags & VUK_OUTPUT_ENCODED) {
			if (with_video)
				vuk_output_set_video_encoder(output, video);
			if (flags & VUK_OUTPUT_AUDIO)
				vuk_output_set_audio_encoder(output, audio, 0);
		} else {
			vuk_output_set_media(output, pipe, sound);
		}
		signal_handler *handler = vuk_output_get_signal_handler(output);
		signal_handler_connect(handler, "pause", count_signal, &pauses);
		signal_handler_connect(handler, "unpause", count_signal, &unpauses);
		// Not an ASSERT, as those can only be used in functions that return void.
		EXPECT_TRUE(vuk_output_start(output));
		return output;
	}

	static void count_signal(void *param, calldata *) { ++*static_cast<int *>(param); }

	vuk_encoder *video = nullptr;
	vuk_encoder *audio = nullptr;
	int pauses = 0;
	int unpauses = 0;
};

TEST_F(pause_test, PausesEveryEncoderOfAnEncodedOutputOnOneBoundary)
{
	vuk_output *output = running(VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_CAN_PAUSE);
	ASSERT_TRUE(vuk_output_pause(output, true));
	// Pausing again while paused succeeds but changes nothing, so the signal count stays at 1.
	EXPECT_TRUE(vuk_output_pause(output, true));
	EXPECT_EQ(pauses, 1);
	EXPECT_TRUE(vuk_output_paused(output));
	EXPECT_TRUE(vuk_encoder_paused(video));
	EXPECT_TRUE(vuk_encoder_paused(audio));
	EXPECT_NE(video->pause.pause_start, 0u);
	// Both encoders must stop at the same time, or audio and video would drift apart after the
	// pause.
	EXPECT_EQ(video->pause.pause_start, audio->pause.pause_start);
	EXPECT_TRUE(logged(LOG_INFO, "output out paused"));

	ASSERT_TRUE(vuk_output_pause(output, false));
	EXPECT_EQ(unpauses, 1);
	EXPECT_TRUE(logged(LOG_INFO, "output out unpaused"));
	EXPECT_FALSE(vuk_encoder_paused(audio));
	// Later timestamps move back by the length of the window, equally for both encoders.
	EXPECT_EQ(video->pause.ts_offset, video->pause.pause_end - video->pause.pause_start);
	EXPECT_EQ(audio->pause.ts_offset, video->pause.ts_offset);
	// The end frame has not come yet: the window is still set.
	EXPECT_FALSE(vuk_output_pause(output, true));
	EXPECT_EQ(pauses, 1);
	EXPECT_FALSE(vuk_output_paused(output));
	// The output's own offset stays 0 here, because the encoders already carry it.
	EXPECT_EQ(vuk_output_get_pause_offset(output), 0u);
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
}

TEST_F(pause_test, KeepsARawOutputsWindowAndOffsetAndUnpausesOnStop)
{
	vuk_output *output = running(VUK_OUTPUT_VIDEO | VUK_OUTPUT_CAN_PAUSE);
	ASSERT_TRUE(vuk_output_pause(output, true));
	const uint64_t start = output->pause.pause_start;
	// The boundary is the last frame's time plus whole intervals, so this holds only while that
	// time is itself a multiple of the interval, such as 0.
	EXPECT_EQ(start % interval_30fps, 0u);
	ASSERT_TRUE(vuk_output_pause(output, false));
	const uint64_t first = output->pause.pause_end - start;
	// The offset grows at the unpause request, before the end frame arrives.
	EXPECT_EQ(vuk_output_get_pause_offset(output), first);
	EXPECT_FALSE(vuk_output_pause(output, true));
	// The end frame clears the window, and a second window adds to the offset.
	video_data end_frame = {};
	// A frame exactly at pause_end is enough to close the window.
	end_frame.timestamp = output->pause.pause_end;
	on_raw_video_frame(output, &end_frame);
	EXPECT_EQ(output->pause.pause_start, 0u);
	ASSERT_TRUE(vuk_output_pause(output, true));
	const uint64_t second_start = output->pause.pause_start;
	ASSERT_TRUE(vuk_output_pause(output, false));
	EXPECT_EQ(vuk_output_get_pause_offset(output), first + output->pause.pause_end - second_start);
	end_frame.timestamp = output->pause.pause_end;
	on_raw_video_frame(output, &end_frame);
	ASSERT_TRUE(vuk_output_pause(output, true));
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
	// Two unpauses were requested, and the third comes from stopping while paused.
	EXPECT_EQ(unpauses, 3);
	EXPECT_FALSE(vuk_output_paused(output));
}

TEST_F(pause_test, RefusesOutputsThatCannotPauseNow)
{
	// Has every flag it needs and is refused only because it was never started.
	vuk_output *idle = make_output(output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_CAN_PAUSE));
	EXPECT_FALSE(vuk_output_pause(idle, true));
	vuk_output *unable = running(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED);
	EXPECT_FALSE(vuk_output_pause(unable, true));
	// Can pause by its flags but has no video encoder to take the boundary from, so its audio
	// encoder must stay untouched too.
	vuk_output *audio_only = running(VUK_OUTPUT_AUDIO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_CAN_PAUSE, false);
	EXPECT_FALSE(vuk_output_pause(audio_only, true));
	EXPECT_FALSE(vuk_encoder_paused(audio));
	// Without video there is no frame grid.
	vuk_output *able = running(VUK_OUTPUT_VIDEO | VUK_OUTPUT_CAN_PAUSE);
	// Cleared only now, so that the outputs start normally and just the pause request meets the
	// zero.
	vuk->video.state.frame_interval = 0;
	EXPECT_FALSE(vuk_output_pause(able, true));
	EXPECT_EQ(pauses, 0);
	EXPECT_FALSE(vuk_output_pause(nullptr, true));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_output_pause: Null 'output' parameter"));
	for (vuk_output *output : {unable, audio_only, able}) {
		vuk_output_stop(output);
		ASSERT_TRUE(stopped(output));
	}
}

} // namespace
