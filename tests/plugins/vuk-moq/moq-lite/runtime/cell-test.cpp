// The shared-state cell: versions and wake-ups, set-if-changed, conditions tested on the current
// value first, the writerless and no-reader paths, and a writer on a foreign thread.
#include <gtest/gtest.h>

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/cell.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <thread>
#include <vector>

using namespace moq_lite;

namespace {

// Records the value after each wake-up until no writer is left. Modifications made between two
// wake-ups show up once, with the latest value, so the result depends on the reader getting a turn
// after each write.
Task<std::vector<int>> collect_changes(CellReader<int> reader)
{
	std::vector<int> seen;
	for (;;) {
		auto changing = reader.changed();
		const bool changed = co_await std::move(changing);
		if (!changed)
			co_return seen;
		seen.push_back(reader.read([](const int &value) { return value; }));
	}
}

Task<std::optional<int>> first_above(CellReader<int> reader, int limit)
{
	// An empty optional from the condition means keep waiting. An empty result of the whole wait
	// means that the last writer went before any value passed the limit.
	auto waiting = reader.wait_for([limit](const int &value) -> std::optional<int> {
		if (value > limit)
			return value;
		return std::nullopt;
	});
	co_return co_await std::move(waiting);
}

Task<void> write_steps(CellWriter<int> writer, std::vector<int> values)
{
	for (int value : values) {
		// Gives the watching task a turn between writes. Without it 1, 2 and 3 would merge into
		// one change and only 3 would be seen.
		co_await yield_now();
		writer.set(value);
	}
}

Task<std::vector<int>> watch_writer(CellWriter<int> writer, std::vector<int> values)
{
	auto reader = writer.subscribe();
	auto watching = spawn_child(collect_changes(std::move(reader)));
	// Lets the watcher reach its first wait before anything is written.
	co_await yield_now();
	// The writer must move into the child. It is the last one, and its end is what finishes the
	// watcher; a handle kept here would leave the join on the watcher below waiting for ever.
	auto writing = spawn_child(write_steps(std::move(writer), std::move(values)));
	co_await writing.join();
	auto outcome = co_await watching.join();
	co_return outcome.value_or(std::vector<int>{});
}

Task<bool> wait_unused(CellWriter<int> &writer)
{
	co_await writer.unused();
	co_return true;
}

} // namespace

TEST(Cell, EveryModificationAdvancesTheVersionAndIsSeenOnce)
{
	auto [writer, reader] = make_cell<int>(1);
	auto changed = reader.changed();
	EXPECT_FALSE(changed.poll().has_value()) << "nothing happened since the reader was made";
	writer.set(2);
	writer.modify([](int &value) { value += 1; });
	EXPECT_EQ(writer.version(), 2u);
	// The reader was at version 0 and the cell is at 2; one poll catches up with both, so the next
	// one finds nothing new.
	EXPECT_EQ(changed.poll(), std::optional<bool>(true)) << "two modifications are one wake-up";
	EXPECT_FALSE(changed.poll().has_value());
	EXPECT_EQ(reader.read([](const int &value) { return value; }), 3);
}

TEST(Cell, SetIfChangedLeavesAnEqualValueAlone)
{
	auto [writer, reader] = make_cell<int>(5);
	EXPECT_FALSE(writer.set_if_changed(5));
	// An equal value leaves the version as it was, and that is why the reader is not woken.
	EXPECT_EQ(writer.version(), 0u);
	EXPECT_FALSE(reader.changed().poll().has_value());
	EXPECT_TRUE(writer.set_if_changed(6));
	EXPECT_EQ(reader.changed().poll(), std::optional<bool>(true));
}

TEST(Cell, AConditionIsTestedOnTheCurrentValueFirst)
{
	Runtime runtime;
	auto [writer, reader] = make_cell<int>(10);
	// 10 is already above 3, so the wait completes although nobody writes after it begins.
	EXPECT_EQ(runtime.block_on(first_above(reader, 3)), std::optional<int>(10));
	auto until = reader.wait_until([](const int &value) { return value == 10; });
	EXPECT_EQ(until.poll(), std::optional<bool>(true));
}

