// How a WebSocket session carries the MoQ layer's streams: one binary message per frame, a type
// byte then varints, and the stream ids laid out as QUIC lays them out.
#pragma once

#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/result.hpp"
#include "moq-native/websocket/frame-codec.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace moq_native {

namespace framing_type {
inline constexpr uint8_t stream = 0x08;
inline constexpr uint8_t stream_fin = 0x09;
inline constexpr uint8_t reset = 0x04;
inline constexpr uint8_t stop = 0x05;
inline constexpr uint8_t close = 0x1d;
} // namespace framing_type

struct FramingFrame {
	uint8_t type = 0;
	uint64_t stream_id = 0; // not for a close
	uint64_t code = 0;      // reset, stop and close
	moq_lite::Bytes data;   // stream data
	std::string reason;     // close, invalid UTF-8 replaced

	friend bool operator==(const FramingFrame &, const FramingFrame &) = default;
};

std::vector<uint8_t> encode_framing_stream(uint64_t stream_id, bool fin, std::span<const uint8_t> data);
std::vector<uint8_t> encode_framing_reset(uint64_t stream_id, uint64_t code);
std::vector<uint8_t> encode_framing_stop(uint64_t stream_id, uint64_t code);
std::vector<uint8_t> encode_framing_close(uint64_t code, std::string_view reason);

// An unknown type or a message that ends inside an integer is an error of the session.
moq_lite::Result<FramingFrame, std::string> decode_framing(moq_lite::Bytes message);

// 4 times the sequence number, plus 2 for a unidirectional stream, plus 1 for the server's;
// "stream ID too large" from 2^62 on.
moq_lite::Result<uint64_t, std::string> framing_stream_id(WebSocketRole opener, bool unidirectional, uint64_t sequence);
inline WebSocketRole framing_stream_opener(uint64_t id)
{
	return id & 1 ? WebSocketRole::Server : WebSocketRole::Client;
}
inline bool framing_stream_unidirectional(uint64_t id)
{
	return id & 2;
}

// Well-formed UTF-8 as it is; each ill-formed sequence becomes U+FFFD.
std::string utf8_with_replacement(std::span<const uint8_t> bytes);

} // namespace moq_native
