// Broadcasts: requests for missing tracks are merged and forgotten once unread, inserted tracks win
// over requests, and the last producer's release refuses and aborts requests with Cancel.
#include "tests/plugins/vuk-moq/moq-lite/model/model-helpers.hpp"

#include "moq-lite/model/broadcast.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <gtest/gtest.h>

using namespace model_test;

namespace {

Track video()
{
	return Track{"video", 2};
}

// The request queued now, if any.
std::optional<TrackProducer> queued(BroadcastProducer &producer)
{
	// The poll result has two layers: an empty outer optional means the wait is still pending,
	// while the inner one is passed on as it is. Callers therefore get nullopt in both cases and
	// can't tell them apart. A request that is returned has been taken off the queue.
	auto request = producer.requested_track().poll();
	if (!request)
		return std::nullopt;
	return std::move(*request);
}

} // namespace

TEST(Broadcast, ConsumersAskingForTheSameMissingTrackMakeOneRequest)
{
	auto [producer, first] = BroadcastProducer::new_pair();
	auto second = producer.consume();
	auto a = first.subscribe_track(video());
	// This description has the same name but a different second value, so the comparison below
	// shows that merging goes by name and that the later description doesn't overwrite the earlier
	// one.
	auto b = second.subscribe_track(Track{"video", 9});
	auto request = queued(producer);
	ASSERT_TRUE(request);
	EXPECT_EQ(request->track(), video()) << "the first description asked for";
	EXPECT_FALSE(queued(producer)) << "one request for both";
	// A single group written to the one request has to reach both readers, which proves that they
	// share a track.
	request->append_group();
	EXPECT_EQ(ready(a.next_group()).value()->sequence(), 0u);
	EXPECT_EQ(ready(b.next_group()).value()->sequence(), 0u);
}

TEST(Broadcast, AnInsertedTrackWinsOverARequestForNewSubscribers)
{
	auto [producer, consumer] = BroadcastProducer::new_pair();
	auto requested_reader = consumer.subscribe_track(video());
	// Taking the request off the queue doesn't finish it: the name still counts as requested,
	// which is why insert_track returns false below.
	auto request = *queued(producer);
	auto [inserted, inserted_reader] = video().produce();
	EXPECT_FALSE(producer.insert_track(inserted_reader)) << "it replaced a pending request";
	request.append_group();
	// The tracks are told apart by sequence: the inserted one holds group 40, and the requested
	// one starts at group 0.
	ASSERT_TRUE(inserted.create_group(40));
	auto third = consumer.subscribe_track(video());
	EXPECT_EQ(ready(third.next_group()).value()->sequence(), 40u);
	EXPECT_EQ(ready(requested_reader.next_group()).value()->sequence(), 0u) << "the first reader keeps its track";
	EXPECT_FALSE(queued(producer));
}

TEST(Broadcast, InsertTrackSaysWhetherTheNameWasFree)
{
	// A default-constructed producer is a working broadcast of its own. Other tests assign one
	// over a handle to let go of the broadcast that the handle held before.
	BroadcastProducer producer;
	auto [first, first_reader] = video().produce();
	auto [second, second_reader] = video().produce();
	auto [audio, audio_reader] = Track{"audio", 1}.produce();
	EXPECT_TRUE(producer.insert_track(first_reader));
	EXPECT_TRUE(producer.insert_track(audio_reader));
	EXPECT_FALSE(producer.insert_track(second_reader));
	// Only the second track gets a group, so reading sequence 3 shows which of the two a new
	// subscriber was given.
	ASSERT_TRUE(second.create_group(3));
	auto reader = producer.consume().subscribe_track(video());
	EXPECT_EQ(ready(reader.next_group()).value()->sequence(), 3u) << "the newer track is served";
	EXPECT_FALSE(queued(producer)) << "published tracks are never requested";
}

TEST(Broadcast, ARequestNobodyReadsIsForgottenAndAskedForAgain)
{
	auto [producer, consumer] = BroadcastProducer::new_pair();
	auto reader = consumer.subscribe_track(video());
	auto first_request = *queued(producer);
	// This drops the only reader of the requested track. settle then runs the tasks queued on the
	// library's runtime, so that the request is forgotten before the next subscription; without it
	// the new reader might still join the old track.
	reader = TrackConsumer();
	settle();
	auto again = consumer.subscribe_track(video());
	auto second_request = queued(producer);
	ASSERT_TRUE(second_request) << "the forgotten request is made anew";
	// The old request's producer is still held and still accepts groups, but group 1 must not show
	// up at the new reader.
	ASSERT_TRUE(first_request.create_group(1));
	EXPECT_TRUE(pending(again.next_group())) << "the new reader follows the new request only";
}

