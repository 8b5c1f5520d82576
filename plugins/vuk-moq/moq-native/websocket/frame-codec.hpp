// WebSocket frames: writing one, and reading a connection's bytes into messages, pings, pongs and
// the close, with fragments reassembled and the size limits applied.
#pragma once

#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/result.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace moq_native {

namespace websocket_opcode {
inline constexpr uint8_t continuation = 0x0;
inline constexpr uint8_t text = 0x1;
inline constexpr uint8_t binary = 0x2;
inline constexpr uint8_t close = 0x8;
inline constexpr uint8_t ping = 0x9;
inline constexpr uint8_t pong = 0xa;
} // namespace websocket_opcode

enum class WebSocketRole { Client, Server };

struct WebSocketLimits {
	size_t max_message = size_t(64) << 20;
	size_t max_frame = size_t(16) << 20;
};

using WebSocketMask = std::array<uint8_t, 4>;

// Four fresh random bytes; a client masks every frame with its own.
WebSocketMask random_websocket_mask();

// One frame; with a mask the payload goes out masked with it.
std::vector<uint8_t> encode_websocket_frame(uint8_t opcode, bool fin, std::span<const uint8_t> payload,
					    std::optional<WebSocketMask> mask);
// A close frame's payload: the status code, then the reason.
std::vector<uint8_t> websocket_close_payload(uint16_t code, std::string_view reason);

struct WebSocketEvent {
	enum class Kind { Binary, Text, Ping, Pong, Close };
	Kind kind;
	moq_lite::Bytes payload; // the whole message; for a close the payload after the code
	std::optional<uint16_t> close_code;
};

// Reads what the peer sends: frames from a client must be masked, frames from a server must not.
class WebSocketReader {
      public:
	// The role is the reading side's own.
	explicit WebSocketReader(WebSocketRole role, WebSocketLimits limits = {});

	void push(std::span<const uint8_t> bytes);
	// The next complete event, or nothing until more bytes arrive; an error ends the connection.
	moq_lite::Result<std::optional<WebSocketEvent>, std::string> next();

      private:
	WebSocketRole role_;
	WebSocketLimits limits_;
	moq_lite::BytesMut buffer_;
	// A fragmented message in progress.
	std::optional<uint8_t> message_opcode_;
	std::vector<uint8_t> message_;
};

} // namespace moq_native
