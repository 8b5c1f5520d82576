// The set-up exchange: the client's exact bytes, the server reply's decoding paths, the version
// table, and the contract stops of the encoder.
#include <gtest/gtest.h>

#include "moq-lite/parameters.hpp"
#include "moq-lite/setup.hpp"

using namespace moq_lite;

namespace {

// The parameter value is raw bytes, so the characters are copied without a terminator.
std::vector<uint8_t> identifier_bytes()
{
	return {implementation_identifier.begin(), implementation_identifier.end()};
}

// What the client's connection task sends.
Client client_offer()
{
	Parameters parameters;
	parameters.set_int(parameter_max_request_id, client_max_request_id);
	parameters.set_bytes(parameter_implementation, identifier_bytes());
	return {Version::Ietf14, {client_versions.begin(), client_versions.end()}, encode_parameters(parameters)};
}

// By default the reply is read as the draft 14 form; the other forms pass their own expected type.
Result<Server, DecodeError> decode_server_setup(const std::vector<uint8_t> &bytes,
						uint64_t expected = expect_ietf14_setup)
{
	Cursor cursor(bytes);
	return Setup::decode_server(cursor, expected);
}

} // namespace

TEST(Setup, TheImplementationIdentifierIsElevenAsciiBytesStartingWithTheLibraryName)
{
	EXPECT_EQ(implementation_identifier.size(), 11u);
	EXPECT_TRUE(implementation_identifier.starts_with("moq-lite"));
	// The bounds leave out spaces, control characters and anything beyond ASCII.
	for (char c : implementation_identifier)
		EXPECT_TRUE(c > 0x20 && c < 0x7f) << int(c);
}

TEST(Setup, TheClientSetUpIsExactlyItsFiftyOneBytes)
{
	const Client client = client_offer();
	// The block is a count of 2, key 2 with 0xFFFFFFFF as an eight-byte varint, then key 7 with
	// length 0x0B. These 12 bytes and the 11 of the identifier make 23.
	std::vector<uint8_t> block = {0x02, 0x02, 0xC0, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x0B};
	const auto identifier = identifier_bytes();
	block.insert(block.end(), identifier.begin(), identifier.end());
	ASSERT_EQ(block.size(), 23u);
	EXPECT_EQ(client.parameters.to_vector(), block);

	// After the type 0x20 comes a two-byte length, 0x0030 = 48: one count byte, three versions of
	// eight bytes and the 23-byte block. With the three bytes before the body that gives 51.
	std::vector<uint8_t> expected = {0x20, 0x00, 0x30, 0x03, 0xC0, 0x00, 0x00, 0x00, 0xFF, 0x0D,
					 0xAD, 0x02, 0xC0, 0x00, 0x00, 0x00, 0xFF, 0x0D, 0xAD, 0x01,
					 0xC0, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x0E};
	expected.insert(expected.end(), block.begin(), block.end());
	BytesMut buffer;
	Setup::encode(client, buffer);
	EXPECT_EQ(buffer.size(), 51u);
	EXPECT_EQ(std::vector<uint8_t>(buffer.span().begin(), buffer.span().end()), expected);
}

TEST(Setup, OtherKindsWriteTheirCodeAndAVarintLength)
{
	BytesMut buffer;
	Setup::encode({Version::Lite, {lite_version_2}, Bytes()}, buffer);
	// The length 0x09 covers the count and one eight-byte version, and takes a single byte here
	// where the draft 14 form uses two.
	EXPECT_EQ(std::vector<uint8_t>(buffer.span().begin(), buffer.span().end()),
		  (std::vector<uint8_t>{0x00, 0x09, 0x01, 0xC0, 0x00, 0x00, 0x00, 0xFF, 0x0D, 0xAD, 0x02}));
}

TEST(Setup, TheServerReplyOfTheExpectedTypeDecodes)
{
	// Version 0xff00000e, then one integer parameter 2 = 7.
	const std::vector<uint8_t> bytes = {0x21, 0x00, 0x0B, 0xC0, 0x00, 0x00, 0x00, 0xFF,
					    0x00, 0x00, 0x0E, 0x01, 0x02, 0x07, 0xEE};
	// The length 0x000B is 11: eight version bytes and three of parameters. With three bytes of
	// type and length the body ends at 14, just before the 0xEE.
	Cursor cursor(bytes);
	auto server = Setup::decode_server(cursor, expect_ietf14_setup);
	ASSERT_TRUE(server.ok());
	EXPECT_EQ(server->version, ietf_version_14);
	EXPECT_EQ(server->parameters.to_vector(), (std::vector<uint8_t>{0x01, 0x02, 0x07}));
	EXPECT_EQ(cursor.position(), 14u) << "the byte after the body is not read";
	// The reply keeps its parameters as an undecoded block, so reading one needs a second cursor.
	Cursor block(server->parameters.span());
	EXPECT_EQ(decode_parameters(block)->get_int(parameter_max_request_id), 7u);
}

