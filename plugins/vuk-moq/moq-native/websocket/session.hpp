// The MoQ transport over one WebSocket connection: streams carried in framing messages, in client
// or server role. Two tasks on the runtime move the bytes: one reads and dispatches the peer's
// messages (answering pings and the close), one writes what the streams queued.
#pragma once

#include "moq-lite/transport/session.hpp"
#include "moq-native/websocket/byte-stream.hpp"
#include "moq-native/websocket/frame-codec.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace moq_native {

struct WebSocketSessionOptions {
	WebSocketLimits limits;
	// Unread bytes of all streams together beyond which the connection is not read further.
	size_t receive_buffer = size_t(16) << 20;
	// Queued bytes beyond which writes wait.
	size_t send_buffer = size_t(1) << 20;
};

// Takes over a stream whose opening handshake is done; bytes read past the handshake come first.
// Dropping the session closes it with code 0; its tasks finish the close on their own.
std::shared_ptr<moq_lite::Session> websocket_session(std::unique_ptr<ByteStream> stream, WebSocketRole role,
						     std::vector<uint8_t> already_read = {},
						     WebSocketSessionOptions options = {});

} // namespace moq_native
