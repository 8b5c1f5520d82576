// Layouts of the set-up messages as the relay reads and writes them.
#include "relay/setup-exchange.hpp"

#include "moq-lite/coding/varint.hpp"
#include "moq-lite/panic.hpp"
#include "moq-lite/setup.hpp"

namespace moq_test_relay {

namespace {

// Turns set-up messages into structs and back. Decoding checks the type, asks for more until the
// whole length-prefixed body is there, then reads versions and parameters through a view limited
// to that body; encoding measures the body first, because its length goes out ahead of it.
constexpr uint64_t client_setup_type = 0x20;
constexpr uint64_t server_setup_type = 0x21;
constexpr size_t max_versions = 64;

} // namespace

moq_lite::Result<ClientSetup, moq_lite::DecodeError> decode_client_setup(moq_lite::Cursor &cursor)
{
	using moq_lite::DecodeError;
	const moq_lite::Cursor start = cursor;
	auto type = moq_lite::varint_decode(cursor);
	if (!type)
		return std::move(type).error();
	if (*type != client_setup_type)
		return DecodeError::InvalidValue;
	if (cursor.remaining() < 2)
		return DecodeError::Short;
	uint8_t length_bytes[2];
	cursor.copy_to(length_bytes, 2);
	// High byte first: 0x01 0x2C gives 1 * 256 + 44 = 300.
	const size_t length = size_t(length_bytes[0]) << 8 | length_bytes[1];
	if (cursor.remaining() < length)
		return DecodeError::Short;

	// Inside a complete frame a short body is malformed, not a reason to wait for more.
	auto malformed = [](DecodeError error) {
		return error == DecodeError::Short ? DecodeError::InvalidValue : error;
	};
	ClientSetup setup;
	moq_lite::Limited<moq_lite::Cursor> body(cursor, length);
	auto count = moq_lite::varint_decode(body);
	if (!count)
		return malformed(std::move(count).error());
	// Checked before the loop, so a huge count is refused without storing any version; 64 passes,
	// 65 does not, and 0 leaves the list empty.
	if (*count > max_versions)
		return DecodeError::TooMany;
	for (uint64_t i = 0; i < *count; ++i) {
		auto version = moq_lite::varint_decode(body);
		if (!version)
			return malformed(std::move(version).error());
		setup.versions.push_back(*version);
	}
	auto parameters = moq_lite::decode_parameters(body);
	if (!parameters)
		return malformed(std::move(parameters).error());
	setup.parameters = std::move(parameters).value();
	// Skips whatever follows the parameters, so the cursor ends on the message boundary and the
	// copy below covers the full body.
	body.advance(body.remaining());

	moq_lite::Cursor copy = start;
	setup.bytes.resize(cursor.position() - start.position());
	copy.copy_to(setup.bytes.data(), setup.bytes.size());
	return setup;
}

void encode_server_setup(const ServerSetup &setup, moq_lite::BytesMut &buffer)
{
	const moq_lite::Bytes parameters = moq_lite::encode_parameters(setup.parameters);
	const size_t body = moq_lite::varint_size(setup.version) + parameters.size();
	// The length field has two bytes; a larger body would lose its high bits in the casts below. A
	// body of 300 goes out as 0x01 0x2C.
	moq_lite::invariant(body <= 0xFFFF, "server setup too large");
	moq_lite::varint_encode_u64(server_setup_type, buffer);
	buffer.push_back(static_cast<uint8_t>(body >> 8));
	buffer.push_back(static_cast<uint8_t>(body));
	moq_lite::varint_encode_u64(setup.version, buffer);
	buffer.append(parameters.span());
}

} // namespace moq_test_relay
