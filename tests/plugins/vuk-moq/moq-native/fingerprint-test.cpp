// Decoding the body of a fingerprint reply.
#include "moq-native/tls/fingerprint.hpp"

#include <gtest/gtest.h>

using moq_native::decode_fingerprint;

TEST(Fingerprint, DecodesHexInEitherCaseWithSurroundingBlanks)
{
	struct Case {
		std::string body;
		std::vector<uint8_t> bytes;
	};
	// The fifth row puts U+00A0 in front and U+3000 and U+2028 behind, in UTF-8, so blanks are
	// more than the ASCII ones. An empty or blank body decodes to zero bytes and is no error.
	const Case cases[] = {
		{"00ff10ab", {0x00, 0xff, 0x10, 0xab}},
		{"00FF10AB", {0x00, 0xff, 0x10, 0xab}},
		{"00fF10Ab\n", {0x00, 0xff, 0x10, 0xab}},
		{" \t00ff10ab \r\n", {0x00, 0xff, 0x10, 0xab}},
		{"\xc2\xa0"
		 "00ff10ab\xe3\x80\x80\xe2\x80\xa8",
		 {0x00, 0xff, 0x10, 0xab}},
		{"", {}},
		{" \n", {}},
	};
	for (const auto &c : cases) {
		auto decoded = decode_fingerprint(c.body);
		ASSERT_TRUE(decoded) << '"' << c.body << '"';
		EXPECT_EQ(decoded.value(), c.bytes) << '"' << c.body << '"';
	}
}

TEST(Fingerprint, RefusesSeparatorsPrefixesAndOddCounts)
{
	// Blanks are refused between digits though allowed around them, and the five digits of "00ff1"
	// would leave half a byte.
	for (const std::string body : {"00:ff:10:ab", "0x00ff10ab", "00ff1", "00 ff", "00ff\n10ab", "zz", "00ff10aé"}) {
		auto decoded = decode_fingerprint(body);
		ASSERT_FALSE(decoded) << body;
		EXPECT_EQ(decoded.error().message, "invalid fingerprint") << body;
	}
}
