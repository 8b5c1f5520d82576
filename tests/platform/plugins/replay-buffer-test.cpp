// The replay buffer end to end: it keeps the last seconds from a keyframe, and its "save"
// procedure writes them to a file that "get_last_replay" names, announced by "saved".
#include "media-probe.hpp"
#include "recording-fixture.hpp"

#include "support/wait-until.hpp"

#include <filesystem>

namespace {

class replay_buffer : public plugin_test::recording_core {
      protected:
	vuk_output *buffer(int max_time_sec)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_int(settings, "max_time_sec", max_time_sec);
		vuk_data_set_int(settings, "max_size_mb", 0);
		vuk_data_set_string(settings, "directory", folder.path().c_str());
		vuk_data_set_string(settings, "format", "Replay");
		vuk_data_set_string(settings, "extension", "mp4");
		vuk_data_set_bool(settings, "allow_spaces", true);
		vuk_output *out = output("replay_buffer", settings, video_encoder("vuk_x264", "superfast", 1),
					 {audio_encoder("ffmpeg_aac", 0)});
		vuk_data_release(settings);
		return out;
	}

	static std::string last_replay(vuk_output *out)
	{
		calldata params;
		calldata_init(&params);
		proc_handler_call(vuk_output_get_proc_handler(out), "get_last_replay", &params);
		const char *path = nullptr;
		calldata_get_string(&params, "path", &path);
		const std::string copy = path ? path : "";
		calldata_free(&params);
		return copy;
	}
};

TEST_F(replay_buffer, SavesItsLastSecondsFromAKeyframe)
{
	vuk_output *out = buffer(2);
	ASSERT_NE(out, nullptr);
	EXPECT_EQ(last_replay(out), "");
	const int64_t first_usec = start_dated(out);
	ASSERT_GE(first_usec, 0);
	// What the buffer holds is what reached it, which a lagging encoder makes later than the clock.
	ASSERT_TRUE(wait_until_received(out, first_usec + 4000000));

	calldata params;
	calldata_init(&params);
	ASSERT_TRUE(proc_handler_call(vuk_output_get_proc_handler(out), "save", &params));
	calldata_free(&params);
	plugin_test::output_signals &recorded = signals_of(out);
	ASSERT_TRUE(vuk_test::wait_until([&] { return recorded.count("saved") == 1; }));

	const std::string path = last_replay(out);
	EXPECT_EQ(path, folder.file("Replay.mp4"));
	const probed_file file = probe_media_file(path);
	ASSERT_TRUE(file.opened);
	ASSERT_EQ(file.count("video"), 1u);
	ASSERT_EQ(file.count("audio"), 1u);
	const probed_stream &video = *file.first("video");
	EXPECT_TRUE(video.packets.front().keyframe);
	// At least the two seconds asked for, and less than one more keyframe interval.
	EXPECT_GE(video.decoded_seconds(), 1.9);
	EXPECT_LE(video.decoded_seconds(), 3.1);
	EXPECT_LE(std::abs(file.start_seconds), 0.05);
	EXPECT_EQ(stop(out), VUK_OUTPUT_SUCCESS);
}

} // namespace
