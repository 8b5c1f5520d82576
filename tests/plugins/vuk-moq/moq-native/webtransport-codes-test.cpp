/*
 * Checks the mapping between 32-bit WebTransport codes and HTTP/3 codes in both directions, with
 * the values it has to skip.
 */
#include "moq-native/webtransport/codes.hpp"

#include <gtest/gtest.h>

using namespace moq_native;

TEST(WebTransportCodes, MapBothWays)
{
	struct Case {
		uint32_t code;
		uint64_t http3;
	};
	// The mapping is base + n + n / 0x1e, leaving out one value after each run of 30 codes: 0x1d
	// maps to +0x1d, but 0x1e to +0x1f.
	const Case cases[] = {
		{0, 0x52e4a40fa8db},
		{1, 0x52e4a40fa8dc},
		{0x1d, 0x52e4a40fa8db + 0x1d},
		{0x1e, 0x52e4a40fa8db + 0x1f},
		{UINT32_MAX, 0x52e4a40fa8db + 0xffffffffULL + 0x8888888},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(webtransport_code_to_http3(c.code), c.http3) << c.code;
		EXPECT_EQ(webtransport_code_from_http3(c.http3), c.code) << c.code;
	}
}

TEST(WebTransportCodes, OffTheGridOrOutOfRangeMapToNothing)
{
	const uint64_t cases[] = {
		0,
		0x100,                        // an HTTP/3 code
		0x52e4a40fa8db - 1,           // below the range
		0x52e4a40fa8db + 0x1e,        // a greasing value
		0x52e4a40fa8db + 0x1e + 0x1f, // the next one
		webtransport_code_to_http3(UINT32_MAX) + 1,
		(uint64_t(1) << 62) - 1,
	};
	for (uint64_t code : cases)
		EXPECT_EQ(webtransport_code_from_http3(code), std::nullopt) << code;
}

TEST(WebTransportCodes, EveryCodeNearTheGreasingValuesComesBack)
{
	for (uint32_t code = 0; code < 200; ++code)
		EXPECT_EQ(webtransport_code_from_http3(webtransport_code_to_http3(code)), code);
	// Ends by wrap-around: incrementing UINT32_MAX gives 0, so the largest code is tested too.
	for (uint32_t code = UINT32_MAX - 100; code != 0; ++code)
		EXPECT_EQ(webtransport_code_from_http3(webtransport_code_to_http3(code)), code);
}
