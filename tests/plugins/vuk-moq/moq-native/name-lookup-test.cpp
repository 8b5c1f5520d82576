// Name lookup: the first address with the port, the two failures, and a lookup dropped while the
// resolver still works on it.
#include "moq-native/client/name-lookup.hpp"

#include "moq-lite/runtime/race.hpp"

#include <gtest/gtest.h>

using namespace moq_native;

namespace {

class NameLookupTest : public ::testing::Test {
      protected:
	moq_lite::Result<asio::ip::udp::endpoint, ClientError> lookup(std::string host, uint16_t port)
	{
		return runtime.block_on(lookup_first_address(std::move(host), port));
	}
	moq_lite::Runtime runtime;
};

TEST_F(NameLookupTest, GivesTheFirstAddressWithThePort)
{
	struct Case {
		std::string host;
		uint16_t port;
		std::string address;
	};
	const Case cases[] = {
		{"127.0.0.1", 4443, "127.0.0.1"},
		{"::1", 443, "::1"},
		{"localhost", 80, ""},
	};
	for (const auto &c : cases) {
		auto found = lookup(c.host, c.port);
		ASSERT_TRUE(found) << c.host << ": " << found.error().text();
		EXPECT_EQ(found.value().port(), c.port) << c.host;
		if (!c.address.empty())
			EXPECT_EQ(found.value().address().to_string(), c.address);
		else
			EXPECT_TRUE(found.value().address().is_loopback()) << found.value().address().to_string();
	}
}

TEST_F(NameLookupTest, UnknownNameFailsWithTheResolversReason)
{
	auto found = lookup("no-such-host.invalid", 443);
	ASSERT_FALSE(found);
	EXPECT_EQ(found.error().message, "failed DNS lookup");
	EXPECT_FALSE(found.error().cause.empty());
}

moq_lite::Task<int> answer_at_once()
{
	co_return 7;
}

TEST_F(NameLookupTest, DroppedLookupEndsAtOnceAndItsAnswerIsThrownAway)
{
	for (int round = 0; round < 20; ++round) {
		auto outcome = runtime.block_on(moq_lite::race(
			moq_lite::Order::Fixed, lookup_first_address("localhost", 443), answer_at_once()));
		ASSERT_EQ(outcome.index(), 1u);
		EXPECT_EQ(runtime.live_tasks(), 0u);
	}
	// Lookups take their turns on the resolver's one thread, so this answer comes after every
	// abandoned one has arrived and found nobody.
	EXPECT_TRUE(lookup("127.0.0.1", 1));
}

} // namespace