TEST(Broadcast, TheLastProducerGoingAbortsQueuedRequestsAndRefusesNewOnes)
{
	auto [producer, consumer] = BroadcastProducer::new_pair();
	auto video_reader = consumer.subscribe_track(video());
	auto audio_reader = consumer.subscribe_track(Track{"audio", 1});
	// Two handles now exist, and each is released in turn by assigning a fresh producer over it.
	// Only the second release may end the requests.
	auto copy = producer;
	producer = BroadcastProducer();
	EXPECT_TRUE(pending(video_reader.next_group())) << "a producer copy is still there";
	copy = BroadcastProducer();
	EXPECT_EQ(ready(video_reader.next_group()).error(), Error::Cancel);
	EXPECT_EQ(ready(audio_reader.next_group()).error(), Error::Cancel);
	// Subscribing after the end still returns a reader, one whose first read fails at once instead
	// of waiting for a producer that can't come.
	auto late = consumer.subscribe_track(video());
	EXPECT_EQ(ready(late.next_group()).error(), Error::Cancel);
}

TEST(Broadcast, TheLastProducerGoingReleasesInsertedTracks)
{
	auto [producer, consumer] = BroadcastProducer::new_pair();
	auto [track, track_reader] = video().produce();
	producer.insert_track(track_reader);
	// With the test's own reader gone, the broadcast's reader is the only thing that keeps the
	// track in use, so the change in unused below can come only from releasing the broadcast.
	track_reader = TrackConsumer();
	EXPECT_TRUE(pending(track.unused())) << "the broadcast keeps a reader of an inserted track";
	producer = BroadcastProducer();
	EXPECT_TRUE(ready(track.unused()) == std::monostate());
}

TEST(Broadcast, ClosedCompletesOnCloseOrWhenNoProducerIsLeft)
{
	auto [producer, consumer] = BroadcastProducer::new_pair();
	EXPECT_TRUE(pending(consumer.closed()));
	producer.close();
	// The second close must have no effect, since a broadcast may be closed through more than one
	// path.
	producer.close();
	EXPECT_TRUE(ready(consumer.closed()) == std::monostate());
	EXPECT_TRUE(ready(producer.consume().closed()) == std::monostate()) << "a later consumer sees it at once";

	// The second pair is never closed explicitly, so its completion comes from the loss of the
	// last producer alone.
	auto [other, other_consumer] = BroadcastProducer::new_pair();
	other = BroadcastProducer();
	EXPECT_TRUE(ready(other_consumer.closed()) == std::monostate());
}

TEST(Broadcast, UnusedCompletesOnceEveryConsumerIsGone)
{
	auto [producer, consumer] = BroadcastProducer::new_pair();
	// Each consumer copy counts by itself: releasing the original leaves one, and only releasing
	// the copy as well completes the wait.
	auto copy = consumer;
	EXPECT_TRUE(pending(producer.unused()));
	consumer = BroadcastConsumer();
	EXPECT_TRUE(pending(producer.unused()));
	copy = BroadcastConsumer();
	EXPECT_TRUE(ready(producer.unused()) == std::monostate());
}

TEST(Broadcast, EachRequestReachesOneProducerCopy)
{
	auto [producer, consumer] = BroadcastProducer::new_pair();
	auto copy = producer;
	auto a = consumer.subscribe_track(Track{"a", 0});
	auto b = consumer.subscribe_track(Track{"b", 0});
	// Producer copies share one queue, so a request taken through one handle is gone for the
	// other. Here producer takes "a" and copy takes "b", after which both find nothing.
	auto first = queued(producer);
	auto second = queued(copy);
	ASSERT_TRUE(first && second);
	EXPECT_EQ(first->track().name, "a") << "in the order asked";
	EXPECT_EQ(second->track().name, "b");
	EXPECT_FALSE(queued(producer));
	EXPECT_FALSE(queued(copy));
}

TEST(Broadcast, ARequestWaitedForInATaskArrives)
{
	auto [producer, consumer] = BroadcastProducer::new_pair();
	// The waiting task is spawned before anything is subscribed, so this covers waking a waiter,
	// where the other tests poll a queue that is already filled.
	auto waiting = spawn_child_on(Runtime::library(), await(producer.requested_track()));
	auto reader = consumer.subscribe_track(video());
	// The child is passed as a parameter so that the coroutine frame owns it. The result has two
	// layers, the outer from join and the inner from requested_track, and both must be filled
	// before the track is read.
	auto outcome = Runtime::library().block_on(
		[](ChildTask<std::optional<TrackProducer>> child) -> Task<std::optional<std::optional<TrackProducer>>> {
			auto joining = child.join();
			co_return co_await std::move(joining);
		}(std::move(waiting)));
	ASSERT_TRUE(outcome && *outcome);
	EXPECT_EQ((*outcome)->track(), video());
}

TEST(Broadcast, ConsumersAreClonesOfTheSameBroadcastOnly)
{
	auto [producer, consumer] = BroadcastProducer::new_pair();
	auto [other, other_consumer] = BroadcastProducer::new_pair();
	// is_clone compares the broadcast behind the handles, so a consumer made by the producer
	// matches just as a direct copy does.
	EXPECT_TRUE(consumer.is_clone(producer.consume()));
	EXPECT_TRUE(consumer.is_clone(BroadcastConsumer(consumer)));
	EXPECT_FALSE(consumer.is_clone(other_consumer));
}
