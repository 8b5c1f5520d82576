// The set-up exchange: the client's offer of protocol versions with its parameters, the server's
// choice, and the version numbers that decide which flavour of session follows.
#pragma once

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/coding/decode-error.hpp"
#include "moq-lite/coding/message.hpp"
#include "moq-lite/result.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moq_lite {

// The flavour of the set-up messages themselves.
enum class Version { Lite, Ietf7, Ietf14 };

// Type codes of the client set-up message.
uint64_t client_setup_type(Version kind);
// Type codes of the server set-up message; Lite has no type field.
std::optional<uint64_t> server_setup_type(Version kind);

// The stream version a set-up stream is read with: the server set-up type expected, or this for
// the Lite form without a type field.
inline constexpr uint64_t expect_lite_setup = 0x00;
inline constexpr uint64_t expect_ietf14_setup = 0x21;

// Protocol versions.
inline constexpr uint64_t lite_version_2 = 0xff0dad02;
inline constexpr uint64_t lite_version_1 = 0xff0dad01;
inline constexpr uint64_t ietf_version_14 = 0xff00000e;
// What the client offers, most preferred first.
inline constexpr std::array<uint64_t, 3> client_versions = {lite_version_2, lite_version_1, ietf_version_14};

enum class Flavour { Lite, Ietf };
// The flavour a server's version selects; nothing for a version the library does not speak.
std::optional<Flavour> flavour_of(uint64_t version);

// The client's implementation name (parameter 7); its value for the max request id (parameter 2).
inline constexpr std::string_view implementation_identifier = "moq-lite-vk";
static_assert(implementation_identifier.size() == 11);
inline constexpr uint64_t client_max_request_id = 0xFFFFFFFF;

struct Client {
	Version kind;
	std::vector<uint64_t> versions;
	Bytes parameters; // an encoded parameter block
};

struct Server {
	uint64_t version;
	Bytes parameters; // the raw block, decoded only by a flavour that needs it
};

struct Setup {
	// Stops the program for an Ietf14 body above 0xFFFF bytes or a version of 2^62 or more.
	static void encode(const Client &client, BytesMut &buffer);
	// expected_type: a server set-up type code, or expect_lite_setup.
	static Result<Server, DecodeError> decode_server(Cursor &cursor, uint64_t expected_type);
};

template <> struct MessageCoding<Client> {
	static void encode(const Client &client, BytesMut &buffer, uint64_t) { Setup::encode(client, buffer); }
};

template <> struct MessageCoding<Server> {
	static Result<Server, DecodeError> decode(Cursor &cursor, uint64_t expected_type)
	{
		return Setup::decode_server(cursor, expected_type);
	}
};

std::string debug_string(Version kind);
std::string debug_string(const Client &client);
std::string debug_string(const Server &server);

} // namespace moq_lite
