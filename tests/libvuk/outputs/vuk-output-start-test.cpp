// A run of an output: start with data capture begun by the type (on its thread or the caller's),
// the interleaver's batch size, the stop and force stop with their signals and statistics, and
// the end of a run that an encoder's failure forced.
#include "libvuk/vuk-output-test-support.hpp"

namespace {

// An output with these flags needs both a video and an audio encoder before it can begin;
// CannotBeginWithoutItsEncoders leaves the audio one out and is refused.
const uint32_t encoded_av = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED;

// Finds a name wherever it stands in the list, so a check made with it says nothing about the
// order of the signals.
bool has(const std::vector<std::string> &names, const std::string &name)
{
	return std::find(names.begin(), names.end(), name) != names.end();
}

// The frame rate is the fraction fps_num / fps_den, and batch is the packet count expected for one
// video track at that rate plus the given audio tracks.
struct start_batch_case {
	uint32_t fps_num;
	uint32_t fps_den;
	size_t audio_tracks;
	size_t batch;
};

// The helpers hold a run in its stopping state: a type that does not end capture on a stop leaves
// the stop pending until the test itself calls vuk_output_end_data_capture.
class OutputStart : public output_test {
      protected:
	// An audio output whose type begins capture in its start and ends it only when the test does,
	// started.
	vuk_output *started_output_the_test_ends(vuk_test::fake_output_type &type)
	{
		type.begin_capture = vuk_test::fake_output_type::begin_in_start;
		type.end_on_stop = false;
		vuk_output *output = make_output(type);
		vuk_output_set_audio_encoder(output, audio_encoder(), 0);
		// A non-void function cannot use ASSERT_TRUE, so a failed start is noted here and the
		// callers assert vuk_output_active before they go on.
		EXPECT_TRUE(vuk_output_start(output));
		return output;
	}

	// Counts the stop calls that reached the type, which is a different thing from the "stopping"
	// and "stop" signals of the output.
	static long stops_asked(const vuk_test::fake_output_type &type)
	{
		return std::count(type.calls.begin(), type.calls.end(), "stop");
	}
};

TEST_F(OutputStart, SizesTheInterleaverBatchByTheLongestPacket)
{
	// The counts agree with a span of two longest packets. If an audio packet is 1024 frames at 48
	// kHz, 21.3 ms, then at 30 fps the span is 66.7 ms and holds 2 video and 3 audio packets, 5 in
	// all. At 60 fps the audio packet is the longest: 42.7 ms holds 2 video packets and 2 for both
	// audio tracks, 6 in all.
	const start_batch_case cases[] = {
		{30, 1, 1, 5},
		{60, 1, 2, 6},
		// Without a frame rate the video track cannot count.
		{0, 1, 1, 2},
	};
	vuk_test::fake_output_type &type = output_type(encoded_av | VUK_OUTPUT_MULTI_TRACK);
	for (const start_batch_case &c : cases) {
		vuk_output *output = make_output(type);
		vuk_output_set_video_encoder(output, video_encoder());
		for (size_t i = 0; i < c.audio_tracks; i++)
			vuk_output_set_audio_encoder(output, audio_encoder(), i);
		ASSERT_TRUE(vuk_output_initialize_encoders(output, 0));
		// The output is not started here. The size comes straight from the two rate numbers passed
		// in and the encoders set above.
		EXPECT_EQ(interleaver_batch_size(output, c.fps_num, c.fps_den), c.batch)
			<< c.fps_num << " fps with " << c.audio_tracks << " audio tracks";
	}
}

TEST_F(OutputStart, RunsAndStopsWithItsSignalsWhenTheTypeBeginsCaptureInItsStart)
{
	vuk_test::fake_output_type &type = output_type(encoded_av);
	type.begin_capture = vuk_test::fake_output_type::begin_in_start;
	vuk_output *output = make_output(type);
	vuk_encoder *video = video_encoder();
	vuk_encoder *audio = audio_encoder();
	vuk_output_set_video_encoder(output, video);
	vuk_output_set_audio_encoder(output, audio, 0);
	ASSERT_TRUE(vuk_output_start(output));
	EXPECT_TRUE(vuk_output_active(output));
	EXPECT_TRUE(vuk_encoder_active(video));
	EXPECT_TRUE(vuk_encoder_active(audio));
	EXPECT_EQ(audio->partner_encoders.size(), 1u);
	// One audio track alone gives 2 in the batch table above, in its case without a frame rate;
	// the video track adds nothing here either.
	EXPECT_TRUE(logged(LOG_DEBUG, "Maximum interleaver batch size for 'out' calculated to be 2 packets"));
	// The type begins capture inside its own start, so "activate" and "start" are sent before that
	// call returns, and "starting" follows once it has.
	EXPECT_EQ(signals(), (std::vector<std::string>{"activate", "start", "starting"}));

	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
	EXPECT_FALSE(vuk_encoder_active(video));
	EXPECT_FALSE(vuk_encoder_active(audio));
	const std::vector<std::string> names = signals();
	// Three signals come from the start and three from the stop. Of the last three just "stopping"
	// has a checked place, index 3; "stop 0" and "deactivate" may come in either order.
	ASSERT_EQ(names.size(), 6u);
	EXPECT_EQ(names[3], "stopping");
	EXPECT_TRUE(has(names, "stop 0"));
	EXPECT_TRUE(has(names, "deactivate"));
	EXPECT_EQ(type.calls, (std::vector<std::string>{"create out", "start", "stop"}));
}

TEST_F(OutputStart, BeginsDataCaptureFromTheTypesOwnThread)
{
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_AUDIO | VUK_OUTPUT_ENCODED);
	type.begin_capture = vuk_test::fake_output_type::begin_on_thread;
	vuk_output *output = make_output(type);
	vuk_output_set_audio_encoder(output, audio_encoder(), 0);
	ASSERT_TRUE(vuk_output_start(output));
	// vuk_output_start can return before the type's thread has begun capture, so the flag is
	// polled; reading it at once would race with that thread.
	ASSERT_TRUE(vuk_test::wait_until([&] { return output->active.load(); }));
	// The two signals come from two threads here, so their presence is checked and not their
	// order.
	EXPECT_TRUE(has(signals(), "starting"));
	EXPECT_TRUE(has(signals(), "start"));
	// A second begin while active changes nothing.
	EXPECT_FALSE(vuk_output_begin_data_capture(output, 0));
	EXPECT_FALSE(vuk_output_can_begin_data_capture(output, 0));
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
}

