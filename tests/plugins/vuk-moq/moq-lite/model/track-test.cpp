// Tracks: a new reader starts at the newest group, a reader takes a burst's groups in turn and one
// that missed a group skips, the groups kept by count and age, the rules for the peer's sequences,
// the outcome before the last group, writers vanishing, and closed tracks.
#include "tests/plugins/vuk-moq/moq-lite/model/model-helpers.hpp"

#include "moq-lite/model/track.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace model_test;

namespace {

// The death test at the end needs this helper: a comma inside the braces of Track{"t", 0} would
// split the macro's argument, while one inside a call's parentheses does not.
Track named(std::string name)
{
	return Track{std::move(name), 0};
}

// Takes one group and gives only its sequence; the group handle dies with the local result, so the
// reader's user holds nothing afterwards. On an error or a finished track it records a failure and
// returns UINT64_MAX, which keeps value() from being read and makes the caller's comparison fail
// too.
uint64_t next_sequence(TrackConsumer &track)
{
	auto next = ready(track.next_group());
	EXPECT_TRUE(next.ok() && next.value());
	if (!next.ok() || !next.value())
		return UINT64_MAX;
	return next.value()->sequence();
}

} // namespace

TEST(Track, ANewReaderGetsTheNewestGroup)
{
	auto [producer, first] = Track{"video", 3}.produce();
	for (int i = 0; i <= 7; ++i)
		producer.append_group();
	auto reader = producer.consume();
	EXPECT_EQ(reader.track(), (Track{"video", 3}));
	// Groups 0 to 7 exist and neither reader has taken any yet, so both go straight to 7, whether
	// made before the groups or after them.
	EXPECT_EQ(next_sequence(reader), 7u);
	EXPECT_EQ(next_sequence(first), 7u);
	EXPECT_TRUE(pending(reader.next_group()));
}

TEST(Track, AReaderGetsEachGroupOfABurstInTurn)
{
	auto [producer, reader] = Track{"audio", 0}.produce();
	producer.append_group();
	// Taking group 0 first matters: it gives the reader a place in the sequence. A reader without
	// one would jump to group 5 after the burst.
	EXPECT_EQ(next_sequence(reader), 0u);
	for (int i = 1; i <= 5; ++i)
		producer.append_group();
	for (uint64_t sequence = 1; sequence <= 5; ++sequence)
		EXPECT_EQ(next_sequence(reader), sequence);
	EXPECT_TRUE(pending(reader.next_group()));
}

TEST(Track, AReaderThatMissedAGroupSkipsToTheNewest)
{
	auto [producer, reader] = Track{"video", 0}.produce();
	for (int i = 0; i <= 3; ++i)
		producer.append_group();
	EXPECT_EQ(next_sequence(reader), 3u);
	// Copied while the last sequence read is 3, so the copy later has to make the same jump by
	// itself.
	auto copy = reader;
	// More than the track keeps however young: group 4 is gone.
	for (size_t i = 0; i <= TrackState::max_kept_groups; ++i)
		producer.append_group();
	// The loop above runs max_kept_groups + 1 times and numbers from 4, so its last group is 4 +
	// max_kept_groups. Group 4, the one due after 3, has been pushed out, and the reader jumps
	// instead of walking through those still kept.
	const uint64_t newest = 4 + TrackState::max_kept_groups;
	EXPECT_EQ(next_sequence(reader), newest);
	EXPECT_TRUE(pending(reader.next_group()));
	EXPECT_EQ(next_sequence(copy), newest) << "a copy keeps the last sequence it was copied with";
}

TEST(Track, AReaderAmongTheKeptGroupsGetsTheNextOneAcrossAGap)
{
	// The peer's sequences may leave gaps, and a group that came after a newer one was refused.
	auto [peer_track, peer_reader] = Track{"peer", 0}.produce();
	peer_track.create_group(2);
	EXPECT_EQ(next_sequence(peer_reader), 2u);
	peer_track.create_group(5);
	peer_track.create_group(6);
	EXPECT_FALSE(peer_track.create_group(4)) << "older than the newest";
	// Group 2 was the last one read and both 5 and 6 are kept. Sequences 3 and 4 never existed, so
	// they do not count as missed and the reader gets 5, not the newest.
	EXPECT_EQ(next_sequence(peer_reader), 5u);
	EXPECT_EQ(next_sequence(peer_reader), 6u);
	EXPECT_TRUE(pending(peer_reader.next_group()));
}

