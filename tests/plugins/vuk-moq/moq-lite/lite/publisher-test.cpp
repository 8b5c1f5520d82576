// The lite publishing half: the origin it serves, with or without a publish origin, and copies that
// share the session and the priority queue.
#include <gtest/gtest.h>

#include "moq-lite/lite/publisher.hpp"
#include "moq-lite/setup.hpp"
#include "moq-lite/testing/memory-session.hpp"

using namespace moq_lite;

TEST(LitePublisher, WithoutAPublishOriginNothingIsEverAnnounced)
{
	auto pair = memory_session_pair();
	// Without a publish origin the publisher still holds an origin, just an empty one, so the code
	// that serves requests needs no separate case for it.
	lite::Publisher publisher(pair.client, std::nullopt, lite_version_2);
	EXPECT_EQ(publisher.origin->try_announced(), std::nullopt);
	EXPECT_EQ(publisher.origin->consume_broadcast(Path("room/a")), std::nullopt);
	// The empty path as prefix covers everything. Asking for it succeeds, and the result simply
	// has nothing to announce.
	auto everything = publisher.origin->consume_prefix({Path()});
	ASSERT_TRUE(everything.has_value());
	EXPECT_EQ(everything->try_announced(), std::nullopt);
	EXPECT_EQ(publisher.version, lite_version_2);
}

TEST(LitePublisher, ServesTheBroadcastsOfItsPublishOrigin)
{
	auto pair = memory_session_pair();
	OriginProducer origin;
	auto [broadcast, consumer] = BroadcastProducer::new_pair();
	// The consumer is passed without a move because is_clone compares with it further down.
	ASSERT_TRUE(origin.publish_broadcast(Path("room/a"), consumer));
	// The origin is consumed after the broadcast was published; what is already there is announced
	// all the same.
	lite::Publisher publisher(pair.client, origin.consume(), lite_version_1);
	auto found = publisher.origin->consume_broadcast(Path("room/a"));
	ASSERT_TRUE(found.has_value());
	EXPECT_TRUE(found->is_clone(consumer));
	auto announced = publisher.origin->try_announced();
	ASSERT_TRUE(announced.has_value());
	EXPECT_EQ(announced->path, Path("room/a"));
}

TEST(LitePublisher, CopiesShareTheSessionTheOriginAndTheQueue)
{
	auto pair = memory_session_pair();
	lite::Publisher publisher(pair.client, std::nullopt, lite_version_2);
	lite::Publisher copy = publisher;
	EXPECT_EQ(copy.session, publisher.session);
	EXPECT_EQ(copy.origin, publisher.origin);

	auto older = publisher.queue.insert(1, 5);
	EXPECT_EQ(older.current(), 0);
	auto newer = copy.queue.insert(1, 7);
	EXPECT_EQ(newer.current(), 0);
	// The insert came through the copy, yet it moved an item that was inserted through the first
	// publisher.
	EXPECT_EQ(older.current(), 1) << "one queue: the newer group ranks first";

	// A stream opened through the copy arrives at the other end of the same pair.
	ASSERT_TRUE(copy.session->poll_open_uni()->ok());
	EXPECT_EQ(pair.server->pending_uni(), 1u);
}

TEST(LitePublisher, EachSessionGetsANewQueue)
{
	auto pair = memory_session_pair();
	lite::Publisher first(pair.client, std::nullopt, lite_version_2);
	lite::Publisher second(pair.client, std::nullopt, lite_version_2);
	// Stays alive during the check: in a shared queue priority 9 would push the other item to rank
	// 1.
	auto held = first.queue.insert(9, 9);
	auto other = second.queue.insert(0, 0);
	EXPECT_EQ(other.current(), 0) << "not ranked behind the first publisher's item";
}
