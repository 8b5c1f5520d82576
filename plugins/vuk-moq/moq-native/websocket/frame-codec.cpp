// WebSocket frames: writing one, and reading a connection's bytes into messages, pings, pongs and
// the close, with fragments reassembled and the size limits applied.
#include "moq-native/websocket/frame-codec.hpp"

#include <gnutls/crypto.h>

#include <algorithm>
#include <cstring>

namespace moq_native {

// Converts between WebSocket frames and bytes. Encoding keeps no state, while WebSocketReader
// gathers pushed bytes in buffer_ and next() cuts whole frames from its front. Control frames and
// unfragmented messages come out directly; fragments collect in message_, with message_opcode_ set
// for as long as a message is open. A caller pushes what it received and then calls next() until
// it gives nothing, because one push can hold several events.
WebSocketMask random_websocket_mask()
{
	WebSocketMask mask{};
	gnutls_rnd(GNUTLS_RND_NONCE, mask.data(), mask.size());
	return mask;
}

std::vector<uint8_t> encode_websocket_frame(uint8_t opcode, bool fin, std::span<const uint8_t> payload,
					    std::optional<WebSocketMask> mask)
{
	std::vector<uint8_t> frame;
	// 14 is the longest header: 2 fixed bytes, 8 of extended length and 4 of mask, so the vector
	// never has to grow.
	frame.reserve(payload.size() + 14);
	frame.push_back(static_cast<uint8_t>((fin ? 0x80 : 0) | opcode));
	const uint8_t mask_bit = mask ? 0x80 : 0;
	const uint64_t size = payload.size();
	// The length takes the shortest form: 125 fits the second byte, 300 becomes 126 then 0x01
	// 0x2c, and 70000 becomes 127 then eight bytes, high byte first.
	if (size < 126) {
		frame.push_back(static_cast<uint8_t>(mask_bit | size));
	} else if (size <= 0xffff) {
		frame.push_back(mask_bit | 126);
		frame.push_back(static_cast<uint8_t>(size >> 8));
		frame.push_back(static_cast<uint8_t>(size));
	} else {
		frame.push_back(mask_bit | 127);
		for (int shift = 56; shift >= 0; shift -= 8)
			frame.push_back(static_cast<uint8_t>(size >> shift));
	}
	// Where the payload will begin; for 300 masked bytes that is 4 + 4 = 8.
	const size_t start = frame.size() + (mask ? 4 : 0);
	if (mask)
		frame.insert(frame.end(), mask->begin(), mask->end());
	frame.insert(frame.end(), payload.begin(), payload.end());
	// Masks the copy inside the frame, so the caller's payload stays unchanged.
	if (mask)
		for (size_t i = 0; i < payload.size(); ++i)
			frame[start + i] ^= (*mask)[i & 3];
	return frame;
}

std::vector<uint8_t> websocket_close_payload(uint16_t code, std::string_view reason)
{
	// Control frames carry at most 125 bytes.
	const size_t kept = std::min<size_t>(reason.size(), 123);
	// Two bytes of code plus at most 123 of reason make 125. Code 1000 is written as 0x03 0xe8.
	std::vector<uint8_t> payload(2 + kept);
	payload[0] = static_cast<uint8_t>(code >> 8);
	payload[1] = static_cast<uint8_t>(code);
	std::copy_n(reason.begin(), kept, payload.begin() + 2);
	return payload;
}

WebSocketReader::WebSocketReader(WebSocketRole role, WebSocketLimits limits) : role_(role), limits_(limits) {}

void WebSocketReader::push(std::span<const uint8_t> bytes)
{
	buffer_.append(bytes);
}

moq_lite::Result<std::optional<WebSocketEvent>, std::string> WebSocketReader::next()
{
	using Answer = moq_lite::Result<std::optional<WebSocketEvent>, std::string>;
	// Goes round again only after a fragment that is not the last; every other path returns.
	for (;;) {
		const uint8_t *head = buffer_.data();
		const size_t available = buffer_.size();
		// Here and at the later length checks nothing has been consumed, so the next call parses
		// the same header again from its first byte.
		if (available < 2)
			return Answer(std::nullopt);
		const bool fin = head[0] & 0x80;
		const uint8_t opcode = head[0] & 0x0f;
		const bool masked = head[1] & 0x80;
		uint64_t size = head[1] & 0x7f;
		size_t header = 2;
		// These bits belong to extensions, and the client request in handshake.cpp offers none.
		if (head[0] & 0x70)
			return moq_lite::failure(std::string("reserved bits set in a WebSocket frame"));
		if (masked != (role_ == WebSocketRole::Server))
			return moq_lite::failure(std::string(masked ? "masked frame from the server"
								    : "unmasked frame from the client"));
		if (size == 126) {
			if (available < 4)
				return Answer(std::nullopt);
			size = (uint64_t(head[2]) << 8) | head[3];
			header = 4;
		} else if (size == 127) {
			if (available < 10)
				return Answer(std::nullopt);
			size = 0;
			for (int i = 0; i < 8; ++i)
				size = (size << 8) | head[2 + i];
			header = 10;
		}
		// Bit 0x08 separates control opcodes (8 to 15) from data opcodes. By now size is the real
		// length, with the extended forms already resolved.
		const bool control = opcode & 0x08;
		if (control && (!fin || size > 125))
			return moq_lite::failure(std::string("invalid WebSocket control frame"));
		// Tested before the payload has arrived, so a huge announced length fails on the header
		// alone instead of filling buffer_. It also precedes the sum header + size below.
		if (size > limits_.max_frame)
			return moq_lite::failure(std::string("WebSocket frame too large"));
		if (masked)
			header += 4;
		if (available < header + size)
			return Answer(std::nullopt);

		uint8_t *payload = buffer_.data() + header;
		// Unmasking in place must happen exactly once per frame. It waits until the whole frame is
		// there, and the frame is consumed right after; a second pass would mask it again.
		if (masked) {
			const uint8_t *mask = payload - 4;
			for (size_t i = 0; i < size; ++i)
				payload[i] ^= mask[i & 3];
		}
		// head and payload point into buffer_ and must not be used after this.
		buffer_.advance(header);
		moq_lite::Bytes data = buffer_.split_to(static_cast<size_t>(size));

		// Returns without touching message_, so a ping between two fragments leaves the open
		// message intact.
		if (control) {
			switch (opcode) {
			case websocket_opcode::ping:
				return Answer(
					WebSocketEvent{WebSocketEvent::Kind::Ping, std::move(data), std::nullopt});
			case websocket_opcode::pong:
				return Answer(
					WebSocketEvent{WebSocketEvent::Kind::Pong, std::move(data), std::nullopt});
			case websocket_opcode::close: {
				// A close payload is either empty, giving no code, or starts with a two-byte code;
				// one byte is neither.
				if (data.size() == 1)
					return moq_lite::failure(std::string("invalid WebSocket close frame"));
				std::optional<uint16_t> code;
				if (data.size() >= 2) {
					code = static_cast<uint16_t>((data[0] << 8) | data[1]);
					data = data.slice(2, data.size());
				}
				return Answer(WebSocketEvent{WebSocketEvent::Kind::Close, std::move(data), code});
			}
			default:
				return moq_lite::failure("unknown WebSocket opcode " + std::to_string(opcode));
			}
		}

		if (opcode == websocket_opcode::continuation) {
			if (!message_opcode_)
				return moq_lite::failure(std::string("WebSocket continuation without a message"));
		} else if (opcode == websocket_opcode::text || opcode == websocket_opcode::binary) {
			if (message_opcode_)
				return moq_lite::failure(std::string("WebSocket message inside a fragmented message"));
			// A message in a single frame skips message_ and its copying.
			if (fin) {
				if (data.size() > limits_.max_message)
					return moq_lite::failure(std::string("WebSocket message too large"));
				const auto kind = opcode == websocket_opcode::text ? WebSocketEvent::Kind::Text
										   : WebSocketEvent::Kind::Binary;
				return Answer(WebSocketEvent{kind, std::move(data), std::nullopt});
			}
			// No return here: the first fragment falls through to the append below.
			message_opcode_ = opcode;
		} else {
			return moq_lite::failure("unknown WebSocket opcode " + std::to_string(opcode));
		}
		// Checked before appending, so message_ never exceeds max_message however many fragments
		// come.
		if (message_.size() + data.size() > limits_.max_message)
			return moq_lite::failure(std::string("WebSocket message too large"));
		message_.insert(message_.end(), data.begin(), data.end());
		if (!fin)
			continue;
		// The kind comes from the first fragment, as the last one carries the continuation opcode.
		const auto kind = *message_opcode_ == websocket_opcode::text ? WebSocketEvent::Kind::Text
									     : WebSocketEvent::Kind::Binary;
		message_opcode_.reset();
		return Answer(WebSocketEvent{kind, moq_lite::Bytes(std::exchange(message_, {})), std::nullopt});
	}
}

} // namespace moq_native