TEST(Track, KeepsEightGroupsAndMoreWhileTheyAreYoung)
{
	using namespace std::chrono_literals;
	// One run: how many groups arrive, the time between two of them, and how many must remain. For
	// 100 groups 21 ms apart, the newest comes at 2079 ms; the one 47 places before it is 987 ms
	// old and stays, the next is 1008 ms old and goes, which leaves 48.
	struct Case {
		size_t groups;
		TrackState::Clock::duration spacing;
		size_t kept;
	};
	const Case cases[] = {
		{5, 10s, 5},     // few groups stay, however old
		{20, 10s, 8},    // old ones beyond the eight go
		{47, 21ms, 47},  // a second of audio frames, one a group, stays whole
		{100, 21ms, 48}, // only the last second of them
		{100, 0ms, TrackState::max_kept_groups},
	};
	for (const auto &c : cases) {
		auto [producer, reader] = Track{"audio", 0}.produce();
		// A state apart from the producer's own. The producer only supplies real groups; this
		// state is handed made-up arrival times, so the ages are exact and the test does not
		// sleep.
		TrackState state;
		const auto start = TrackState::Clock::now();
		for (size_t i = 0; i < c.groups; ++i) {
			producer.append_group();
			// Each group is read as soon as it is appended, so the reader passes on every sequence
			// in turn to the state under test.
			auto next = ready(reader.next_group());
			ASSERT_TRUE(next.ok() && next.value());
			state.keep(std::move(*next.value()), start + i * c.spacing);
		}
		// Stops the test here on a mismatch, before back() is called on what might be an empty
		// container.
		ASSERT_EQ(state.recent.size(), c.kept) << c.groups;
		EXPECT_EQ(state.recent.back().group.sequence(), c.groups - 1) << c.groups;
		EXPECT_EQ(state.latest->sequence(), c.groups - 1) << c.groups;
	}
}

TEST(Track, CreateGroupAcceptsOnlyNewerSequences)
{
	struct Case {
		uint64_t sequence;
		bool accepted;
	};
	// The track already holds 5: an equal sequence is refused like an older one, and 9 is accepted
	// although 6 to 8 are absent.
	const Case cases[] = {{5, false}, {4, false}, {0, false}, {9, true}};
	for (const auto &c : cases) {
		// A fresh track for each case, so an accepted group cannot change what the next case is
		// compared with.
		auto [producer, reader] = Track{"t", 0}.produce();
		ASSERT_TRUE(producer.create_group(5));
		EXPECT_EQ(next_sequence(reader), 5u);
		auto created = producer.create_group(c.sequence);
		EXPECT_EQ(created.has_value(), c.accepted) << c.sequence;
		if (c.accepted) {
			EXPECT_EQ(created->sequence(), c.sequence);
			EXPECT_EQ(next_sequence(reader), c.sequence);
		} else {
			auto changed = reader.next_group();
			EXPECT_TRUE(pending(std::move(changed))) << "a refused group wakes nobody";
		}
	}
}

TEST(Track, AppendGroupFollowsTheNewestSequence)
{
	auto [producer, reader] = Track{"t", 0}.produce();
	EXPECT_EQ(producer.append_group().sequence(), 0u);
	ASSERT_TRUE(producer.create_group(9));
	// One more than the newest sequence, 9 + 1, not the count of groups; the gap from 1 to 8 is
	// never filled.
	EXPECT_EQ(producer.append_group().sequence(), 10u);
}

TEST(Track, TheOutcomeComesBeforeAnUndeliveredGroup)
{
	struct Case {
		bool abort;
	};
	for (const Case c : {Case{false}, Case{true}}) {
		auto [producer, reader] = Track{"t", 0}.produce();
		ASSERT_TRUE(producer.create_group(7));
		EXPECT_EQ(next_sequence(reader), 7u);
		// Group 8 is now ready for a reader that has passed 7. The track then ends before the
		// reader looks again, so a group and an outcome compete and the outcome must win: an error
		// after abort, an empty optional after finish.
		producer.append_group();
		if (c.abort)
			producer.abort(Error::NotFound);
		else
			producer.finish();
		auto next = ready(reader.next_group());
		if (c.abort) {
			ASSERT_FALSE(next.ok());
			EXPECT_EQ(next.error(), Error::NotFound);
		} else {
			ASSERT_TRUE(next.ok());
			EXPECT_FALSE(next.value().has_value()) << "group 8 is not delivered after the end";
		}
	}
}

