// How a WebSocket session carries the MoQ layer's streams: one binary message per frame, a type
// byte then varints, and the stream ids laid out as QUIC lays them out.
#include "moq-native/websocket/stream-messages.hpp"

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/varint.hpp"

#include <cstdio>

namespace moq_native {

namespace {

// Translates between stream frames and the bytes of one message, and works out stream ids. The
// encoders start from the type byte and append varints, then any data or reason, which needs no
// length because it runs to the end of the message. Decoding goes the other way and reports bad
// input as an error text instead of throwing it. A close reason passes through the UTF-8 repair,
// so the text handed on is well formed whatever the peer sent.
std::vector<uint8_t> with_type(uint8_t type)
{
	return {type};
}

std::string hex_byte(uint8_t byte)
{
	char text[8];
	std::snprintf(text, sizeof text, "0x%02x", byte);
	return text;
}

} // namespace

std::vector<uint8_t> encode_framing_stream(uint64_t stream_id, bool fin, std::span<const uint8_t> data)
{
	auto message = with_type(fin ? framing_type::stream_fin : framing_type::stream);
	moq_lite::varint_encode_u64(stream_id, message);
	message.insert(message.end(), data.begin(), data.end());
	return message;
}

std::vector<uint8_t> encode_framing_reset(uint64_t stream_id, uint64_t code)
{
	auto message = with_type(framing_type::reset);
	moq_lite::varint_encode_u64(stream_id, message);
	moq_lite::varint_encode_u64(code, message);
	return message;
}

std::vector<uint8_t> encode_framing_stop(uint64_t stream_id, uint64_t code)
{
	auto message = with_type(framing_type::stop);
	moq_lite::varint_encode_u64(stream_id, message);
	moq_lite::varint_encode_u64(code, message);
	return message;
}

std::vector<uint8_t> encode_framing_close(uint64_t code, std::string_view reason)
{
	auto message = with_type(framing_type::close);
	moq_lite::varint_encode_u64(code, message);
	message.insert(message.end(), reason.begin(), reason.end());
	return message;
}

moq_lite::Result<FramingFrame, std::string> decode_framing(moq_lite::Bytes message)
{
	if (message.empty())
		return moq_lite::failure(std::string("empty frame"));
	moq_lite::Cursor cursor(message.span());
	FramingFrame frame;
	cursor.copy_to(&frame.type, 1);
	// Leaves out untouched when the varint is cut short, and the caller then returns the truncated
	// error.
	auto integer = [&](uint64_t &out) {
		auto value = moq_lite::varint_decode(cursor);
		if (value.ok())
			out = value.value();
		return value.ok();
	};
	const auto truncated = moq_lite::failure("frame ends inside an integer: type " + hex_byte(frame.type));
	switch (frame.type) {
	case framing_type::stream:
	case framing_type::stream_fin:
		if (!integer(frame.stream_id))
			return truncated;
		// Empty when the message stops after the id, which is how an end without data arrives.
		frame.data = message.slice(cursor.position(), message.size());
		return frame;
	case framing_type::reset:
	case framing_type::stop:
		if (!integer(frame.stream_id) || !integer(frame.code))
			return truncated;
		return frame;
	case framing_type::close:
		if (!integer(frame.code))
			return truncated;
		frame.reason = utf8_with_replacement(message.span().subspan(cursor.position()));
		return frame;
	default:
		return moq_lite::failure("unknown frame type " + hex_byte(frame.type));
	}
}

moq_lite::Result<uint64_t, std::string> framing_stream_id(WebSocketRole opener, bool unidirectional, uint64_t sequence)
{
	// The lowest bit is the opener and the next the direction: a server's one-way stream with
	// sequence 3 has low 3 and id 3 * 4 + 3 = 15.
	const uint64_t low = (unidirectional ? 2 : 0) | (opener == WebSocketRole::Server ? 1 : 0);
	// Keeps ids below 2^62, the end of QUIC's varint range: the largest sequence, 2^60 - 1, gives
	// at most 2^62 - 1.
	if (sequence >= (uint64_t(1) << 60))
		return moq_lite::failure(std::string("stream ID too large"));
	return sequence * 4 + low;
}

std::string utf8_with_replacement(std::span<const uint8_t> bytes)
{
	static constexpr std::string_view replacement = "\xef\xbf\xbd";
	std::string text;
	text.reserve(bytes.size());
	size_t i = 0;
	while (i < bytes.size()) {
		const uint8_t first = bytes[i];
		size_t length = 0;
		// Narrowed below for four first bytes: e0 and f0 to refuse overlong forms, ed to refuse
		// surrogates, f4 to stay within U+10FFFF.
		uint8_t low = 0x80, high = 0xbf; // the range of the second byte
		if (first < 0x80) {
			text.push_back(static_cast<char>(first));
			++i;
			continue;
		}
		if (first >= 0xc2 && first <= 0xdf) {
			length = 2;
		} else if (first >= 0xe0 && first <= 0xef) {
			length = 3;
			low = first == 0xe0 ? 0xa0 : 0x80;
			high = first == 0xed ? 0x9f : 0xbf;
		} else if (first >= 0xf0 && first <= 0xf4) {
			length = 4;
			low = first == 0xf0 ? 0x90 : 0x80;
			high = first == 0xf4 ? 0x8f : 0xbf;
		}
		// The longest start of a well-formed sequence becomes one replacement.
		size_t taken = 1;
		// A length of 0 marks a byte that cannot start a sequence, so it is replaced alone. For e2
		// 82 41 the loop stops at 41 with taken 2: one replacement, then the letter A. For ed a0
		// 80 each byte gets its own.
		while (length && taken < length && i + taken < bytes.size()) {
			const uint8_t next = bytes[i + taken];
			const bool fits = taken == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xbf;
			if (!fits)
				break;
			++taken;
		}
		if (length && taken == length)
			text.append(reinterpret_cast<const char *>(bytes.data() + i), length);
		else
			text.append(replacement);
		// At least one byte is always consumed, so the loop ends.
		i += taken;
	}
	return text;
}

} // namespace moq_native
