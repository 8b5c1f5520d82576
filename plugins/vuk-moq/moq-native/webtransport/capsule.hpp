// Capsules on a WebTransport session's CONNECT stream: the close capsule with its 32-bit code and
// reason, and the reader of that stream that yields header blocks and capsules from its bytes.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-native/http3/frame.hpp"
#include "moq-native/webtransport/set-up.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace moq_native {

inline constexpr uint64_t close_session_capsule = 0x2843;
inline constexpr uint64_t drain_session_capsule = 0x78ae;
// A close reason is at most 1024 bytes.
inline constexpr size_t max_close_reason = 1024;

struct WebTransportClose {
	uint32_t code = 0;
	std::string reason;
	friend bool operator==(const WebTransportClose &, const WebTransportClose &) = default;
};

std::vector<uint8_t> encode_capsule(uint64_t type, std::span<const uint8_t> value);
// A longer reason is cut to 1024 bytes, at a character boundary.
std::vector<uint8_t> encode_close_capsule(const WebTransportClose &close);
moq_lite::Result<WebTransportClose, std::string> decode_close_capsule(std::span<const uint8_t> value);
// The close capsule as it goes on the CONNECT stream: inside a DATA frame.
std::vector<uint8_t> close_session_bytes(const WebTransportClose &close);

// What a CONNECT stream carried: a header block (the request, a response or trailers), a close,
// or the peer's request to drain.
struct ConnectStreamDrain {
	friend bool operator==(const ConnectStreamDrain &, const ConnectStreamDrain &) = default;
};
using ConnectStreamEvent = std::variant<std::vector<Http3Header>, WebTransportClose, ConnectStreamDrain>;

// Reads HEADERS frames, and capsules inside DATA frames (or sent bare, which share a frame's
// shape); other frames and capsules are skipped unread.
class ConnectStreamReader {
      public:
	ConnectStreamReader();
	// Consumes every byte; an error (an oversized or malformed frame) ends the reader.
	moq_lite::Result<void, std::string> push(std::span<const uint8_t> bytes,
						 std::vector<ConnectStreamEvent> &events);
	bool at_boundary() const { return frames_.at_boundary() && capsules_.at_boundary(); }

      private:
	Http3FrameParser frames_;
	Http3FrameParser capsules_;
	std::string failed_;
};

} // namespace moq_native
