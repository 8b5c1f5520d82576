// Layouts of the set-up messages.
#include "moq-lite/setup.hpp"

#include "moq-lite/coding/varint.hpp"
#include "moq-lite/panic.hpp"

#include <cstdio>

namespace moq_lite {

namespace {

constexpr uint64_t ietf7_server_type = 0x41;
// The IETF draft 7 offer is never sent by this client; its code is kept for completeness.
constexpr uint64_t ietf7_client_type = 0x40;
constexpr uint64_t max_u16 = 0xFFFF;

std::string hex_u64(uint64_t value)
{
	char text[24];
	std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
	return text;
}

std::string hex_bytes(const Bytes &bytes)
{
	std::string text = "[";
	for (size_t i = 0; i < bytes.size(); ++i) {
		// Exactly a space, two digits and the terminator; the bytes 01 and ab come out as "[01
		// ab]".
		char byte[4];
		std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", bytes[i]);
		text += byte;
	}
	return text + "]";
}

// Big-endian: 0x01 0x2c gives 300. The length is checked before the copy, so Short leaves the
// cursor unmoved.
Result<uint64_t, DecodeError> decode_u16(Cursor &cursor)
{
	if (cursor.remaining() < 2)
		return DecodeError::Short;
	uint8_t bytes[2];
	cursor.copy_to(bytes, 2);
	return (uint64_t(bytes[0]) << 8) | bytes[1];
}

} // namespace

uint64_t client_setup_type(Version kind)
{
	switch (kind) {
	case Version::Lite:
		return 0x00;
	case Version::Ietf7:
		return ietf7_client_type;
	case Version::Ietf14:
		return 0x20;
	}
	// Reached only by a value outside the enumerators, since each of them returns above.
	panic("unknown set-up version");
}

std::optional<uint64_t> server_setup_type(Version kind)
{
	switch (kind) {
	case Version::Lite:
		return std::nullopt;
	case Version::Ietf7:
		return ietf7_server_type;
	case Version::Ietf14:
		return expect_ietf14_setup;
	}
	panic("unknown set-up version");
}

// An unknown number gives nothing rather than a panic, because the version comes from the peer and
// not from this program.
std::optional<Flavour> flavour_of(uint64_t version)
{
	switch (version) {
	case lite_version_2:
	case lite_version_1:
		return Flavour::Lite;
	case ietf_version_14:
		return Flavour::Ietf;
	default:
		return std::nullopt;
	}
}

void Setup::encode(const Client &client, BytesMut &buffer)
{
	// The length goes out ahead of the body, so it is added up first: the version count, each
	// version and the parameters, but neither the type nor the length field. It must match what is
	// appended below, or the receiver cuts the body in the wrong place.
	size_t body = varint_size_usize(client.versions.size()) + client.parameters.size();
	for (uint64_t version : client.versions)
		body += varint_size(version);
	varint_encode_u64(client_setup_type(client.kind), buffer);
	if (client.kind == Version::Ietf14) {
		// The Ietf14 length field has 16 bits; without this check the casts below would silently
		// drop the higher ones. A body of 300 bytes is written as 0x01 0x2c.
		invariant(body <= max_u16, "message be huge");
		buffer.push_back(static_cast<uint8_t>(body >> 8));
		buffer.push_back(static_cast<uint8_t>(body));
	} else {
		varint_encode_usize(body, buffer);
	}
	varint_encode_usize(client.versions.size(), buffer);
	for (uint64_t version : client.versions)
		varint_encode_u64(version, buffer);
	buffer.append(client.parameters.span());
}

Result<Server, DecodeError> Setup::decode_server(Cursor &cursor, uint64_t expected_type)
{
	// Stays in force when the Lite form is expected: no type is read and the length comes first.
	uint64_t type = expect_lite_setup;
	if (expected_type != expect_lite_setup) {
		auto decoded = varint_decode(cursor);
		if (!decoded)
			return std::move(decoded).error();
		type = *decoded;
		const bool known = type == 0x00 || type == expect_ietf14_setup || type == ietf7_server_type;
		// expected_type is not 0x00 in this branch, so a received 0x00 counts as known but still
		// fails the comparison.
		if (!known || type != expected_type)
			return DecodeError::InvalidValue;
	}
	// Mirrors encode: two fixed bytes for Ietf14, a varint for the others.
	auto length = type == expect_ietf14_setup ? decode_u16(cursor) : varint_decode(cursor);
	if (!length)
		return std::move(length).error();
	// Waits for the whole body before touching it. Type and length are already consumed from this
	// cursor, but Reader::Decode starts a fresh one at the front of its buffer after each Short,
	// so they are simply read again.
	if (cursor.remaining() < *length)
		return DecodeError::Short;
	Limited<Cursor> body(cursor, static_cast<size_t>(*length));
	auto version = varint_decode(body);
	if (!version)
		return std::move(version).error();
	// Whatever the version leaves of the body is the parameter block, possibly empty: a 10-byte
	// body with an 8-byte version leaves 2.
	std::vector<uint8_t> parameters(body.remaining());
	body.copy_to(parameters.data(), parameters.size());
	return Server{*version, Bytes(std::move(parameters))};
}

std::string debug_string(Version kind)
{
	switch (kind) {
	case Version::Lite:
		return "Lite";
	case Version::Ietf7:
		return "Ietf7";
	case Version::Ietf14:
		return "Ietf14";
	}
	// Unlike the switches above, an odd value here does not stop the program, as the text is only
	// for display.
	return "?";
}

std::string debug_string(const Client &client)
{
	std::string versions = "[";
	for (size_t i = 0; i < client.versions.size(); ++i)
		versions += (i ? ", " : "") + hex_u64(client.versions[i]);
	versions += "]";
	return "Client { kind: " + debug_string(client.kind) + ", versions: " + versions +
	       ", parameters: " + hex_bytes(client.parameters) + " }";
}

std::string debug_string(const Server &server)
{
	return "Server { version: " + hex_u64(server.version) + ", parameters: " + hex_bytes(server.parameters) + " }";
}

} // namespace moq_lite