TEST_F(OutputStart, AStopReachesATypeThatHasNotBegunDataCaptureYet)
{
	// A type that connects before it captures: started, running, not yet capturing.
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_AUDIO | VUK_OUTPUT_ENCODED);
	vuk_output *output = make_output(type);
	vuk_output_set_audio_encoder(output, audio_encoder(), 0);
	ASSERT_TRUE(vuk_output_start(output));
	EXPECT_TRUE(vuk_output_active(output));
	// vuk_output_active covers the whole run from the start on, while the field says whether data
	// capture has begun. In this state they differ.
	EXPECT_FALSE(output->active);
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
	EXPECT_EQ(type.calls, (std::vector<std::string>{"create out", "start", "stop"}));
	// Capture never began, so there is no "activate", "start" or "deactivate", yet the stop still
	// completes with code 0.
	EXPECT_EQ(signals(), (std::vector<std::string>{"starting", "stopping", "stop 0"}));
	EXPECT_FALSE(vuk_output_active(output));

	// A start that fails leaves nothing running.
	type.start_fails = true;
	EXPECT_FALSE(vuk_output_start(output));
	EXPECT_FALSE(vuk_output_active(output));
	vuk_output_stop(output);
	// The failed start is still the last call, so the stop after it did not reach the type: an
	// output that is not running has nothing to stop.
	EXPECT_EQ(type.calls.back(), "start");
}

TEST_F(OutputStart, CannotBeginWithoutItsEncoders)
{
	vuk_output *output = make_output(output_type(encoded_av));
	vuk_output_set_video_encoder(output, video_encoder());
	EXPECT_FALSE(vuk_output_can_begin_data_capture(output, 0));
	EXPECT_FALSE(vuk_output_begin_data_capture(output, 0));
	EXPECT_FALSE(vuk_output_active(output));
	EXPECT_TRUE(signals().empty());
}

TEST_F(OutputStart, KeepsTheFirstFailingEncodersErrorAsItsOwn)
{
	vuk_output *output = make_output(output_type(encoded_av));
	vuk_output_set_video_encoder(output, vuk_video_encoder_create("no_encoder", "missing", nullptr, nullptr));
	// The output holds its own reference from the line above, so the creation's reference can go
	// while the encoder stays reachable through the getter.
	vuk_encoder_release(vuk_output_get_video_encoder(output));
	vuk_encoder_set_last_error(vuk_output_get_video_encoder(output), "no such encoder");
	vuk_output_set_audio_encoder(output, audio_encoder(), 0);
	EXPECT_FALSE(vuk_output_initialize_encoders(output, 0));
	// With the encoder gone the getter can no longer fall back to the encoder's error, so the text
	// below must be stored in the output itself.
	vuk_output_set_video_encoder(output, nullptr);
	EXPECT_STREQ(vuk_output_get_last_error(output), "no such encoder");
}

