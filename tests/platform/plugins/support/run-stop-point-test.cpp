// Where a run's packets reach a stop: every picture captured before it is decoded before the first
// packet left out, also when the encoder reorders pictures behind B-frames.
#include "support/run-stop-point.hpp"

#include <gtest/gtest.h>

namespace {

// At 30 frames a second, in the encoder's ticks of 1/30 s, as the core dates them.
constexpr int64_t tick_usec = 1000000 / 30;
constexpr int64_t start_usec = 10'000'000;

vuk_encoder_packet video_packet(int64_t pts, int64_t dts, int64_t first_dts)
{
	vuk_encoder_packet packet = {};
	packet.type = VUK_ENCODER_VIDEO;
	packet.timebase_num = 1;
	packet.timebase_den = 30;
	packet.pts = pts;
	packet.dts = dts;
	packet.dts_usec = dts * tick_usec;
	// The core dates the first picture's decode at its capture: the rest follow that shift.
	packet.sys_dts_usec = start_usec + (dts - first_dts) * tick_usec;
	return packet;
}

vuk_encoder_packet audio_packet(int64_t at_usec)
{
	vuk_encoder_packet packet = {};
	packet.type = VUK_ENCODER_AUDIO;
	packet.timebase_num = 1;
	packet.timebase_den = 48000;
	packet.sys_dts_usec = at_usec;
	return packet;
}

struct reordered_picture {
	int64_t pts, dts;
	bool reached;
};

TEST(RunStopPoint, KeepsEveryPictureCapturedBeforeTheStopBehindBFrames)
{
	// Decode order of a B-pyramid; the stop falls a third into picture 5's interval.
	const reordered_picture pictures[] = {
		{0, -2, false}, {4, -1, false}, {2, 0, false}, {1, 1, false}, {3, 2, false},
		{8, 3, false},  {6, 4, false},  {5, 5, false}, {7, 6, true},  {12, 7, true},
	};
	run_stop_point stop;
	stop.reset();
	stop.ask(uint64_t(start_usec + 5 * tick_usec + tick_usec / 3) * 1000);
	for (const reordered_picture &expected : pictures)
		EXPECT_EQ(stop.reached(video_packet(expected.pts, expected.dts, -2)), expected.reached)
			<< "picture " << expected.pts;
}

TEST(RunStopPoint, ASoundIsPastTheStopFromTheStopsTimeOn)
{
	run_stop_point stop;
	stop.reset();
	stop.reached(video_packet(0, -2, -2));
	stop.ask(uint64_t(start_usec + 1'000'000) * 1000);
	EXPECT_FALSE(stop.reached(audio_packet(start_usec + 999'999)));
	EXPECT_TRUE(stop.reached(audio_packet(start_usec + 1'000'000)));
}

TEST(RunStopPoint, NothingIsPastAStopNotAskedOrTakenBackByANewRun)
{
	run_stop_point stop;
	stop.reset();
	EXPECT_FALSE(stop.reached(video_packet(0, -2, -2)));
	stop.ask(uint64_t(start_usec) * 1000);
	EXPECT_TRUE(stop.asked());
	stop.reset();
	EXPECT_FALSE(stop.asked());
	EXPECT_FALSE(stop.reached(audio_packet(start_usec + 60'000'000)));
}

} // namespace
