// The server's side of the MoQ set-up exchange: the client setup as read (with its bytes as they
// came) and the server setup written back.
#pragma once

#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/coding/message.hpp"
#include "moq-lite/parameters.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace moq_test_relay {

struct ClientSetup {
	std::vector<uint8_t> bytes; // the whole message: type, length, body
	std::vector<uint64_t> versions;
	moq_lite::Parameters parameters;
};

struct ServerSetup {
	uint64_t version;
	moq_lite::Parameters parameters;
};

// Type 0x20, a 16-bit length and the body; anything else does not decode.
moq_lite::Result<ClientSetup, moq_lite::DecodeError> decode_client_setup(moq_lite::Cursor &cursor);
// Type 0x21, a 16-bit length, the version and the parameter block.
void encode_server_setup(const ServerSetup &setup, moq_lite::BytesMut &buffer);

} // namespace moq_test_relay

namespace moq_lite {

template <> struct MessageCoding<moq_test_relay::ClientSetup> {
	static Result<moq_test_relay::ClientSetup, DecodeError> decode(Cursor &cursor, uint64_t)
	{
		return moq_test_relay::decode_client_setup(cursor);
	}
};

template <> struct MessageCoding<moq_test_relay::ServerSetup> {
	static void encode(const moq_test_relay::ServerSetup &setup, BytesMut &buffer, uint64_t)
	{
		moq_test_relay::encode_server_setup(setup, buffer);
	}
};

} // namespace moq_lite
