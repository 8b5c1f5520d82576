// Writer: messages written out completely in call order, whatever the transport takes at once;
// finish, closed, abort, and the reset of a writer released with its stream.
#include <gtest/gtest.h>

#include "moq-lite/stream/writer.hpp"
#include "moq-lite/lite/messages.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/setup.hpp"
#include "moq-lite/testing/memory-session.hpp"

#include <numeric>

using namespace moq_lite;
using Kind = MemoryEvent::Kind;

namespace {

// The message is taken by value, so it lives in the coroutine frame for as long as the write
// waits. The writer is held by reference and must outlive the task.
template <class M> Task<Result<void>> encode_one(Writer &writer, M message)
{
	auto encoding = writer.encode(message);
	co_return co_await std::move(encoding);
}

Task<Result<void>> encode_two(Writer &writer)
{
	// The second message is not encoded until the first has gone out in full, and a failure of the
	// first ends the task before the second is started.
	auto first = writer.encode(lite::GroupHeader{1, 2});
	if (auto written = co_await std::move(first); !written)
		co_return written;
	auto second = writer.encode(uint64_t(300));
	co_return co_await std::move(second);
}

// Builds a setup message whose length grows with parameter_bytes, so a test can choose how many
// small writes it will need.
Client big_client(size_t parameter_bytes)
{
	return {Version::Ietf14,
		{lite_version_2, lite_version_1, ietf_version_14},
		Bytes(std::vector<uint8_t>(parameter_bytes, 0x5a))};
}

} // namespace

TEST(Writer, AWriteCompletesOverATransportThatTakesOneByteAtATime)
{
	Runtime runtime;
	auto stream = memory_test_stream({.write_size = 1});
	Writer writer(std::move(stream.local.send), expect_ietf14_setup);
	const Client client = big_client(40);
	BytesMut expected;
	// The reference bytes come from encoding the same message into a plain buffer, with no writer
	// or stream involved.
	Setup::encode(client, expected);

	EXPECT_TRUE(runtime.block_on(encode_one(writer, client)).ok());
	EXPECT_EQ(stream.peer.recv->written(), std::vector<uint8_t>(expected.span().begin(), expected.span().end()));
	// The expected vector has one entry of value 1 for each encoded byte: the writer had to offer
	// the rest again after every single byte.
	EXPECT_EQ(stream.peer.recv->write_sizes(), std::vector<size_t>(expected.size(), 1));
}

TEST(Writer, MessagesGoOutInCallOrderAndNeverInterleave)
{
	Runtime runtime;
	auto stream = memory_test_stream({.write_size = 2});
	Writer writer(std::move(stream.local.send), lite_version_2);
	EXPECT_TRUE(runtime.block_on(encode_two(writer)).ok());
	// GroupHeader{1, 2} gives the first three bytes and leaves as writes of 2 and 1. The number
	// 300 needs the two-byte integer form, marked by the top bits 01: 0x4000 + 300 = 0x412c.
	EXPECT_EQ(stream.peer.recv->written(), (std::vector<uint8_t>{0x02, 0x01, 0x02, 0x41, 0x2c}));
}

namespace {

// The peer takes the bytes only after the writer has had to wait for room.
Task<std::vector<uint8_t>> write_through_a_full_window(Writer &writer, MemoryPipe peer)
{
	// The write runs as a child task, because this task has to go on and empty the pipe. Awaiting
	// the write here would wait for room that nobody makes.
	auto writing = spawn_child(encode_one(writer, lite::Announce::Active(Path("a/long/path/name"))));
	std::vector<uint8_t> received;
	// Each round lets the child run until it is blocked, then takes the bytes, which opens the
	// window again. The take follows the yield, so the bytes of the child's last write are
	// collected before the loop condition sees it finished.
	while (!writing.finished()) {
		co_await yield_now();
		auto taken = peer.take();
		received.insert(received.end(), taken.begin(), taken.end());
	}
	// Two layers are checked: whether the join delivered a result, and whether the write in that
	// result succeeded.
	auto written = co_await writing.join();
	EXPECT_TRUE(written && written->ok());
	co_return received;
}

} // namespace

TEST(Writer, AWriteWaitsForRoomAndGoesOnWhenThePeerReads)
{
	Runtime runtime;
	// The window is the number of unread bytes the stream holds. The path alone has 16 characters,
	// so with room for 3 the message cannot leave in one write.
	auto stream = memory_test_stream({}, {.window = 3});
	Writer writer(std::move(stream.local.send), lite_version_2);
	auto received = runtime.block_on(write_through_a_full_window(writer, *stream.peer.recv));
	BytesMut expected;
	lite_encode_announce(lite::Announce::Active(Path("a/long/path/name")), expected);
	EXPECT_EQ(received, std::vector<uint8_t>(expected.span().begin(), expected.span().end()));
	// More than one write shows that the message really was split by the window; equal bytes alone
	// would not prove that the writer had waited.
	EXPECT_GT(stream.peer.recv->write_sizes().size(), 1u);
}

