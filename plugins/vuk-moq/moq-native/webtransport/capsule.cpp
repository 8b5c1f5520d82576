// Close capsules and the CONNECT stream reader.
#include "moq-native/webtransport/capsule.hpp"

#include "moq-lite/coding/varint.hpp"
#include "moq-native/http3/qpack.hpp"

#include <algorithm>

namespace moq_native {

namespace {

// Builds close capsules and turns the bytes of a CONNECT stream into events. Two parsers work in a
// row: the outer one splits HTTP/3 frames, and its DATA payloads feed the inner one, which keeps
// its state between pushes so that a capsule may spread over several DATA frames. Capsules from
// either level share one decoding step. The first error is stored, and each later push returns it
// again.
constexpr size_t max_close_value = 4 + max_close_reason;

Http3FrameRule capsule_rule(uint64_t type)
{
	// The limit is 4 bytes of code plus 1024 of reason, 1028 in all; a drain capsule may carry no
	// payload.
	if (type == close_session_capsule)
		return {Http3FrameRule::Kind::Keep, max_close_value};
	if (type == drain_session_capsule)
		return {Http3FrameRule::Kind::Keep, 0};
	return {};
}

} // namespace

std::vector<uint8_t> encode_capsule(uint64_t type, std::span<const uint8_t> value)
{
	return encode_http3_frame(type, value);
}

std::vector<uint8_t> encode_close_capsule(const WebTransportClose &close)
{
	// If byte 1024 of a longer reason is the second byte of a two-byte character, the size drops
	// to 1023 and the whole character is left out.
	size_t reason_size = std::min(close.reason.size(), max_close_reason);
	// Never cut inside a character: back off over continuation bytes.
	if (reason_size < close.reason.size())
		while (reason_size > 0 && (static_cast<uint8_t>(close.reason[reason_size]) & 0xc0) == 0x80)
			--reason_size;
	// The code goes in big-endian order: 258 becomes 0, 0, 1, 2.
	std::vector<uint8_t> value = {static_cast<uint8_t>(close.code >> 24), static_cast<uint8_t>(close.code >> 16),
				      static_cast<uint8_t>(close.code >> 8), static_cast<uint8_t>(close.code)};
	value.insert(value.end(), close.reason.begin(), close.reason.begin() + static_cast<ptrdiff_t>(reason_size));
	return encode_capsule(close_session_capsule, value);
}

moq_lite::Result<WebTransportClose, std::string> decode_close_capsule(std::span<const uint8_t> value)
{
	// Exactly 4 bytes is valid and means an empty reason.
	if (value.size() < 4)
		return std::string("close capsule without its code");
	if (value.size() > max_close_value)
		return std::string("close reason longer than 1024 bytes");
	WebTransportClose close;
	// Widened before the shift, as a byte promoted to int could overflow when shifted by 24.
	close.code = uint32_t(value[0]) << 24 | uint32_t(value[1]) << 16 | uint32_t(value[2]) << 8 | value[3];
	close.reason.assign(value.begin() + 4, value.end());
	return close;
}

std::vector<uint8_t> close_session_bytes(const WebTransportClose &close)
{
	return encode_http3_frame(http3::data_frame, encode_close_capsule(close));
}

ConnectStreamReader::ConnectStreamReader()
    : frames_([](uint64_t type) -> Http3FrameRule {
	      if (type == http3::headers_frame)
		      return {Http3FrameRule::Kind::Keep, http3::max_headers_payload};
	      // Payload is passed on piece by piece instead of being held whole, so it needs no size
	      // limit.
	      if (type == http3::data_frame)
		      return {Http3FrameRule::Kind::Stream, 0};
	      return capsule_rule(type);
      }),
      capsules_(capsule_rule)
{
}

moq_lite::Result<void, std::string> ConnectStreamReader::push(std::span<const uint8_t> bytes,
							      std::vector<ConnectStreamEvent> &events)
{
	if (!failed_.empty())
		return failed_;
	auto fail = [&](std::string text) -> moq_lite::Result<void, std::string> {
		failed_ = std::move(text);
		return failed_;
	};
	std::vector<Http3FramePiece> frames;
	if (auto pushed = frames_.push(bytes, frames); !pushed)
		return fail(std::move(pushed).error());
	std::vector<Http3FramePiece> capsules;
	for (auto &frame : frames) {
		if (frame.type == http3::headers_frame) {
			auto headers = decode_header_block(frame.bytes);
			if (!headers)
				return fail(std::move(headers).error());
			events.emplace_back(std::move(headers).value());
			continue;
		}
		if (frame.type == http3::data_frame) {
			if (auto pushed = capsules_.push(frame.bytes, capsules); !pushed)
				return fail(std::move(pushed).error());
		} else {
			capsules.push_back(std::move(frame));
		}
		// Emptied after each frame, so that events keep the order of the stream. Events added
		// before an error stay in the caller's vector.
		for (auto &capsule : capsules) {
			if (capsule.type == drain_session_capsule) {
				events.emplace_back(ConnectStreamDrain{});
				continue;
			}
			// capsule_rule keeps two types only, so what is not a drain is a close.
			auto close = decode_close_capsule(capsule.bytes);
			if (!close)
				return fail(std::move(close).error());
			events.emplace_back(std::move(close).value());
		}
		capsules.clear();
	}
	return {};
}

} // namespace moq_native
