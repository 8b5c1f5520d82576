// Frames: the three endings a reader sees after the last chunk, chunks before the outcome, whole
// reads from a position, empty frames and chunks, waking, copies, unused, and the size contract.
#include "tests/plugins/vuk-moq/moq-lite/model/model-helpers.hpp"

#include "moq-lite/model/frame.hpp"
#include "moq-lite/model/group.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace model_test;

namespace {

std::vector<std::string> texts(const std::vector<Bytes> &chunks)
{
	std::vector<std::string> out;
	for (const auto &chunk : chunks)
		out.push_back(text_of(chunk));
	return out;
}

// Holds every handle of one frame and its group, so that a test can release them one by one.
// Handles left in here keep the group's state, and with it the frame, in use.
struct FramePair {
	GroupPair group;
	GroupConsumer untouched_group; // a group reader that has not taken the frame
	FrameProducer producer;
	FrameConsumer consumer;
};

FramePair make_frame(uint64_t size)
{
	FramePair pair{make_group(), {}, {}, {}};
	// The copy is made before the frame is taken below. Readers keep their own positions, so this
	// one still stands in front of the frame and can open it later from the first chunk.
	pair.untouched_group = pair.group.consumer;
	pair.producer = pair.group.producer.create_frame(size);
	pair.consumer = *ready(pair.group.consumer.next_frame()).value();
	return pair;
}

Task<std::vector<std::string>> read_every_chunk(FrameConsumer frame)
{
	// The frame comes in by value, so the coroutine owns its reader across suspensions. An error
	// and the plain end both stop the loop and return what was read, so callers can't learn from
	// the result which of them happened.
	std::vector<std::string> seen;
	for (;;) {
		auto reading = frame.read_chunk();
		auto chunk = co_await std::move(reading);
		if (!chunk.ok() || !chunk.value())
			co_return seen;
		seen.push_back(text_of(*chunk.value()));
	}
}

} // namespace

TEST(Frame, AReaderGetsEveryChunkThenTheEnding)
{
	for (const auto &c : endings) {
		SCOPED_TRACE(static_cast<int>(c.ending));
		// The chunks written below add up to the declared size, 2 + 3 = 5, so the finishing case
		// is allowed to finish.
		auto frame = make_frame(5);
		// Both copies are made before any read, so each of the three ways of reading starts at the
		// first chunk.
		auto whole = frame.consumer;
		auto listed = frame.consumer;
		frame.producer.write_chunk(text("ab"));
		frame.producer.write_chunk(text("cde"));
		end_with(frame.producer, c.ending);

		EXPECT_EQ(text_of(*ready(frame.consumer.read_chunk()).value()), "ab");
		EXPECT_EQ(text_of(*ready(frame.consumer.read_chunk()).value()), "cde");
		auto last = ready(frame.consumer.read_chunk());
		auto all = ready(whole.read_all());
		auto chunks = ready(listed.read_chunks());
		// Chunk by chunk, a reader keeps what came before the error. The whole reads return only
		// the error and no partial bytes, even though all 5 bytes had been written.
		if (c.error) {
			ASSERT_FALSE(last.ok());
			EXPECT_EQ(last.error(), *c.error);
			EXPECT_EQ(ready(frame.consumer.read_chunk()).error(), *c.error) << "the ending stays";
			ASSERT_FALSE(all.ok());
			EXPECT_EQ(all.error(), *c.error);
			ASSERT_FALSE(chunks.ok());
			EXPECT_EQ(chunks.error(), *c.error);
		} else {
			ASSERT_TRUE(last.ok());
			EXPECT_FALSE(last.value().has_value());
			ASSERT_TRUE(all.ok());
			EXPECT_EQ(text_of(all.value()), "abcde");
			ASSERT_TRUE(chunks.ok());
			EXPECT_EQ(texts(chunks.value()), (std::vector<std::string>{"ab", "cde"}));
		}
	}
}

TEST(Frame, WholeReadsWaitForTheOutcome)
{
	auto frame = make_frame(2);
	frame.producer.write_chunk(text("a"));
	// Each pending read is given up as soon as it has been polled. The final read_all still
	// returns "ab", so an abandoned wait takes no chunk away from the reader.
	EXPECT_TRUE(pending(frame.consumer.read_all()));
	EXPECT_TRUE(pending(frame.consumer.read_chunks()));
	frame.producer.write_chunk(text("b"));
	EXPECT_TRUE(pending(frame.consumer.read_all())) << "every byte is there, but the frame is open";
	frame.producer.finish();
	EXPECT_EQ(text_of(ready(frame.consumer.read_all()).value()), "ab");
}

TEST(Frame, WholeReadsStartAtTheReadersPosition)
{
	auto frame = make_frame(6);
	for (const char *chunk : {"ab", "cd", "ef"})
		frame.producer.write_chunk(text(chunk));
	frame.producer.finish();
	auto listed = frame.consumer;
	// Reading one chunk moves this reader past "ab", so read_all returns the remaining 4 of the 6
	// bytes. The copy made above is still at the start.
	EXPECT_EQ(text_of(*ready(frame.consumer.read_chunk()).value()), "ab");
	EXPECT_EQ(text_of(ready(frame.consumer.read_all()).value()), "cdef");
	EXPECT_EQ(ready(frame.consumer.read_all()).value().size(), 0u) << "nothing is left after a whole read";
	EXPECT_FALSE(ready(frame.consumer.read_chunk()).value().has_value());
	EXPECT_EQ(text_of(*ready(listed.read_chunk()).value()), "ab");
	EXPECT_EQ(texts(ready(listed.read_chunks()).value()), (std::vector<std::string>{"cd", "ef"}));
}

