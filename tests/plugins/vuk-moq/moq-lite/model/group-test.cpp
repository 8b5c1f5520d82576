// Groups: the three endings after the last frame, frames before the outcome, whole-frame reads
// that resume after being given up, readers at their own positions, unused, and closed groups.
#include "tests/plugins/vuk-moq/moq-lite/model/model-helpers.hpp"

#include "moq-lite/model/group.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace model_test;

namespace {

void write_frame(GroupProducer &group, std::string_view payload)
{
	// The declared size is the payload's length and the payload goes in as one chunk, so finish
	// meets the size contract for any payload, including an empty one.
	auto frame = group.create_frame(payload.size());
	frame.write_chunk(text(payload));
	frame.finish();
}

// Every payload, then the error that ended the group (nothing when it finished).
Task<std::pair<std::vector<std::string>, std::optional<Error>>> read_group(GroupConsumer group)
{
	// The group reader is owned by the coroutine, so the caller's copy doesn't move. Payloads read
	// before an error are returned along with it.
	std::vector<std::string> payloads;
	for (;;) {
		auto reading = group.read_frame();
		auto frame = co_await std::move(reading);
		if (!frame.ok())
			co_return std::pair(payloads, std::optional<Error>(frame.error()));
		if (!frame.value())
			co_return std::pair(payloads, std::optional<Error>());
		payloads.push_back(text_of(*frame.value()));
	}
}

} // namespace

TEST(Group, AReaderGetsEveryFrameThenTheEnding)
{
	for (const auto &c : endings) {
		SCOPED_TRACE(static_cast<int>(c.ending));
		// Both frames are complete before the group ends, so only the group's own ending differs
		// between the three cases.
		auto group = make_group();
		write_frame(group.producer, "one");
		write_frame(group.producer, "two");
		end_with(group.producer, c.ending);
		// A reader that starts after the outcome still gets both frames first.
		Runtime runtime;
		// read_group gets a copy of the reader and moves only that copy, which the last check of
		// this loop depends on.
		const auto [payloads, error] = runtime.block_on(read_group(group.consumer));
		EXPECT_EQ(payloads, (std::vector<std::string>{"one", "two"}));
		EXPECT_EQ(error, c.error);
		EXPECT_TRUE(ready(group.consumer.next_frame()).value().has_value())
			<< "the original is still at frame 0";
	}
}

TEST(Group, AFinishedGroupWithoutFramesEndsAtOnce)
{
	auto group = make_group();
	group.producer.finish();
	auto next = ready(group.consumer.next_frame());
	// A result that is ok but holds no frame is the plain end, which keeps an empty group apart
	// from an aborted one.
	ASSERT_TRUE(next.ok());
	EXPECT_FALSE(next.value().has_value());
}

TEST(Group, CopiesOfAProducerAreWritersUntilTheLastGoes)
{
	auto group = make_group();
	auto second = group.producer;
	// Assigning an empty producer gives up one writer. The group ends with Cancel only when the
	// second goes too, since neither of them called finish.
	group.producer = GroupProducer();
	EXPECT_TRUE(pending(group.consumer.next_frame())) << "one writer is left";
	write_frame(second, "late");
	EXPECT_TRUE(ready(group.consumer.next_frame()).value().has_value());
	second = GroupProducer();
	EXPECT_EQ(ready(group.consumer.next_frame()).error(), Error::Cancel);
}

TEST(Group, ReadFrameGivenUpMidFrameResumesWithTheSameFrame)
{
	auto group = make_group();
	auto frame = group.producer.create_frame(4);
	frame.write_chunk(text("ab"));
	// The poll takes the frame from the group and then waits for its remaining 2 bytes. Giving up
	// that wait must lose neither the frame nor "ab", so the consumer has to remember the frame it
	// took.
	EXPECT_TRUE(pending(group.consumer.read_frame())) << "the frame is half written";
	// This frame is complete before the earlier one is, yet it is read second: order follows
	// creation, not completion.
	write_frame(group.producer, "next");
	frame.write_chunk(text("cd"));
	frame.finish();
	auto payload = ready(group.consumer.read_frame());
	ASSERT_TRUE(payload.ok() && payload.value());
	EXPECT_EQ(text_of(*payload.value()), "abcd");
	EXPECT_EQ(text_of(*ready(group.consumer.read_frame()).value()), "next");
}

