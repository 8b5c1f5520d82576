// One media frame, and its form as the payload of one MoQ frame: a varint timestamp, then the data.
#include "velk/model/frame.hpp"

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/varint.hpp"

namespace velk {

size_t Frame::payload_size() const
{
	size_t total = 0;
	for (const auto &chunk : payload)
		total += chunk.size();
	return total;
}

std::string to_string(const Frame &frame)
{
	return "Frame { timestamp: " + std::to_string(frame.timestamp) +
	       ", keyframe: " + (frame.keyframe ? "true" : "false") +
	       ", payload: " + std::to_string(frame.payload_size()) + " bytes }";
}

moq_lite::Bytes encode_frame_header(uint64_t timestamp)
{
	std::vector<uint8_t> header;
	header.reserve(8);
	moq_lite::varint_encode_u64(timestamp, header);
	return moq_lite::Bytes(std::move(header));
}

Result<uint64_t> decode_frame_header(std::vector<moq_lite::Bytes> &chunks)
{
	moq_lite::ChunkChain chain(chunks);
	size_t before = chain.remaining();
	auto timestamp = moq_lite::varint_decode(chain);
	if (!timestamp)
		return Error(timestamp.error());

	// Drop the header bytes by slicing, so the codec data is never copied.
	size_t consumed = before - chain.remaining();
	size_t first = 0;
	while (consumed > 0) {
		moq_lite::Bytes &chunk = chunks[first];
		if (chunk.size() <= consumed) {
			consumed -= chunk.size();
			first++;
		} else {
			chunk = chunk.slice(consumed, chunk.size());
			consumed = 0;
		}
	}
	chunks.erase(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(first));
	return *timestamp;
}

} // namespace velk
