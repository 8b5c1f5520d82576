// "ffmpeg_output": the raw programme encoded by libavcodec into the container and codecs its
// settings name, read back with libavformat.
#include "platform/plugins/media-probe.hpp"
#include "platform/plugins/recording-fixture.hpp"

#include "support/wait-until.hpp"

#include <filesystem>
#include <string>

namespace {

// The first picture of the file's video, decoded: its size and pixel format, or empty.
struct decoded_picture {
	int width = 0, height = 0;
	std::string pixel_format;
};

decoded_picture decode_first_picture(const std::string &path)
{
	decoded_picture picture;
	decode_video_pictures(path, [&](const decoded_luma &decoded) {
		if (!picture.width)
			picture = {decoded.width, decoded.height, decoded.pixel_format ? decoded.pixel_format : ""};
	});
	return picture;
}

class ffmpeg_output : public plugin_test::recording_core {
      protected:
	vuk_output *recording(const std::string &url, const char *format, const char *video, const char *audio,
			      size_t mixers)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "url", url.c_str());
		vuk_data_set_string(settings, "format_name", format);
		vuk_data_set_string(settings, "video_encoder", video);
		vuk_data_set_string(settings, "audio_encoder", audio);
		vuk_output *out = output("ffmpeg_output", settings, nullptr, {});
		vuk_data_release(settings);
		vuk_output_set_mixers(out, mixers);
		vuk_output_set_media(out, vuk_get_video(), vuk_get_audio());
		return out;
	}
};

TEST_F(ffmpeg_output, RecordsTheProgrammeWithTheNamedCodecs)
{
	struct codec_case {
		const char *file;
		const char *format;
		const char *video;
		const char *audio;
		size_t mixers;
		const char *format_read;
		size_t audio_streams;
	};
	const codec_case cases[] = {
		// The simple mode's lossless quality.
		{"lossless.avi", "avi", "utvideo", "pcm_s16le", 0x1, "avi", 1},
		// A custom recording, one audio stream per chosen mix.
		{"custom.mkv", "matroska", "mpeg4", "aac", 0x5, "matroska,webm", 2},
	};
	for (const codec_case &c : cases) {
		const std::string path = folder.file(c.file);
		vuk_output *out = recording(path, c.format, c.video, c.audio, c.mixers);
		ASSERT_TRUE(start(out)) << c.file;
		EXPECT_TRUE(vuk_test::wait_until([&] { return vuk_output_get_total_bytes(out) > 300000; })) << c.file;
		ASSERT_EQ(stop(out), VUK_OUTPUT_SUCCESS) << c.file;

		const probed_file file = probe_media_file(path);
		ASSERT_TRUE(file.opened) << c.file;
		EXPECT_EQ(file.format_name, c.format_read);
		ASSERT_EQ(file.count("video"), 1u) << c.file;
		ASSERT_EQ(file.count("audio"), c.audio_streams) << c.file;
		const probed_stream &video = *file.first("video");
		EXPECT_EQ(video.codec, c.video);
		ASSERT_FALSE(video.packets.empty()) << c.file;
		EXPECT_TRUE(video.packets.front().keyframe) << c.file;
		for (const probed_stream &stream : file.streams) {
			if (stream.media_type != "audio")
				continue;
			EXPECT_EQ(stream.codec, c.audio) << c.file;
			EXPECT_FALSE(stream.packets.empty()) << c.file;
		}
		// The picture decodes at the programme's size, in the encoder's own format.
		const decoded_picture picture = decode_first_picture(path);
		EXPECT_EQ(picture.width, 640) << c.file;
		EXPECT_EQ(picture.height, 360) << c.file;
		EXPECT_EQ(picture.pixel_format, "yuv420p") << c.file;
	}
}

TEST_F(ffmpeg_output, StopsWithUnsupportedForAnUnknownEncoder)
{
	vuk_output *out = recording(folder.file("never.avi"), "avi", "no-such-encoder", "pcm_s16le", 0x1);
	EXPECT_FALSE(start(out));
	EXPECT_EQ(wait_for_stop(out, 0), VUK_OUTPUT_UNSUPPORTED);
	EXPECT_STREQ(vuk_output_get_last_error(out),
		     "The video or audio encoder could not be opened with these settings.");
}

TEST_F(ffmpeg_output, StopsWithUnsupportedWhenTheContainerRefusesTheChoice)
{
	struct refusal_case {
		const char *file;
		const char *format;
		const char *video;
		const char *audio;
		size_t mixers;
	};
	const refusal_case cases[] = {
		// The container holds neither codec: refused when the header is written.
		{"refused.flv", "flv", "flv", "libvorbis", 0x1},
		// One audio stream at most, two chosen.
		{"two-tracks.flv", "flv", "flv", "aac", 0x3},
		{"unknown.out", "no-such-container", "mpeg4", "aac", 0x1},
	};
	for (const refusal_case &c : cases) {
		const std::string path = folder.file(c.file);
		vuk_output *out = recording(path, c.format, c.video, c.audio, c.mixers);
		EXPECT_FALSE(start(out)) << c.file;
		EXPECT_EQ(wait_for_stop(out, 0), VUK_OUTPUT_UNSUPPORTED) << c.file;
		EXPECT_STREQ(vuk_output_get_last_error(out),
			     "The video or audio encoder could not be opened with these settings.")
			<< c.file;
		// No empty file stays behind to pass for a recording.
		EXPECT_FALSE(std::filesystem::exists(path)) << c.file;
	}
}

TEST_F(ffmpeg_output, StopsWithBadPathForAFolderThatIsNotThere)
{
	vuk_output *out = recording(folder.file("missing/file.avi"), "avi", "utvideo", "pcm_s16le", 0x1);
	EXPECT_FALSE(start(out));
	EXPECT_EQ(wait_for_stop(out, 0), VUK_OUTPUT_BAD_PATH);
}

} // namespace