namespace {
// A message type that encodes to no bytes at all, to reach the case of an empty buffer.
struct Silent {};
} // namespace

// The specialization has to stand before the first encode of a Silent, since a template may not be
// specialized after it has been implicitly instantiated.
template <> struct moq_lite::MessageCoding<Silent> {
	static void encode(const Silent &, BytesMut &, uint64_t) {}
};

TEST(Writer, AnEmptyEncodingCompletesWithoutTouchingTheStream)
{
	auto stream = memory_test_stream();
	Writer writer(std::move(stream.local.send), lite_version_2);
	stream.peer.recv->stop(4); // any write would now fail
	auto encoding = writer.encode(Silent{});
	// Polled once by hand, without a runtime: an empty message has to be complete at the first
	// poll, as nothing would wake it later.
	auto encoded = encoding.poll();
	ASSERT_TRUE(encoded.has_value());
	EXPECT_TRUE(encoded->ok());
	auto writing = writer.write(Bytes());
	auto written = writing.poll();
	ASSERT_TRUE(written.has_value());
	EXPECT_TRUE(written->ok());
	EXPECT_TRUE(stream.peer.recv->write_sizes().empty());
}

TEST(Writer, ChunksAreWrittenWhole)
{
	Runtime runtime;
	auto stream = memory_test_stream({.write_size = 4});
	Writer writer(std::move(stream.local.send), lite_version_2);
	// The writer is passed as an argument, which the coroutine frame keeps. A capture would live
	// in the lambda object instead.
	auto written = runtime.block_on([](Writer &writer) -> Task<Result<void>> {
		auto writing = writer.write(Bytes::copy_from(std::string_view("0123456789")));
		co_return co_await std::move(writing);
	}(writer));
	EXPECT_TRUE(written.ok());
	EXPECT_EQ(stream.peer.recv->take(), (std::vector<uint8_t>{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
	// Ten bytes at no more than four a write: 4 + 4 + 2.
	EXPECT_EQ(stream.peer.recv->write_sizes(), (std::vector<size_t>{4, 4, 2}));
}

TEST(Writer, AFailedWriteIsATransportErrorAndLeavesTheRestUnsent)
{
	auto stream = memory_test_stream({.write_size = 2});
	Writer writer(std::move(stream.local.send), lite_version_2);
	auto writing = writer.encode(lite::GroupHeader{1, 2});
	// The stop falls between encode and the first poll, so the very first write meets it and no
	// byte of the header is recorded.
	stream.peer.recv->stop(4);
	auto done = writing.poll();
	ASSERT_TRUE(done.has_value());
	ASSERT_FALSE(done->ok());
	EXPECT_EQ(to_string(done->error()), "transport error: stopped by peer with code 4");
	EXPECT_TRUE(stream.peer.recv->written().empty());
}

TEST(Writer, ANewEncodeDropsWhatAnAbandonedOneLeft)
{
	auto stream = memory_test_stream({}, {.window = 1});
	Writer writer(std::move(stream.local.send), lite_version_2);
	{
		// The header is three bytes long and the window has room for one: 0x02 goes out, 0x01 and
		// 0x02 stay behind in the writer. Leaving the scope destroys the unfinished encode.
		auto abandoned = writer.encode(lite::GroupHeader{1, 2});
		EXPECT_FALSE(abandoned.poll()) << "one byte went out, the window is full";
	}
	// The room comes back only after the encode was abandoned. Had the writer kept the two old
	// bytes, the stream would now read 02 01 02 07 and not 02 07.
	stream.peer.recv->set_window(MemoryOptions::unlimited);
	auto next = writer.encode(uint64_t(7));
	EXPECT_TRUE(next.poll().has_value());
	EXPECT_EQ(stream.peer.recv->written(), (std::vector<uint8_t>{0x02, 0x07}))
		<< "the partial message stays on the stream, its rest is dropped";
}

TEST(Writer, ReleasingAWriterResetsItsStreamWithZero)
{
	auto stream = memory_test_stream();
	{
		Writer writer(std::move(stream.local.send), lite_version_2);
	}
	// reset_code() is an optional, so equality with 0 also proves that there was a reset; a stream
	// without one gives nullopt.
	EXPECT_EQ(stream.peer.recv->reset_code(), 0u);
	// The last field of an event tells whether it had an effect on the wire. Here the reset did,
	// as the stream was neither finished nor reset before.
	EXPECT_EQ(stream.peer.recv->events().front(), (MemoryEvent{Kind::Reset, 0, true}));
}

TEST(Writer, AfterFinishAndClosedTheReleaseResetChangesNothingOnTheWire)
{
	auto stream = memory_test_stream();
	{
		Writer writer(std::move(stream.local.send), lite_version_2);
		EXPECT_TRUE(writer.finish().ok());
		// closed() is ready at once because this stream, by default, counts as acknowledged when
		// the finish arrives, without a read by the peer.
		auto closed = writer.closed().poll();
		ASSERT_TRUE(closed.has_value());
		EXPECT_TRUE(closed->ok());
	}
	EXPECT_EQ(stream.peer.recv->reset_code(), std::nullopt);
	// The writer still issues its reset on release, but the stream is already closed, so the reset
	// is recorded with false and the peer sees a plain finish.
	EXPECT_EQ(
		stream.peer.recv->events(),
		(std::vector<MemoryEvent>{{Kind::Finish}, {Kind::Reset, 0, false}, {Kind::SenderReleased, 0, false}}));
}

TEST(Writer, AWriterReleasedBeforeThePeerHasEverythingResetsTheStream)
{
	// With OnRead the finish is not acknowledged until the peer has read everything, which keeps
	// the stream open at the moment of release.
	auto stream = memory_test_stream({}, {.acknowledge = MemoryAcknowledge::OnRead});
	{
		Writer writer(std::move(stream.local.send), lite_version_2);
		auto writing = writer.encode(uint64_t(1));
		EXPECT_TRUE(writing.poll().has_value());
		EXPECT_TRUE(writer.finish().ok());
		EXPECT_FALSE(writer.closed().poll()) << "the peer has not read the stream";
	}
	// Finishing alone does not protect the data: whoever needs delivery has to wait for closed()
	// before letting the writer go.
	EXPECT_EQ(stream.peer.recv->reset_code(), 0u);
}

TEST(Writer, ClosedReportsAStopAsATransportError)
{
	auto stream = memory_test_stream();
	Writer writer(std::move(stream.local.send), lite_version_2);
	stream.peer.recv->stop(13);
	auto closed = writer.closed().poll();
	ASSERT_TRUE(closed.has_value());
	ASSERT_FALSE(closed->ok());
	EXPECT_EQ(to_string(closed->error()), "transport error: stopped by peer with code 13");
}

TEST(Writer, FinishingTwiceIsATransportError)
{
	auto stream = memory_test_stream();
	Writer writer(std::move(stream.local.send), lite_version_2);
	EXPECT_TRUE(writer.finish().ok());
	auto again = writer.finish();
	ASSERT_FALSE(again.ok());
	// The second finish comes back as an error value and does not stop the program, unlike a
	// finish after abort.
	EXPECT_EQ(again.error().kind(), Error::Kind::Transport);
}

TEST(Writer, AbortResetsWithTheErrorsCodeAndGivesTheStreamUp)
{
	auto stream = memory_test_stream();
	{
		Writer writer(std::move(stream.local.send), lite_version_2);
		// abort turns the error into its code, 13 for NotFound, and lets go of the stream at once.
		// The writer's destructor then has nothing left to reset.
		writer.abort(Error::NotFound);
		EXPECT_FALSE(writer.has_stream());
	}
	EXPECT_EQ(stream.peer.recv->reset_code(), 13u);
	EXPECT_EQ(stream.peer.recv->events(),
		  (std::vector<MemoryEvent>{{Kind::Reset, 13, true}, {Kind::SenderReleased, 0, false}}))
		<< "the release adds no second reset";
}

TEST(Writer, PrioritiesReachTheTransport)
{
	auto stream = memory_test_stream();
	Writer writer(std::move(stream.local.send), lite_version_2);
	// Priorities are passed on at the call itself, with no write or poll needed, and a later one
	// does not replace the record of an earlier one.
	writer.set_priority(255);
	writer.set_priority(1);
	EXPECT_EQ(stream.peer.recv->priorities(), (std::vector<uint8_t>{255, 1}));
}

TEST(WriterDeathTest, UsingAWriterWithoutItsStreamStopsTheProgram)
{
	// The statement runs in a child process, so the stream and writer are created inside it. The
	// text is matched against what that process prints to stderr before it dies.
	EXPECT_DEATH(
		{
			auto stream = memory_test_stream();
			Writer writer(std::move(stream.local.send), lite_version_2);
			writer.abort(Error::Cancel);
			(void)writer.finish();
		},
		"the writer no longer holds its send stream");
}