TEST(Group, NextFrameTakesTheFrameThatReadFrameLeftHalfRead)
{
	auto group = make_group();
	auto frame = group.producer.create_frame(2);
	frame.write_chunk(text("a"));
	EXPECT_TRUE(pending(group.consumer.read_frame()));
	// The payload sizes, 2 for the interrupted frame and 1 for this one, show which frame
	// next_frame hands out.
	write_frame(group.producer, "b");
	auto resumed = *ready(group.consumer.next_frame()).value();
	EXPECT_EQ(resumed.size(), 2u);
	EXPECT_EQ(text_of(*ready(resumed.read_chunk()).value()), "a") << "from the frame's first chunk";
	// Taking the interrupted frame also clears it from the reader, so the next call moves on
	// instead of returning it again.
	auto after = *ready(group.consumer.next_frame()).value();
	EXPECT_EQ(after.size(), 1u);
}

TEST(Group, AFailedFrameReportsItsErrorAgainOnTheNextRead)
{
	auto group = make_group();
	auto frame = group.producer.create_frame(3);
	frame.abort(Error::WrongSize);
	// This frame is complete and readable, but read_frame doesn't skip the failed one to reach it,
	// so a caller that simply retries keeps getting WrongSize.
	write_frame(group.producer, "never");
	EXPECT_EQ(ready(group.consumer.read_frame()).error(), Error::WrongSize);
	EXPECT_EQ(ready(group.consumer.read_frame()).error(), Error::WrongSize) << "the frame stays taken";
}

TEST(Group, ReadFrameWaitsAcrossTheGroupAndTheFrameInATask)
{
	Runtime runtime;
	auto group = make_group();
	std::thread writer([producer = std::move(group.producer)]() mutable {
		for (const char *payload : {"first", "second"}) {
			// The two pauses usually leave the reader waiting at both levels: first for the group
			// to list a frame, then for the listed frame to get its bytes.
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			// The length is taken through string_view because payload is a plain pointer, whose
			// sizeof would be the size of the pointer.
			auto frame = producer.create_frame(std::string_view(payload).size());
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			frame.write_chunk(text(payload));
			frame.finish();
		}
		// The plain end must be signalled before the producer goes away with the thread; a dropped
		// producer would give the reader Cancel.
		producer.finish();
	});
	const auto [payloads, error] = runtime.block_on(read_group(group.consumer));
	writer.join();
	EXPECT_EQ(payloads, (std::vector<std::string>{"first", "second"}));
	EXPECT_EQ(error, std::nullopt);
}

TEST(Group, ReadersKeepTheirOwnPositions)
{
	auto group = make_group();
	// This copy stays at frame 0 throughout. The later copy is made after "a" was read and so
	// starts at "b", and neither moves when the original does.
	auto other = group.consumer;
	write_frame(group.producer, "a");
	write_frame(group.producer, "b");
	EXPECT_EQ(text_of(*ready(group.consumer.read_frame()).value()), "a");
	auto copy = group.consumer;
	EXPECT_EQ(text_of(*ready(copy.read_frame()).value()), "b");
	EXPECT_EQ(text_of(*ready(group.consumer.read_frame()).value()), "b");
	EXPECT_EQ(text_of(*ready(other.read_frame()).value()), "a");
}

TEST(Group, UnusedCompletesWhenTheLastReaderGoes)
{
	Runtime runtime;
	auto group = make_group();
	auto waiting = spawn_child_on(runtime, await(group.producer.unused()));
	// The first pass lets the task start and suspend on unused, so the check below sees a task
	// that is really waiting.
	runtime.run_pending();
	EXPECT_FALSE(waiting.finished());
	group.consumer = GroupConsumer();
	// Releasing the reader only makes the task able to go on; it needs another pass of the runtime
	// to finish.
	runtime.run_pending();
	EXPECT_TRUE(waiting.finished());
}

TEST(GroupDeathTest, CreatingAFrameInAClosedGroupStops)
{
	// The group is finished through one handle and used through its copy. Creating a frame then
	// stops the process instead of returning an error, so callers must know that the group is
	// open.
	EXPECT_DEATH(
		{
			auto group = make_group();
			auto second = group.producer;
			group.producer.finish();
			(void)second.create_frame(1);
		},
		"create_frame on a closed group");
}