struct statistics_case {
	int dropped;
	std::vector<std::string> lines;
};

TEST_F(OutputStart, LogsTheFrameStatisticsWhenARunEnds)
{
	// The lines are compared whole and in order. With 1 of 3 frames dropped the log gives 3 - 1 =
	// 2 output, 3 attempted and 1 / 3 = 33.3%; without drops the attempted count and the dropped
	// line are left out.
	const statistics_case cases[] = {
		{0,
		 {"Output 'out': stopping", "Output 'out': Total frames output: 3",
		  "Output 'out': Total drawn frames: 0"}},
		{1,
		 {"Output 'out': stopping", "Output 'out': Total frames output: 2 (3 attempted)",
		  "Output 'out': Total drawn frames: 0",
		  "Output 'out': Number of dropped frames due to insufficient bandwidth/connection stalls: 1 (33.3%)"}},
	};
	for (const statistics_case &c : cases) {
		// A type registered for each case starts with its own frame counter, so raw_frames is 3 in
		// both and not 6 in the second.
		vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_VIDEO);
		type.begin_capture = vuk_test::fake_output_type::begin_in_start;
		type.frames_dropped = c.dropped;
		vuk_output *output = make_output(type);
		vuk_output_set_media(output, pipe, nullptr);
		ASSERT_TRUE(vuk_output_start(output));
		video_data frame = {};
		for (uint64_t timestamp : {1000, 2000, 3000}) {
			frame.timestamp = timestamp;
			on_raw_video_frame(output, &frame);
		}
		// Clears what creation and start have logged, so that the comparison sees the lines of the
		// stop alone.
		log.clear();
		vuk_output_stop(output);
		ASSERT_TRUE(stopped(output));
		EXPECT_EQ(log.texts(LOG_INFO), c.lines) << c.dropped << " dropped";
		// The total includes the dropped frame, so it is 3 in both cases.
		EXPECT_EQ(vuk_output_get_total_frames(output), 3);
		EXPECT_EQ(type.raw_frames, 3u);
	}
}

TEST_F(OutputStart, AStopWhileStoppingDoesNothingButAForceStopProceeds)
{
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_AUDIO | VUK_OUTPUT_ENCODED);
	vuk_output *output = started_output_the_test_ends(type);
	ASSERT_TRUE(vuk_output_active(output));
	vuk_output_stop(output);
	EXPECT_TRUE(output_stop_in_progress(output));
	// The first stop is still pending because the type does not end capture. This one is
	// swallowed, and the force stop below asks the type again without sending a second "stopping".
	vuk_output_stop(output);
	EXPECT_EQ(stops_asked(type), 1);
	vuk_output_force_stop(output);
	EXPECT_EQ(stops_asked(type), 2);
	const std::vector<std::string> names = signals();
	EXPECT_EQ(std::count(names.begin(), names.end(), "stopping"), 1);
	vuk_output_end_data_capture(output);
	ASSERT_TRUE(stopped(output));
	EXPECT_TRUE(has(signals(), "stop 0"));
}

TEST_F(OutputStart, StopsAReconnectingOutputItselfWithoutTheType)
{
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_AUDIO | VUK_OUTPUT_ENCODED);
	vuk_output *output = make_output(type);
	// The flag is set by hand, without a lost run or a reconnect thread. It alone makes the output
	// count as active, although it was never started.
	output->reconnecting = true;
	EXPECT_TRUE(vuk_output_active(output));
	vuk_output_stop(output);
	EXPECT_EQ(signals(), (std::vector<std::string>{"stopping", "stop 0"}));
	EXPECT_FALSE(output_stop_in_progress(output));
	// The type has no run to end while the output reconnects, so the output completes the stop
	// itself and the type sees no "stop".
	EXPECT_EQ(type.calls, std::vector<std::string>{"create out"});
	output->reconnecting = false;
}

// The type's stop answers nothing once its run is over: a stop that comes after the run's end (a
// teardown racing the end of capture) must not leave the next start and the destroy waiting.
TEST_F(OutputStart, AForceStopAfterTheRunEndedLeavesNothingToWaitFor)
{
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_AUDIO | VUK_OUTPUT_ENCODED);
	vuk_output *output = started_output_the_test_ends(type);
	ASSERT_TRUE(vuk_output_active(output));
	vuk_output_end_data_capture(output);
	ASSERT_TRUE(stopped(output));
	vuk_output_force_stop(output);
	ASSERT_FALSE(output_stop_in_progress(output));
	// The run ended through vuk_output_end_data_capture, and the later force stop is not passed on
	// to the type.
	EXPECT_EQ(stops_asked(type), 0);
	ASSERT_TRUE(vuk_output_start(output));
	EXPECT_TRUE(vuk_output_active(output));
	vuk_output_end_data_capture(output);
	ASSERT_TRUE(stopped(output));
}