TEST(Track, AReaderWaitingWhenTheLastWriterGoesGetsCancel)
{
	Runtime runtime;
	auto [producer, reader] = Track{"t", 0}.produce();
	producer.append_group();
	EXPECT_EQ(next_sequence(reader), 0u);
	auto copy = producer;
	auto waiting = spawn_child_on(runtime, await(reader.next_group()));
	// Lets the child run until it waits inside next_group. Without this turn the writers could be
	// gone before it first looked, and no wake-up would be tested.
	runtime.run_pending();
	producer = TrackProducer();
	runtime.run_pending();
	EXPECT_FALSE(waiting.finished()) << "a writer copy is left";
	// The last writer goes on a foreign thread, without finish or abort, and the join makes sure
	// it is gone before the runtime is run again.
	std::thread([dropped = std::move(copy)]() mutable { dropped = TrackProducer(); }).join();
	// The child is handed over as a parameter, so it lives in the coroutine's own frame. The outer
	// optional tells whether the child ran to its end, the inner Result is what next_group gave.
	auto outcome = runtime.block_on([](ChildTask<Result<std::optional<GroupConsumer>>> child)
						-> Task<std::optional<Result<std::optional<GroupConsumer>>>> {
		auto joining = child.join();
		co_return co_await std::move(joining);
	}(std::move(waiting)));
	ASSERT_TRUE(outcome.has_value());
	ASSERT_FALSE(outcome->ok());
	EXPECT_EQ(outcome->error(), Error::Cancel);
}

TEST(Track, AReaderWakesForAGroupFromAnotherThread)
{
	Runtime runtime;
	auto [producer, reader] = Track{"t", 0}.produce();
	std::thread writer([p = std::move(producer)]() mutable {
		// Gives block_on time to reach its wait, so that the group has to wake a sleeping runtime.
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
		p.append_group().finish();
	});
	auto next = runtime.block_on(await(reader.next_group()));
	// Joined before the assertions: a failing ASSERT returns from the test, and destroying a
	// thread that is still joinable ends the program.
	writer.join();
	ASSERT_TRUE(next.ok() && next.value());
	EXPECT_EQ(next.value()->sequence(), 0u);
}

TEST(Track, CreateGroupOnAClosedTrackChangesNothing)
{
	auto [producer, reader] = Track{"t", 0}.produce();
	auto subscription_copy = producer;
	ASSERT_TRUE(producer.create_group(2));
	EXPECT_EQ(next_sequence(reader), 2u);
	// This reader has taken nothing, and group 2 is there for it, yet after finish it gets the end
	// of the track.
	auto late = producer.consume();
	producer.finish();
	// Sequence 3 is newer than 2, so it is the closed track that refuses it. The finish was called
	// on the other producer; copies share one track.
	EXPECT_FALSE(subscription_copy.create_group(3).has_value());
	EXPECT_FALSE(ready(reader.next_group()).value().has_value()) << "the track is still finished";
	EXPECT_FALSE(ready(late.next_group()).value().has_value());
}

TEST(Track, OldGroupsAreReleasedOnceReplacedAndRead)
{
	auto [producer, reader] = Track{"t", 0}.produce();
	auto old = producer.append_group();
	auto held = *ready(reader.next_group()).value();
	producer.append_group();
	EXPECT_TRUE(pending(old.unused())) << "a reader still holds the old group";
	// Group 0 is no longer the latest and the reader has passed it, so this handle was the last
	// thing keeping it in use.
	held = GroupConsumer();
	EXPECT_TRUE(ready(old.unused()) == std::monostate());
}

TEST(Track, AGroupReplacedBeforeTheReaderTookItStaysInUseUntilPassed)
{
	auto [producer, reader] = Track{"audio", 0}.produce();
	producer.append_group();
	*ready(reader.next_group()).value();
	// This is group 1 and the next is group 2; the reader has taken only group 0, so it still has
	// both ahead of it.
	auto waiting = producer.append_group();
	auto newer = producer.append_group();
	// The reader's thread has not had its turn: group 1 is no longer the latest, yet not unused.
	EXPECT_TRUE(pending(waiting.unused()));
	auto taken = *ready(reader.next_group()).value();
	ASSERT_EQ(taken.sequence(), 1u);
	taken = GroupConsumer();
	producer.append_group();
	EXPECT_TRUE(ready(waiting.unused()) == std::monostate()) << "passed and released";
	EXPECT_TRUE(pending(newer.unused())) << "not reached yet";
}

TEST(TrackDeathTest, AppendingToAClosedTrackStops)
{
	// The block runs in a child process, which must die with this text in its error output; the
	// test process itself goes on.
	EXPECT_DEATH(
		{
			auto track = named("t").produce();
			auto copy = track.first;
			track.first.finish();
			copy.append_group();
		},
		"append_group on a closed track");
}