TEST(Frame, AnEmptyFrameEndsAtOnce)
{
	auto frame = make_frame(0);
	// No chunk is needed to meet a declared size of 0, and the reader sees the plain end, not an
	// error.
	frame.producer.finish();
	auto whole = frame.consumer;
	auto listed = frame.consumer;
	EXPECT_FALSE(ready(frame.consumer.read_chunk()).value().has_value());
	EXPECT_EQ(ready(whole.read_all()).value().size(), 0u);
	EXPECT_TRUE(ready(listed.read_chunks()).value().empty());
}

TEST(Frame, AnEmptyChunkIsAppendedAndHandedOut)
{
	auto frame = make_frame(1);
	// An empty chunk uses up none of the declared size, so the single byte of "x" still fits
	// afterwards.
	frame.producer.write_chunk(Bytes());
	EXPECT_EQ(frame.producer.written(), 0u);
	frame.producer.write_chunk(text("x"));
	frame.producer.finish();
	auto first = ready(frame.consumer.read_chunk());
	// The value must be present and empty. An absent value would mean the end of the frame, and a
	// reader that mixed the two up would stop before "x".
	ASSERT_TRUE(first.ok() && first.value().has_value());
	EXPECT_TRUE(first.value()->empty());
	EXPECT_EQ(text_of(*ready(frame.consumer.read_chunk()).value()), "x");
}

TEST(Frame, CopiesAndLateReadersReadIndependently)
{
	auto frame = make_frame(3);
	frame.producer.write_chunk(text("1"));
	frame.producer.write_chunk(text("2"));
	EXPECT_EQ(text_of(*ready(frame.consumer.read_chunk()).value()), "1");
	EXPECT_EQ(text_of(*ready(frame.consumer.read_chunk()).value()), "2");
	// Two chunks have been read by now, so the copy and the original each have just "3" ahead, and
	// reading it through one doesn't take it from the other.
	auto copy = frame.consumer;
	frame.producer.write_chunk(text("3"));
	frame.producer.finish();
	EXPECT_EQ(text_of(*ready(copy.read_chunk()).value()), "3") << "a copy continues where it was copied";
	EXPECT_EQ(text_of(*ready(frame.consumer.read_chunk()).value()), "3");
	auto late = *ready(frame.untouched_group.next_frame()).value();
	EXPECT_EQ(texts(ready(late.read_chunks()).value()), (std::vector<std::string>{"1", "2", "3"}))
		<< "a reader that starts after the end gets every chunk from the first";
}

TEST(Frame, AWaitingReaderWakesForAChunkFromAnotherThread)
{
	Runtime runtime;
	auto frame = make_frame(3);
	// The producer moves into the thread, which leaves the writer as its only holder. Its three
	// one-byte chunks fill the declared size of 3.
	std::thread writer([producer = std::move(frame.producer)]() mutable {
		// Pauses so that the reader is usually waiting when a chunk comes.
		for (const char *chunk : {"x", "y", "z"}) {
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			producer.write_chunk(text(chunk));
		}
		// Finishing is what ends the loop in read_every_chunk and lets block_on return.
		producer.finish();
	});
	const auto seen = runtime.block_on(read_every_chunk(frame.consumer));
	writer.join();
	EXPECT_EQ(seen, (std::vector<std::string>{"x", "y", "z"}));
}

TEST(Frame, UnusedWaitsWhileTheGroupStillListsTheFrame)
{
	auto frame = make_frame(1);
	// No reader is left in the test's hands, yet the frame still counts as used.
	frame.consumer = FrameConsumer();
	EXPECT_TRUE(pending(frame.producer.unused())) << "the group's own entry is a reader";
	// The producer, the consumer and the extra group reader all have to go, because the group's
	// state, which lists the frame, lives as long as its handles do.
	frame.group = GroupPair();
	frame.untouched_group = GroupConsumer();
	EXPECT_TRUE(ready(frame.producer.unused()) == std::monostate()) << "the group state is gone";
}

TEST(FrameDeathTest, TheSizeContractIsEnforced)
{
	// Each block runs in a child process that is expected to die with a matching message, so the
	// stop doesn't end the test run. Here 3 bytes go into a frame declared as 2.
	EXPECT_DEATH(
		{
			auto frame = make_frame(2);
			frame.producer.write_chunk(text("abc"));
		},
		"exceeds the declared size");
	// Only 1 of the 2 declared bytes is written before finish.
	EXPECT_DEATH(
		{
			auto frame = make_frame(2);
			frame.producer.write_chunk(text("a"));
			frame.producer.finish();
		},
		"before its declared size");
	// Aborting through one handle closes the frame for its copies too. The one byte would fit the
	// declared 2, so the stop comes from the closed state and not from the size.
	EXPECT_DEATH(
		{
			auto frame = make_frame(2);
			auto second = frame.producer;
			frame.producer.abort(Error::Cancel);
			second.write_chunk(text("a"));
		},
		"closed frame");
}