TEST(Cell, AWaitingReaderSeesEveryModificationBeforeLearningNoWriterIsLeft)
{
	Runtime runtime;
	auto [writer, reader] = make_cell<int>(0);
	reader.release();
	const auto seen = runtime.block_on(watch_writer(std::move(writer), {1, 2, 3}));
	EXPECT_EQ(seen, std::vector<int>({1, 2, 3}));
}

TEST(Cell, TheLastWriterGoingEndsWaitsThatNothingSatisfies)
{
	Runtime runtime;
	auto [writer, reader] = make_cell<int>(0);
	auto copy = writer;
	EXPECT_EQ(writer.writer_count(), 2u);
	writer.set(1);
	writer.release();
	auto changed = reader.changed();
	EXPECT_EQ(changed.poll(), std::optional<bool>(true)) << "one writer is still there";
	EXPECT_FALSE(changed.poll().has_value());
	copy.set(2);
	copy.release();
	// The write of 2 and the loss of the last writer both happened since the last poll. The change
	// is reported first and the end by the next poll, so a reader does not lose the final value.
	EXPECT_EQ(changed.poll(), std::optional<bool>(true)) << "the last modification comes before the end";
	EXPECT_EQ(changed.poll(), std::optional<bool>(false));
	EXPECT_FALSE(reader.has_writer());
	// The value stays at 2, which is not above 5, and nobody is left to raise it; the wait has to
	// end empty instead of hanging.
	EXPECT_EQ(runtime.block_on(first_above(reader, 5)), std::nullopt);
}

TEST(Cell, UnusedWaitsForTheLastReaderAndHoldsAWriterMeanwhile)
{
	Runtime runtime;
	auto [writer, reader] = make_cell<int>(0);
	auto second = reader;
	EXPECT_EQ(writer.reader_count(), 2u);
	{
		auto unused = writer.unused();
		EXPECT_EQ(writer.writer_count(), 2u) << "the wait holds a writer handle of its own";
		EXPECT_FALSE(unused.poll().has_value());
		reader.release();
		EXPECT_FALSE(unused.poll().has_value());
		second.release();
		EXPECT_TRUE(unused.poll().has_value());
	}
	// The handle held by the wait went with it at the end of the block. Had it stayed, readers
	// could not learn that the last writer was gone.
	EXPECT_EQ(writer.writer_count(), 1u);
	EXPECT_TRUE(runtime.block_on(wait_unused(writer))) << "no reader: complete at once";
}

TEST(Cell, ReaderCopiesShareWhatTheyHaveSeen)
{
	auto [writer, reader] = make_cell<int>(0);
	writer.set(1);
	auto copy = reader;
	// The copy was made while version 1 was still unseen, so it reports that change too, and doing
	// so does not mark it as seen for the original.
	EXPECT_EQ(copy.changed().poll(), std::optional<bool>(true));
	EXPECT_EQ(reader.changed().poll(), std::optional<bool>(true)) << "copies advance independently";
	// Copied after the original caught up with version 1, so this one has nothing left to report.
	auto later = reader;
	EXPECT_FALSE(later.changed().poll().has_value());
	auto subscribed = writer.subscribe();
	EXPECT_FALSE(subscribed.changed().poll().has_value()) << "a new reader has seen the current version";
}

TEST(Cell, AWriterOnAnotherThreadWakesTheRuntime)
{
	Runtime runtime;
	auto [writer, reader] = make_cell<int>(0);
	std::thread writing([w = std::move(writer)]() mutable {
		for (int i = 1; i <= 1000; ++i)
			w.set(i);
	});
	// Only the value 1000 is above 999. The reader may miss any number of earlier values, and if
	// the thread is done before the first look, the current value still satisfies the condition.
	EXPECT_EQ(runtime.block_on(first_above(reader, 999)), std::optional<int>(1000));
	writing.join();
}
