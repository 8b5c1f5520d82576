// One media frame, and its form as the payload of one MoQ frame: a varint timestamp, then the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "moq-lite/coding/bytes.hpp"
#include "velk/error.hpp"

namespace velk {

struct Frame {
	uint64_t timestamp = 0; // microseconds, below 2^62
	bool keyframe = false;  // on the wire: the first frame of its group
	std::vector<moq_lite::Bytes> payload;

	size_t payload_size() const;
};

// "Frame { timestamp: .., keyframe: .., payload: N bytes }", what the frame events print.
std::string to_string(const Frame &frame);

// The timestamp header in its shortest varint form.
moq_lite::Bytes encode_frame_header(uint64_t timestamp);

// Takes the timestamp header off the front of a received payload; the rest stays as it came.
Result<uint64_t> decode_frame_header(std::vector<moq_lite::Bytes> &chunks);

} // namespace velk