TEST(Setup, ServerReplyDecodingErrors)
{
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
		DecodeError error;
	};
	// Short means that bytes are missing, InvalidValue that the type is wrong. Bytes after the
	// body must not fill a gap inside it: in the last case 0x40 begins a two-byte varint, but the
	// body length of 1 cuts it off although another byte follows.
	const Case cases[] = {
		{"nothing", {}, DecodeError::Short},
		{"draft 7 type", {0x40, 0x41, 0x01, 0x01}, DecodeError::InvalidValue},
		{"unknown type", {0x22, 0x00, 0x01, 0x01}, DecodeError::InvalidValue},
		{"lite type", {0x00, 0x01, 0x01}, DecodeError::InvalidValue},
		{"half a length", {0x21, 0x00}, DecodeError::Short},
		{"body not all there", {0x21, 0x00, 0x05, 0x01}, DecodeError::Short},
		{"empty body", {0x21, 0x00, 0x00}, DecodeError::Short},
		{"empty body, more after it", {0x21, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}, DecodeError::Short},
		{"version cut by the body", {0x21, 0x00, 0x01, 0x40, 0x01}, DecodeError::Short},
	};
	for (const auto &c : cases) {
		auto server = decode_server_setup(c.bytes);
		// The assert comes first because error() is meaningful only for a failed result.
		ASSERT_FALSE(server.ok()) << c.what;
		EXPECT_EQ(server.error(), c.error) << c.what;
	}
}

TEST(Setup, TheLiteReplyHasNoTypeAndAVarintLength)
{
	// The bytes are length 2, version 1 and one byte of parameters. That 0x09 is handed on as it
	// is, without being parsed as a parameter block.
	auto server = decode_server_setup({0x02, 0x01, 0x09}, expect_lite_setup);
	ASSERT_TRUE(server.ok());
	EXPECT_EQ(server->version, 1u);
	EXPECT_EQ(server->parameters.to_vector(), std::vector<uint8_t>{0x09});
}

TEST(Setup, TheDraftSevenReplyHasAVarintLength)
{
	// 0x40 0x41 is the two-byte varint for 0x41, followed by length 1 and version 5. Read as a
	// two-byte length, 0x01 0x05 would claim 261 bytes.
	auto server = decode_server_setup({0x40, 0x41, 0x01, 0x05}, 0x41);
	ASSERT_TRUE(server.ok());
	EXPECT_EQ(server->version, 5u);
	EXPECT_TRUE(server->parameters.empty());
}

TEST(Setup, VersionsSelectTheirFlavour)
{
	EXPECT_EQ(flavour_of(0xff0dad02), Flavour::Lite);
	EXPECT_EQ(flavour_of(0xff0dad01), Flavour::Lite);
	EXPECT_EQ(flavour_of(0xff00000e), Flavour::Ietf);
	EXPECT_EQ(flavour_of(0xff00000d), std::nullopt);
	EXPECT_EQ(flavour_of(0), std::nullopt);
	// The comparison covers the order too, since the versions go into the client's message in this
	// sequence.
	EXPECT_EQ(std::vector<uint64_t>(client_versions.begin(), client_versions.end()),
		  (std::vector<uint64_t>{0xff0dad02, 0xff0dad01, 0xff00000e}));
}

TEST(Setup, TypeCodes)
{
	EXPECT_EQ(client_setup_type(Version::Lite), 0x00u);
	EXPECT_EQ(client_setup_type(Version::Ietf14), 0x20u);
	// The lite reply starts directly with its length, so there is no type to compare.
	EXPECT_EQ(server_setup_type(Version::Lite), std::nullopt);
	EXPECT_EQ(server_setup_type(Version::Ietf7), 0x41u);
	EXPECT_EQ(server_setup_type(Version::Ietf14), 0x21u);
}

TEST(Setup, DebugForms)
{
	EXPECT_EQ(debug_string(Version::Ietf7), "Ietf7");
	// The explicit length fixes the view at two bytes instead of relying on a terminator.
	EXPECT_EQ(
		debug_string(Client{Version::Ietf14, {0xff0dad02}, Bytes::copy_from(std::string_view("\x01\x02", 2))}),
		"Client { kind: Ietf14, versions: [0xff0dad02], parameters: [01 02] }");
	EXPECT_EQ(debug_string(Server{0xff00000e, Bytes()}), "Server { version: 0xff00000e, parameters: [] }");
}

TEST(SetupDeathTest, AnIetfBodyAbove0xFFFFBytesStopsTheProgram)
{
	// One count byte, one version byte and 0xFFFF parameter bytes make 65537, two more than a
	// 16-bit length can hold.
	EXPECT_DEATH(
		{
			BytesMut buffer;
			Setup::encode({Version::Ietf14, {1}, Bytes(std::vector<uint8_t>(0xFFFF, 0))}, buffer);
		},
		"message be huge");
}

TEST(SetupDeathTest, AVersionOfTwoToTheSixtySecondStopsTheProgram)
{
	// A varint spends two of its 64 bits on its own length, so the largest value it can hold is
	// one below this version.
	EXPECT_DEATH(
		{
			BytesMut buffer;
			Setup::encode({Version::Ietf14, {uint64_t(1) << 62}, Bytes()}, buffer);
		},
		"u64 too large");
}

TEST(Setup, ABodyOfExactly0xFFFFBytesIsWritten)
{
	BytesMut buffer;
	// 1 count byte + 1 version byte + 0xFFFD parameter bytes.
	Setup::encode({Version::Ietf14, {1}, Bytes(std::vector<uint8_t>(0xFFFD, 0))}, buffer);
	// Byte 0 is the type; the next two are the length, here 65535, the largest that fits.
	EXPECT_EQ(buffer.data()[1], 0xFF);
	EXPECT_EQ(buffer.data()[2], 0xFF);
}
