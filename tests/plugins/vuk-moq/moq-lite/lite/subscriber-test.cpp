// The lite subscribing half: with or without a consume origin, full paths, subscription ids from 0,
// and copies that share the session, the subscriptions and the counter.
#include <gtest/gtest.h>

#include "moq-lite/lite/publisher.hpp"
#include "moq-lite/lite/subscriber.hpp"
#include "moq-lite/setup.hpp"
#include "moq-lite/testing/memory-session.hpp"

using namespace moq_lite;

TEST(LiteSubscriber, WithoutAConsumeOriginItKeepsNone)
{
	auto pair = memory_session_pair();
	// Without an origin the subscriber can still be built; only calls that need one, such as
	// full_path, fail.
	lite::Subscriber subscriber(pair.client, std::nullopt, lite_version_1);
	EXPECT_FALSE(subscriber.origin.has_value());
	EXPECT_EQ(subscriber.version, lite_version_1);
}

TEST(LiteSubscriber, FullPathsAreUnderTheConsumeOriginsRoot)
{
	auto pair = memory_session_pair();
	OriginProducer origin;
	lite::Subscriber subscriber(pair.client, origin, lite_version_2);
	EXPECT_EQ(subscriber.full_path(Path("room/a")), Path("room/a"));
	// An empty path adds nothing, which leaves the root itself.
	EXPECT_EQ(subscriber.full_path(Path()), origin.root());
	auto [broadcast, consumer] = BroadcastProducer::new_pair();
	ASSERT_TRUE(subscriber.origin->publish_broadcast(Path("room/a"), consumer));
	EXPECT_TRUE(origin.consume_broadcast("room/a").has_value())
		<< "the subscriber publishes into the caller's origin";
}

TEST(LiteSubscriberDeathTest, AFullPathWithoutAConsumeOriginStopsTheProgram)
{
	auto pair = memory_session_pair();
	lite::Subscriber subscriber(pair.client, std::nullopt, lite_version_2);
	// EXPECT_DEATH runs the call in a child process, so this test goes on after it. The text must
	// match what the dying child writes to its error output, here from the uncaught exception for
	// reading an empty optional.
	EXPECT_DEATH((void)subscriber.full_path(Path("a")), "bad optional access");
}

TEST(LiteSubscriber, SubscriptionIdsStartAtZeroAndAreSharedByCopies)
{
	auto pair = memory_session_pair();
	lite::Subscriber subscriber(pair.client, std::nullopt, lite_version_2);
	lite::Subscriber copy = subscriber;
	EXPECT_EQ(subscriber.next_subscription_id(), 0u);
	// With a counter for each copy this would be 0 again, and two subscriptions of one session
	// would share an id.
	EXPECT_EQ(copy.next_subscription_id(), 1u);
	EXPECT_EQ(subscriber.next_subscription_id(), 2u);
}

TEST(LiteSubscriber, CopiesShareTheSubscriptionsTable)
{
	auto pair = memory_session_pair();
	lite::Subscriber subscriber(pair.client, std::nullopt, lite_version_2);
	lite::Subscriber copy = subscriber;
	auto [track, reader] = Track{"video", 2}.produce();
	{
		// Both subscribers hold the same mutex, so this guard has to be released at the end of the
		// block. Were it still held, taking the lock again below would deadlock.
		std::lock_guard guard(copy.subscriptions->lock);
		copy.subscriptions->tracks.emplace(0, track);
	}
	std::lock_guard guard(subscriber.subscriptions->lock);
	// Asserted first because at(0) throws when the key is absent.
	ASSERT_EQ(subscriber.subscriptions->tracks.count(0), 1u);
	EXPECT_EQ(subscriber.subscriptions->tracks.at(0).track().name, "video");
}

TEST(LiteSessionHalves, BothHalvesOfOneSessionShareTheTransportSession)
{
	auto pair = memory_session_pair();
	lite::Publisher publisher(pair.client, std::nullopt, lite_version_2);
	lite::Subscriber subscriber(pair.client, OriginProducer(), lite_version_2);
	lite::Subscriber spawned_copy = subscriber;
	EXPECT_EQ(publisher.session, spawned_copy.session);
	ASSERT_TRUE(spawned_copy.session->poll_open_bi()->ok());
	ASSERT_TRUE(publisher.session->poll_open_uni()->ok());
	// Both streams opened on the client side turn up at its peer, one of each kind, although one
	// was opened by the publisher and the other by a copy of the subscriber.
	EXPECT_EQ(pair.server->pending_bi(), 1u);
	EXPECT_EQ(pair.server->pending_uni(), 1u);
	EXPECT_EQ(pair.client->streams().size(), 2u);
}
