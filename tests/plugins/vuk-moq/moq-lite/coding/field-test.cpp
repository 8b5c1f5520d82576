// Fields: byte and text strings, single bytes, and the rules of size-prefixed bodies.
#include <gtest/gtest.h>

#include "moq-lite/coding/field.hpp"

#include <string>
#include <vector>

using namespace moq_lite;

namespace {

// A body of two fields: a varint and a text string.
struct Body {
	uint64_t number;
	std::string text;
};

template <class B> Result<Body, DecodeError> decode_body(B &buffer)
{
	// The lambda gets the buffer that decode_sized hands it, not the outer one, and returns the
	// error of the first field that fails. Taking it as auto leaves the type of that buffer open.
	return decode_sized(buffer, [](auto &body) -> Result<Body, DecodeError> {
		auto number = varint_decode(body);
		if (!number)
			return std::move(number).error();
		auto text = decode_string(body);
		if (!text)
			return std::move(text).error();
		return Body{*number, std::move(*text)};
	});
}

std::vector<uint8_t> encode_body(uint64_t number, std::string_view text)
{
	std::vector<uint8_t> out;
	// The count stands in front of the body, so the size has to be known before any field is
	// written. For 300 and "room" it is 2 for the varint plus 5 for the string with its own count,
	// giving 7.
	encode_sized(varint_size(number) + string_field_size(text.size()), out, [&](auto &buffer) {
		varint_encode_u64(number, buffer);
		encode_string(text, buffer);
	});
	return out;
}

Result<Body, DecodeError> decode_bytes_as_body(const std::vector<uint8_t> &bytes)
{
	Cursor cursor(bytes);
	return decode_body(cursor);
}

} // namespace

TEST(Field, ByteStringsCarryTheirLengthFirst)
{
	std::vector<uint8_t> out;
	const uint8_t bytes[] = {1, 2, 3};
	encode_bytes(bytes, out);
	EXPECT_EQ(out, (std::vector<uint8_t>{3, 1, 2, 3}));

	Cursor cursor(out);
	EXPECT_EQ(decode_bytes(cursor).value(), (std::vector<uint8_t>{1, 2, 3}));

	const std::vector<uint8_t> empty = {0x00, 0x09};
	Cursor empty_cursor(empty);
	EXPECT_EQ(decode_bytes(empty_cursor).value(), std::vector<uint8_t>{});
	EXPECT_EQ(empty_cursor.remaining(), 1u) << "a zero count consumes one byte";

	// The count promises three bytes and two follow.
	const std::vector<uint8_t> short_string = {0x03, 0x01, 0x02};
	Cursor short_cursor(short_string);
	EXPECT_EQ(decode_bytes(short_cursor).error(), DecodeError::Short);
}

TEST(Field, TextStringsMustBeUtf8)
{
	std::vector<uint8_t> out;
	encode_string("é/x", out);
	Cursor cursor(out);
	EXPECT_EQ(decode_string(cursor).value(), "é/x");

	struct Case {
		std::vector<uint8_t> bytes;
		// Counted from the first byte of the string, not from the count in front of it.
		size_t valid_up_to;
	};
	// The first byte of each row is the string's count. In the overlong row 'a' is valid and 0xc0
	// is not, so valid_up_to is 1; in the surrogate row 'a' and 'b' pass, giving 2.
	const Case invalid[] = {
		{{0x02, 0xc3, 0x28}, 0},             // bad continuation
		{{0x03, 'a', 0xc0, 0x80}, 1},        // overlong
		{{0x04, 'a', 'b', 0xed, 0xa0}, 2},   // cut-off surrogate
		{{0x04, 0xf4, 0x90, 0x80, 0x80}, 0}, // above U+10FFFF
		{{0x02, 'a', 0xe2}, 1},              // truncated sequence
	};
	for (const auto &c : invalid) {
		Cursor bad(c.bytes);
		auto text = decode_string(bad);
		ASSERT_FALSE(text.ok());
		EXPECT_EQ(text.error().kind(), DecodeError::Kind::InvalidString);
		// An ASSERT, because the checks below dereference the pointer.
		ASSERT_NE(text.error().utf8_error(), nullptr);
		EXPECT_EQ(text.error().utf8_error()->valid_up_to, c.valid_up_to);
		EXPECT_EQ(text.error().utf8_error()->bytes, std::vector<uint8_t>(c.bytes.begin() + 1, c.bytes.end()))
			<< "the error owns the rejected bytes";
	}
}

TEST(Field, SingleBytesAreRaw)
{
	std::vector<uint8_t> out;
	encode_u8(200, out);
	EXPECT_EQ(out, std::vector<uint8_t>{200});
	Cursor cursor(out);
	EXPECT_EQ(decode_u8(cursor).value(), 200);
	EXPECT_EQ(decode_u8(cursor).error(), DecodeError::Short);
}

TEST(Field, ASizedBodyRoundTripsAndConsumesExactlyItsBytes)
{
	auto bytes = encode_body(300, "room");
	EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 0x41, 0x2c, 4, 'r', 'o', 'o', 'm'}));
	// A byte behind the body shows that decoding stops at the count: it must still be there
	// afterwards.
	bytes.push_back(0xEE);
	Cursor cursor(bytes);
	auto body = decode_body(cursor);
	ASSERT_TRUE(body.ok());
	EXPECT_EQ(body->number, 300u);
	EXPECT_EQ(body->text, "room");
	EXPECT_EQ(cursor.remaining(), 1u);
}

TEST(Field, ASizedBodyFollowsItsCount)
{
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
		DecodeError error;
	};
	// The fields 5, 1, 'a' take three bytes. A count of 4 with a fourth byte present leaves one
	// unread, which is Long; without that byte the body itself is incomplete, which is Short. A
	// count of 2 covers the 5 and the string's count 1 but not its 'a', so the result is Short
	// even though more bytes follow.
	const Case cases[] = {
		{"count one too large, extra byte present", {4, 5, 1, 'a', 0}, DecodeError::Long},
		{"count one too large, extra byte not yet here", {4, 5, 1, 'a'}, DecodeError::Short},
		{"count one too small, more bytes behind", {2, 5, 1, 'a', 9, 9}, DecodeError::Short},
		{"count of 5 with only 3 bytes that would fit", {5, 5, 1, 'a'}, DecodeError::Short},
		{"no count at all", {}, DecodeError::Short},
	};
	for (const auto &c : cases) {
		auto body = decode_bytes_as_body(c.bytes);
		ASSERT_FALSE(body.ok()) << c.what;
		EXPECT_EQ(body.error(), c.error) << c.what;
	}
}
