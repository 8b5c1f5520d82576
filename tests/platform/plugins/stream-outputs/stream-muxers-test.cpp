// "ffmpeg_mpegts_muxer" and "ffmpeg_hls_muxer" writing to a local address, read back with
// libavformat.
#include "platform/plugins/media-probe.hpp"
#include "platform/plugins/tls-terminator.hpp"
#include "streaming-core.hpp"

#include "support/wait-until.hpp"

#include <string>

namespace {

using namespace std::chrono_literals;

class stream_muxers : public plugin_test::streaming_core {
      protected:
	vuk_output *stream(const char *id, const std::string &server, const char *key)
	{
		return stream_output(id, nullptr, server, key);
	}
};

TEST_F(stream_muxers, WriteTheStreamInTheirContainer)
{
	struct muxer_case {
		const char *id;
		std::string server;
		const char *key;
		std::string written;
		const char *format_name;
	};
	const muxer_case cases[] = {
		// Only an SRT address takes the key.
		{"ffmpeg_mpegts_muxer", folder.file("stream.ts"), "unused", folder.file("stream.ts"), "mpegts"},
		// The key names the playlist under the server's folder.
		{"ffmpeg_hls_muxer", folder.path(), "live.m3u8", folder.file("live.m3u8"), "hls"},
	};
	for (const muxer_case &c : cases) {
		vuk_output *out = stream(c.id, c.server, c.key);
		ASSERT_EQ(record(out, 2500ms), VUK_OUTPUT_SUCCESS) << c.id;
		const probed_file file = probe_media_file(c.written);
		ASSERT_TRUE(file.opened) << c.id;
		EXPECT_EQ(file.format_name, c.format_name);
		ASSERT_EQ(file.count("video"), 1u) << c.id;
		ASSERT_EQ(file.count("audio"), 1u) << c.id;
		const probed_stream &video = *file.first("video");
		EXPECT_EQ(video.codec, "h264") << c.id;
		EXPECT_EQ(file.first("audio")->codec, "aac") << c.id;
		ASSERT_FALSE(video.packets.empty()) << c.id;
		EXPECT_TRUE(video.packets.front().keyframe) << c.id;
		EXPECT_GE(video.decoded_seconds(), 2.0) << c.id;
		EXPECT_FALSE(file.first("audio")->packets.empty()) << c.id;
	}
}

// The muxer uploads each segment when it is whole, over a connection of its own, which verifies
// the server too.
TEST_F(stream_muxers, AnHlsServerWhoseCertificateCannotBeVerifiedGetsNothing)
{
	plugin_test::tls_terminator server;
	vuk_output *out = stream("ffmpeg_hls_muxer", server.address("https", "/ingest"), "live.m3u8");
	ASSERT_TRUE(start(out));
	vuk_output_stop(out);
	wait_for_stop(out, 0);
	EXPECT_TRUE(vuk_test::wait_until([&] { return server.connections() >= 1; }));
	EXPECT_EQ(server.received(), "");
}

TEST_F(stream_muxers, RefuseAServiceWithoutServer)
{
	vuk_output *out = stream("ffmpeg_mpegts_muxer", "", "key");
	// The core asks the service first: it has nothing to connect to.
	EXPECT_FALSE(vuk_output_start(out));
	EXPECT_EQ(signals_of(out).count("activate"), 0u);
}

} // namespace
