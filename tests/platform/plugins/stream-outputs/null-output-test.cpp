// "null_output": the encoders run and their packets are counted and dropped.
#include "platform/plugins/recording-fixture.hpp"

#include "support/wait-until.hpp"

namespace {

// Drives the output through the recording fixture: real encoders feed it until its byte count
// grows, then it is stopped and started again.
class null_output : public plugin_test::recording_core {};

TEST_F(null_output, RunsTheEncodersAndCountsWhatTheyMake)
{
	vuk_output *out = output("null_output", nullptr, video_encoder(), {audio_encoder("ffmpeg_aac", 0)});
	ASSERT_TRUE(start(out));
	EXPECT_TRUE(vuk_test::wait_until([&] { return vuk_output_get_total_bytes(out) > 20000; }));
	EXPECT_EQ(stop(out), VUK_OUTPUT_SUCCESS);
	// The first run has to be deactivated before the next start.
	EXPECT_TRUE(vuk_test::wait_until([&] { return signals_of(out).count("deactivate") == 1; }));
	// A second run starts afresh.
	ASSERT_TRUE(start(out));
	EXPECT_EQ(stop(out), VUK_OUTPUT_SUCCESS);
}

TEST_F(null_output, RefusesToStartWithoutEncoders)
{
	vuk_output *out = output("null_output", nullptr, nullptr, {});
	// With no encoders the start itself fails, so no activate signal is raised.
	EXPECT_FALSE(vuk_output_start(out));
	EXPECT_EQ(signals_of(out).count("activate"), 0u);
}

} // namespace
