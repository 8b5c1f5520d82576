// The FLV tags of the multitrack stream byte by byte: plain AVC tags for the first video track,
// enhanced multitrack tags for the others.
#include "platform/plugins/stream-outputs/flv-tags.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct video_body_case {
	size_t track;
	avc_packet_kind kind;
	bool keyframe;
	int32_t composition_ms;
	std::vector<uint8_t> expected;
};

TEST(FlvTags, WritesTheFirstTrackPlainAndTheOthersAsEnhancedMultitrack)
{
	const std::vector<uint8_t> data = {0x01, 0x64, 0x00};
	const video_body_case cases[] = {
		{0, avc_packet_kind::sequence_start, true, 0, {0x17, 0x00, 0x00, 0x00, 0x00, 0x01, 0x64, 0x00}},
		{0, avc_packet_kind::coded_frames, true, 0, {0x17, 0x01, 0x00, 0x00, 0x00, 0x01, 0x64, 0x00}},
		{0, avc_packet_kind::coded_frames, false, 67, {0x27, 0x01, 0x00, 0x00, 0x43, 0x01, 0x64, 0x00}},
		{0, avc_packet_kind::coded_frames, false, -33, {0x27, 0x01, 0xFF, 0xFF, 0xDF, 0x01, 0x64, 0x00}},
		{0, avc_packet_kind::sequence_end, true, 0, {0x17, 0x02, 0x00, 0x00, 0x00}},
		// IsExHeader | key | Multitrack, then OneTrack | SequenceStart, "avc1" and the track id.
		{1, avc_packet_kind::sequence_start, true, 0, {0x96, 0x00, 'a', 'v', 'c', '1', 0x01, 0x01, 0x64, 0x00}},
		// No composition offset: CodedFramesX, without the field.
		{2, avc_packet_kind::coded_frames, true, 0, {0x96, 0x03, 'a', 'v', 'c', '1', 0x02, 0x01, 0x64, 0x00}},
		{2,
		 avc_packet_kind::coded_frames,
		 false,
		 33,
		 {0xA6, 0x01, 'a', 'v', 'c', '1', 0x02, 0x00, 0x00, 0x21, 0x01, 0x64, 0x00}},
		{3,
		 avc_packet_kind::coded_frames,
		 false,
		 -1,
		 {0xA6, 0x01, 'a', 'v', 'c', '1', 0x03, 0xFF, 0xFF, 0xFF, 0x01, 0x64, 0x00}},
		{1, avc_packet_kind::sequence_end, true, 0, {0x96, 0x02, 'a', 'v', 'c', '1', 0x01}},
	};
	for (const video_body_case &c : cases) {
		const bool has_data = c.kind != avc_packet_kind::sequence_end;
		EXPECT_EQ(avc_video_body(c.track, c.kind, c.keyframe, c.composition_ms,
					 has_data ? data.data() : nullptr, has_data ? data.size() : 0),
			  c.expected)
			<< "track " << c.track << " kind " << int(c.kind) << " composition " << c.composition_ms;
	}
}

TEST(FlvTags, FramesATagWithItsSizeTimeAndPreviousTagSize)
{
	std::vector<uint8_t> out = flv_file_header();
	EXPECT_EQ(out,
		  (std::vector<uint8_t>{'F', 'L', 'V', 0x01, 0x05, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00}));
	out.clear();
	// Past 24 bits the time's high byte goes into the extension.
	append_flv_tag(out, flv_video_tag, 0x01234567, {0xAA, 0xBB});
	EXPECT_EQ(out, (std::vector<uint8_t>{0x09, 0x00, 0x00, 0x02, 0x23, 0x45, 0x67, 0x01, 0x00, 0x00, 0x00, 0xAA,
					     0xBB, 0x00, 0x00, 0x00, 0x0D}));
}

TEST(FlvTags, WritesAacAsFlvFixesIt)
{
	const std::vector<uint8_t> config = {0x11, 0x90};
	EXPECT_EQ(aac_audio_body(true, config.data(), config.size()), (std::vector<uint8_t>{0xAF, 0x00, 0x11, 0x90}));
	EXPECT_EQ(aac_audio_body(false, config.data(), 1), (std::vector<uint8_t>{0xAF, 0x01, 0x11}));
}

TEST(FlvTags, NamesTheFirstVideoTrackAndTheAudioInOnMetaData)
{
	flv_metadata metadata;
	metadata.has_video = true;
	metadata.width = 1280;
	const std::vector<uint8_t> body = flv_metadata_body(metadata);
	const std::vector<uint8_t> start = {
		0x02, 0x00, 0x0A, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a', 0x08, 0x00, 0x00, 0x00, 0x05,
		// "width" as an AMF number: 1280.0 as a big-endian double.
		0x00, 0x05, 'w', 'i', 'd', 't', 'h', 0x00, 0x40, 0x94, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
	ASSERT_GE(body.size(), start.size() + 3);
	EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + start.size()), start);
	EXPECT_EQ(std::vector<uint8_t>(body.end() - 3, body.end()), (std::vector<uint8_t>{0x00, 0x00, 0x09}));
	// Four more numbers, each a two-byte name length, the name and nine bytes: no audio fields.
	const size_t names = std::string("height").size() + std::string("videodatarate").size() +
			     std::string("framerate").size() + std::string("videocodecid").size();
	EXPECT_EQ(body.size(), start.size() + 4 * (2 + 9) + names + 3);
}

} // namespace
