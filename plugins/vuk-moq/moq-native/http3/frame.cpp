// HTTP/3 frames, SETTINGS and the incremental record parser.
#include "moq-native/http3/frame.hpp"

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/varint.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace moq_native {

namespace {

// The length of a varint from its first byte.
size_t varint_length_of(uint8_t first)
{
	// The top two bits of the first byte give the length as a power of two: 0x04 >> 6 is 0, so 1
	// byte; 0x40 gives 1, so 2 bytes; 0xc0 gives 3, so 8 bytes.
	return size_t(1) << (first >> 6);
}

} // namespace

const std::vector<Http3Setting> &webtransport_settings()
{
	static const std::vector<Http3Setting> settings = {
		{http3::setting_enable_connect_protocol, 1},
		{http3::setting_h3_datagram, 1},
		{0xffd277, 1},
		{0xc671706a, 1},
		{0x2b603743, 1},
		{0x2b603742, 1},
	};
	return settings;
}

std::vector<uint8_t> encode_varint(uint64_t value)
{
	std::vector<uint8_t> bytes;
	moq_lite::varint_encode_u64(value, bytes);
	return bytes;
}

std::vector<uint8_t> encode_http3_frame(uint64_t type, std::span<const uint8_t> payload)
{
	std::vector<uint8_t> bytes;
	moq_lite::varint_encode_u64(type, bytes);
	moq_lite::varint_encode_usize(payload.size(), bytes);
	bytes.insert(bytes.end(), payload.begin(), payload.end());
	return bytes;
}

std::vector<uint8_t> encode_settings_payload(const std::vector<Http3Setting> &settings)
{
	std::vector<uint8_t> bytes;
	for (const auto &setting : settings) {
		moq_lite::varint_encode_u64(setting.id, bytes);
		moq_lite::varint_encode_u64(setting.value, bytes);
	}
	return bytes;
}

// Reads id and value pairs until the payload is used up, so an empty payload gives an empty list.
// The pairs keep their wire order; the set serves only to spot a repeated id.
moq_lite::Result<std::vector<Http3Setting>, std::string> decode_settings_payload(std::span<const uint8_t> payload)
{
	moq_lite::Cursor cursor(payload);
	std::vector<Http3Setting> settings;
	std::set<uint64_t> seen;
	while (cursor.remaining() > 0) {
		auto id = moq_lite::varint_decode(cursor);
		if (!id)
			return std::string("truncated SETTINGS frame");
		auto value = moq_lite::varint_decode(cursor);
		if (!value)
			return std::string("truncated SETTINGS frame");
		if (!seen.insert(*id).second)
			return "repeated setting " + std::to_string(*id);
		settings.push_back({*id, *value});
	}
	return settings;
}

std::vector<uint8_t> control_stream_preface(const std::vector<Http3Setting> &settings)
{
	// The stream type stands bare, outside any frame, and the SETTINGS frame follows it. With no
	// settings the result is the three bytes 00 04 00: stream type, frame type, length 0.
	std::vector<uint8_t> bytes = encode_varint(http3::control_stream);
	const auto frame = encode_http3_frame(http3::settings_frame, encode_settings_payload(settings));
	bytes.insert(bytes.end(), frame.begin(), frame.end());
	return bytes;
}

std::vector<uint8_t> webtransport_stream_prefix(bool bidirectional, uint64_t session_id)
{
	std::vector<uint8_t> bytes;
	// Both signal values are above 63, so they need a two-byte varint: 0x41 goes out as 40 41.
	moq_lite::varint_encode_u64(bidirectional ? http3::webtransport_bidi_stream : http3::webtransport_uni_stream,
				    bytes);
	moq_lite::varint_encode_u64(session_id, bytes);
	return bytes;
}

moq_lite::Result<void, std::string> Http3FrameParser::push(std::span<const uint8_t> bytes,
							   std::vector<Http3FramePiece> &pieces)
{
	// After an error the position in the byte stream is lost, so every later call returns the same
	// message. Pieces appended before the error stay in the caller's vector.
	if (!failed_.empty())
		return failed_;
	size_t at = 0;
	while (at < bytes.size()) {
		if (!in_payload_) {
			// The header is two varints, at most 16 bytes: collect it a byte at a time.
			header_.push_back(bytes[at++]);
			const size_t type_length = varint_length_of(header_[0]);
			// Strictly more than the type is needed, because the first byte of the length tells
			// how long the length is. For the bytes 40 41 05 the type takes 2, so the third must
			// arrive before the next step can look at it.
			if (header_.size() <= type_length)
				continue;
			const size_t length_length = varint_length_of(header_[type_length]);
			if (header_.size() < type_length + length_length)
				continue;
			moq_lite::Cursor cursor(header_);
			// Both varints are complete here, so the decodes cannot run short and are dereferenced
			// without a check.
			type_ = *moq_lite::varint_decode(cursor);
			left_ = *moq_lite::varint_decode(cursor);
			header_.clear();
			rule_ = rules_(type_);
			// The limit is tested on the announced length, before the reserve below, so a peer
			// cannot make the parser allocate more than the rule allows. Skip and Stream records
			// have no limit.
			if (rule_.kind == Http3FrameRule::Kind::Keep && left_ > rule_.limit) {
				failed_ = "record of type " + std::to_string(type_) +
					  " too large: " + std::to_string(left_) + " bytes";
				return failed_;
			}
			kept_.clear();
			// An empty record is finished with its header. Entering the payload state would hold
			// its piece back until another byte came, since the loop runs only while there is
			// input.
			if (left_ == 0) {
				if (rule_.kind != Http3FrameRule::Kind::Skip)
					pieces.push_back({type_, {}, true});
				continue;
			}
			in_payload_ = true;
			if (rule_.kind == Http3FrameRule::Kind::Keep)
				kept_.reserve(static_cast<size_t>(left_));
		} else {
			// Takes what is left of the record or of the input, whichever is shorter. With 10
			// bytes left and 4 at hand it takes 4, and the next push goes on with 6.
			const size_t take = static_cast<size_t>(std::min<uint64_t>(left_, bytes.size() - at));
			const auto piece = bytes.subspan(at, take);
			at += take;
			left_ -= take;
			if (rule_.kind == Http3FrameRule::Kind::Stream)
				pieces.push_back({type_, std::vector<uint8_t>(piece.begin(), piece.end()), left_ == 0});
			else if (rule_.kind == Http3FrameRule::Kind::Keep)
				kept_.insert(kept_.end(), piece.begin(), piece.end());
			if (left_ == 0) {
				if (rule_.kind == Http3FrameRule::Kind::Keep)
					pieces.push_back({type_, std::exchange(kept_, {}), true});
				in_payload_ = false;
			}
		}
	}
	return {};
}

} // namespace moq_native
