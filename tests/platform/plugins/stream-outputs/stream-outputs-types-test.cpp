// The stream-outputs module's types as the front end finds them: by id, by protocol and by flags.
#include "platform/plugins/plugins-fixture.hpp"

#include <string>
#include <vector>

namespace {

class stream_outputs_types : public plugin_test::plugin_core {};

std::vector<std::string> types_with_protocol(const char *protocol)
{
	std::vector<std::string> found;
	vuk_enum_output_types_with_protocol(protocol, &found, [](void *data, const char *id) {
		static_cast<std::vector<std::string> *>(data)->push_back(id);
		return true;
	});
	return found;
}

TEST_F(stream_outputs_types, ServeEachProtocolWithItsOutput)
{
	const uint32_t stream = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE;
	struct protocol_case {
		const char *protocol;
		const char *id;
		const char *audio_codecs;
		uint32_t flags;
	};
	// RTMP carries every video track of multitrack video; the muxers take the first.
	const protocol_case cases[] = {
		{"RTMP", "rtmp_output", "aac", stream | VUK_OUTPUT_MULTI_TRACK_VIDEO},
		{"RTMPS", "rtmp_output", "aac", stream | VUK_OUTPUT_MULTI_TRACK_VIDEO},
		{"SRT", "ffmpeg_mpegts_muxer", "aac;opus", stream},
		{"RIST", "ffmpeg_mpegts_muxer", "aac;opus", stream},
		{"HLS", "ffmpeg_hls_muxer", "aac", stream},
	};
	for (const protocol_case &c : cases) {
		EXPECT_EQ(types_with_protocol(c.protocol), std::vector<std::string>{c.id}) << c.protocol;
		EXPECT_EQ(vuk_get_output_flags(c.id), c.flags) << c.id;
		EXPECT_STREQ(vuk_get_output_supported_audio_codecs(c.id), c.audio_codecs) << c.id;
	}
}

TEST_F(stream_outputs_types, RegisterTheRecordingAndNullOutputs)
{
	EXPECT_EQ(vuk_get_output_flags("null_output"), uint32_t(VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED));
	EXPECT_EQ(vuk_get_output_flags("ffmpeg_output"), uint32_t(VUK_OUTPUT_AV | VUK_OUTPUT_MULTI_TRACK));
	EXPECT_TRUE(vuk_get_output_flags("flv_output") & VUK_OUTPUT_ENCODED);
	EXPECT_STREQ(vuk_output_get_display_name("null_output"), "Null Output");
	EXPECT_STREQ(vuk_output_get_display_name("rtmp_output"), "RTMP Output");
}

} // namespace