TEST_F(OutputStart, AForceStopWithoutAnInstanceEndsAtOnce)
{
	// The output exists but has no instance that could answer a stop. The stop must therefore
	// clear its own progress; "stopping" is sent and no "stop" follows.
	vuk_output *output = vuk_output_create("no_such_type", "lost", nullptr, nullptr);
	listen(output);
	vuk_output_force_stop(output);
	EXPECT_FALSE(output_stop_in_progress(output));
	EXPECT_EQ(signals(), std::vector<std::string>{"stopping"});
	vuk_output_release(output);
}

TEST_F(OutputStart, AnEncodingErrorEndsTheRunWithTheEncodeErrorCode)
{
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED);
	type.begin_capture = vuk_test::fake_output_type::begin_in_start;
	vuk_output *output = make_output(type);
	// Both outputs use one encoder and one type object, so the counts of null packets and stops
	// below cover the two together.
	vuk_output *idle = make_output(type, "idle");
	vuk_encoder *encoder = video_encoder();
	vuk_output_set_video_encoder(output, encoder);
	vuk_output_set_video_encoder(idle, encoder);
	// Set before the start so that the very first frame fails in the encoder; the run then ends
	// without a call to vuk_output_stop.
	video_type.fail_at_frame = 0;
	ASSERT_TRUE(vuk_output_start(output));
	frame(encoder, 1000);
	ASSERT_TRUE(stopped(output));
	const std::vector<std::string> names = signals();
	EXPECT_TRUE(has(names, "stopping"));
	EXPECT_TRUE(has(names, "stop -8"));
	EXPECT_EQ(type.null_packets, 2u);
	// The idle output had no run to end.
	EXPECT_EQ(stops_asked(type), 1);
	EXPECT_EQ(std::count(names.begin(), names.end(), "stopping"), 1);
}

TEST_F(OutputStart, ARestartComputesTheBatchSizeFromItsCurrentTracks)
{
	vuk_test::fake_output_type &type = output_type(encoded_av | VUK_OUTPUT_MULTI_TRACK);
	type.begin_capture = vuk_test::fake_output_type::begin_in_start;
	vuk_output *output = make_output(type);
	vuk_output_set_video_encoder(output, video_encoder());
	vuk_output_set_audio_encoder(output, audio_encoder(), 0);
	ASSERT_TRUE(vuk_output_start(output));
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
	vuk_output_set_audio_encoder(output, audio_encoder("a2"), 1);
	ASSERT_TRUE(vuk_output_start(output));
	// Two audio tracks at 2 packets each. A size kept from the first run would be 2, and one added
	// on top of it would be 6.
	EXPECT_EQ(output->interleaver_max_batch_size, 4u);
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
}

TEST_F(OutputStart, JoinsAFinishedEndCaptureThreadBeforeTheNextRun)
{
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_AUDIO | VUK_OUTPUT_ENCODED);
	type.begin_capture = vuk_test::fake_output_type::begin_in_start;
	vuk_output *output = make_output(type);
	vuk_output_set_audio_encoder(output, audio_encoder(), 0);
	for (int run = 0; run < 2; run++) {
		ASSERT_TRUE(vuk_output_start(output));
		vuk_output_stop(output);
		ASSERT_TRUE(stopped(output));
		EXPECT_FALSE(output->end_data_capture_thread_active);
	}
	// The thread has finished, and is still joined once.
	EXPECT_TRUE(output->end_data_capture_thread_joinable);
	// This query has a side effect: it joins the finished thread and clears the joinable flag. A
	// finished pthread that is never joined keeps its resources.
	EXPECT_TRUE(vuk_output_can_begin_data_capture(output, 0));
	EXPECT_FALSE(output->end_data_capture_thread_joinable);
}

TEST_F(OutputStart, ShutdownStopsAnOutputThatStillRuns)
{
	vuk_test::fake_output_type &type = output_type(encoded_av);
	type.begin_capture = vuk_test::fake_output_type::begin_in_start;
	vuk_output *output = make_output(type);
	vuk_output_set_video_encoder(output, video_encoder());
	vuk_output_set_audio_encoder(output, audio_encoder(), 0);
	ASSERT_TRUE(vuk_output_start(output));
	vuk_shutdown();
	// Shutdown stops the run before it destroys the instance, and the stop is complete when it
	// returns, so nothing has to be waited for here.
	EXPECT_EQ(type.calls, (std::vector<std::string>{"create out", "start", "stop", "destroy"}));
	EXPECT_TRUE(has(signals(), "stop 0"));
	EXPECT_TRUE(has(signals(), "deactivate"));
}

} // namespace
