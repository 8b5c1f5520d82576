// Reads an FLV byte stream back into tags, and video tags into their fields, plain AVC or enhanced
// multitrack, for what libavformat's demuxer cannot read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plugin_test {

struct flv_tag {
	uint8_t type = 0;
	int64_t timestamp_ms = 0;
	std::vector<uint8_t> body;
};

// The whole tags after the file header, each checked against its PreviousTagSize; a tag cut off at
// the end is left out. Empty when the bytes do not start as FLV.
std::vector<flv_tag> read_flv_tags(const std::vector<uint8_t> &bytes);

struct flv_video_fields {
	bool enhanced = false;
	// 1 key, 2 inter.
	int frame_type = 0;
	// Plain: the AVCPacketType (0 sequence header, 1 NAL units, 2 end). Enhanced: the multitrack's
	// inner VideoPacketType (0 SequenceStart, 1 CodedFrames, 2 SequenceEnd, 3 CodedFramesX).
	int packet_type = 0;
	std::string fourcc;
	size_t track = 0;
	int32_t composition_ms = 0;
	std::vector<uint8_t> payload;
};

// False for a tag that is neither a plain AVC tag nor a one-track enhanced multitrack tag.
bool read_flv_video(const flv_tag &tag, flv_video_fields &fields);
// The NAL unit types of a body of 32-bit length-prefixed units; false unless the lengths cover it
// exactly.
bool read_length_prefixed_units(const std::vector<uint8_t> &payload, std::vector<int> &unit_types);

} // namespace plugin_test
