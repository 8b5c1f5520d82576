// Reader: messages out of one receive buffer across reads, the end inside and between messages,
// the end test, raw chunks, the buffer's cap, and waking a waiting task.
#include <gtest/gtest.h>

#include "moq-lite/stream/reader.hpp"
#include "moq-lite/lite/messages.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/setup.hpp"
#include "moq-lite/testing/memory-session.hpp"

#include <limits>

using namespace moq_lite;

namespace {

// With small numbers a header takes three bytes: a length of 2 and one byte for each value. The
// read sizes and caps in the tests build on this.
std::vector<uint8_t> encoded_header(uint64_t subscribe, uint64_t sequence)
{
	BytesMut buffer;
	lite_encode_group_header(subscribe, sequence, buffer);
	return {buffer.span().begin(), buffer.span().end()};
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// The stream has to be declared before the reader, because members are initialised in that order
// and the reader takes its receiving half from the stream. The peer's half stays in place for
// peer().
struct ReaderCase {
	MemoryTestStream stream = memory_test_stream();
	Reader reader{std::move(stream.local.recv), lite_version_2};
	MemoryPipe &peer() { return *stream.peer.send; }
};

// An empty answer means the operation is still waiting. That and a success are both reported as
// test failures, and the returned Cancel just gives the caller a value to compare.
template <class Output> Error error_of(const std::optional<Output> &answer)
{
	if (!answer || answer->ok()) {
		ADD_FAILURE() << "expected an error";
		return Error::Cancel;
	}
	return answer->error();
}

} // namespace

TEST(Reader, TwoMessagesInOneReadNeedNoSecondRead)
{
	ReaderCase c;
	c.peer().push(concat(encoded_header(1, 2), encoded_header(3, 4)));
	auto first = c.reader.decode<lite::GroupHeader>().poll();
	auto second = c.reader.decode<lite::GroupHeader>().poll();
	ASSERT_TRUE(first && first->ok() && second && second->ok());
	EXPECT_EQ(first->value(), (lite::GroupHeader{1, 2}));
	EXPECT_EQ(second->value(), (lite::GroupHeader{3, 4}));
	// Two headers of three bytes came in one read of 6; the second decode was served from the
	// buffer.
	EXPECT_EQ(c.peer().read_sizes(), std::vector<size_t>{6});
	EXPECT_EQ(c.reader.buffered(), 0u);
}

TEST(Reader, AMessageSplitOverThreeReadsIsReturnedOnceComplete)
{
	ReaderCase c;
	const lite::Subscribe subscribe{7, Path("room/a"), "video", 3};
	BytesMut bytes;
	lite_encode_subscribe(subscribe, bytes);
	const auto all = bytes.span();

	// One decode is polled throughout, so the bytes from earlier polls have to be kept until the
	// message is complete.
	auto decoding = c.reader.decode<lite::Subscribe>();
	EXPECT_FALSE(decoding.poll());
	c.peer().push(all.subspan(0, 1));
	EXPECT_FALSE(decoding.poll()) << "Short after one byte";
	c.peer().push(all.subspan(1, 4));
	EXPECT_FALSE(decoding.poll()) << "Short after five bytes";
	c.peer().push(all.subspan(5));
	auto decoded = decoding.poll();
	ASSERT_TRUE(decoded && decoded->ok());
	EXPECT_EQ(decoded->value(), subscribe);
	// Each poll took just what had been pushed since the one before, with nothing read twice.
	EXPECT_EQ(c.peer().read_sizes(), (std::vector<size_t>{1, 4, all.size() - 5}));
}

TEST(Reader, AStreamEndingInsideAMessageIsShort)
{
	ReaderCase c;
	// The length claims five body bytes, but one arrives before the end.
	c.peer().push(std::vector<uint8_t>{0x05, 0x01});
	c.peer().finish();
	const Error error = error_of(c.reader.decode<lite::GroupHeader>().poll());
	EXPECT_EQ(error, Error::Decode(DecodeError::Short));
	EXPECT_EQ(to_string(error), "decode error: short buffer");
}

TEST(Reader, DecodeMaybeTellsACleanEndFromAMessageAndFromACutOne)
{
	{
		ReaderCase c;
		// An end with nothing buffered falls between messages, so the answer is a success without
		// a value.
		c.peer().finish();
		auto answer = c.reader.decode_maybe<lite::Announce>().poll();
		ASSERT_TRUE(answer && answer->ok());
		EXPECT_EQ(answer->value(), std::nullopt);
	}
	{
		ReaderCase c;
		BytesMut bytes;
		lite_encode_announce(lite::Announce::Ended(Path("x")), bytes);
		c.peer().push(bytes.span());
		c.peer().finish();
		auto answer = c.reader.decode_maybe<lite::Announce>().poll();
		ASSERT_TRUE(answer && answer->ok());
		EXPECT_EQ(answer->value(), lite::Announce::Ended(Path("x")));
		// The end was already there during the first decode, yet it is reported only after the
		// buffered message has been handed out.
		auto end = c.reader.decode_maybe<lite::Announce>().poll();
		ASSERT_TRUE(end && end->ok());
		EXPECT_EQ(end->value(), std::nullopt);
	}
	{
		ReaderCase c;
		// One byte of a claimed three has arrived, so this end falls inside a message and is an
		// error, even for decode_maybe.
		c.peer().push(std::vector<uint8_t>{0x03, 0x01});
		c.peer().finish();
		EXPECT_EQ(error_of(c.reader.decode_maybe<lite::Announce>().poll()), Error::Decode(DecodeError::Short));
	}
	{
		ReaderCase c;
		EXPECT_FALSE(c.reader.decode_maybe<lite::Announce>().poll()) << "nothing yet, no end yet";
	}
}

TEST(Reader, AnotherDecodeErrorIsReturnedAtOnceAndLeavesTheBuffer)
{
	ReaderCase c;
	// All three claimed body bytes are there, so waiting for more could not help and the decode
	// fails at once.
	c.peer().push(std::vector<uint8_t>{0x03, 0x02, 0x01, 0x61});
	EXPECT_EQ(error_of(c.reader.decode<lite::Announce>().poll()), Error::Decode(DecodeError::InvalidValue));
	EXPECT_EQ(c.reader.buffered(), 4u);
}

TEST(Reader, ClosedWithABufferedByteFailsWithoutReading)
{
	ReaderCase c;
	// One read brings in the three header bytes and the extra one, which stays behind after the
	// decode.
	c.peer().push(concat(encoded_header(1, 2), {0x09}));
	c.peer().finish();
	ASSERT_TRUE(c.reader.decode<lite::GroupHeader>().poll()->ok());
	EXPECT_EQ(error_of(c.reader.closed().poll()), Error::Decode(DecodeError::ExpectedEnd));
	EXPECT_EQ(c.peer().read_sizes(), std::vector<size_t>{4}) << "no further read";
	EXPECT_EQ(c.reader.buffered(), 1u);
}

TEST(Reader, ClosedSucceedsOnlyOnAnEndWithoutFurtherBytes)
{
	ReaderCase ends;
	// With neither a byte nor an end, the question cannot be answered yet, so the poll stays
	// pending.
	EXPECT_FALSE(ends.reader.closed().poll());
	ends.peer().finish();
	auto closed = ends.reader.closed().poll();
	ASSERT_TRUE(closed.has_value());
	EXPECT_TRUE(closed->ok());

	ReaderCase more;
	more.peer().push("z");
	EXPECT_EQ(error_of(more.reader.closed().poll()), Error::Decode(DecodeError::ExpectedEnd));
	EXPECT_EQ(more.reader.buffered(), 1u) << "the byte stays for a decode";

	ReaderCase failing;
	// A reset is no clean end: it has to come back as a transport failure and not as success.
	failing.peer().reset(4);
	EXPECT_EQ(error_of(failing.reader.closed().poll()).kind(), Error::Kind::Transport);
}

TEST(Reader, ReadHandsOutBufferedBytesFirstThenFreshChunks)
{
	ReaderCase c;
	c.peer().push(concat(encoded_header(0, 5), {'a', 'b', 'c'}));
	ASSERT_TRUE(c.reader.decode<lite::GroupHeader>().poll()->ok());
	auto first = c.reader.read(2).poll();
	ASSERT_TRUE(first && first->ok() && first->value());
	EXPECT_EQ(first->value()->text(), "ab");
	c.peer().push("de");
	// The limit is 10 and "de" has already arrived, but one call does not join buffered bytes with
	// fresh ones.
	auto second = c.reader.read(10).poll();
	EXPECT_EQ(second->value()->text(), "c") << "the buffer is empty before the stream is read again";
	auto third = c.reader.read(10).poll();
	EXPECT_EQ(third->value()->text(), "de");
	EXPECT_FALSE(c.reader.read(10).poll());
	c.peer().finish();
	auto end = c.reader.read(10).poll();
	ASSERT_TRUE(end && end->ok());
	EXPECT_EQ(end->value(), std::nullopt);
}

TEST(Reader, ReadReturnsOnlyReceivedBytesAndNeverReservesItsLimit)
{
	ReaderCase c;
	c.peer().push("xyz");
	// Room for the limit could not be had: the read must not ask for it.
	auto chunk = c.reader.read(std::numeric_limits<size_t>::max() / 2).poll();
	ASSERT_TRUE(chunk && chunk->ok() && chunk->value());
	EXPECT_EQ(chunk->value()->text(), "xyz");
}

TEST(Reader, ADecodeReservesOnlyWhatArrived)
{
	ReaderCase c;
	// Memory for a cap this large could not be had, so the decode would fail if it reserved up to
	// the cap in advance.
	c.reader.set_max_buffer(std::numeric_limits<size_t>::max() / 2);
	c.peer().push(encoded_header(1, 1));
	auto decoded = c.reader.decode<lite::GroupHeader>().poll();
	ASSERT_TRUE(decoded && decoded->ok());
}

TEST(Reader, ReadFailuresAreTransportErrors)
{
	ReaderCase c;
	// The pipe's own text has to survive in the error, after the transport prefix.
	c.peer().fail_next_read("link down");
	const Error error = error_of(c.reader.read(4).poll());
	EXPECT_EQ(to_string(error), "transport error: link down");
}

TEST(Reader, AMessageLargerThanTheCapFailsWithTooLarge)
{
	ReaderCase c;
	c.reader.set_max_buffer(8);
	// A body of 10 bytes claimed: the whole message (11 bytes) cannot fit in 8.
	c.peer().push(std::vector<uint8_t>{0x0a, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a});
	EXPECT_EQ(error_of(c.reader.decode<lite::SessionNotice>().poll()), Error::TooLarge);
	// The reader stopped at 8 of the 11 bytes pushed: the buffer was full and the message still
	// incomplete.
	EXPECT_EQ(c.reader.buffered(), 8u);
	EXPECT_EQ(to_code(Error::TooLarge), 18u);
}

TEST(Reader, AMessageThatFillsTheCapExactlyIsRead)
{
	ReaderCase c;
	// The first header fills the whole buffer, and the two-byte notice fits only once those bytes
	// have been released. The cap therefore limits what is held at one time, not the total read.
	c.reader.set_max_buffer(3);
	c.peer().push(encoded_header(1, 2)); // 3 bytes
	c.peer().push(std::vector<uint8_t>{0x01, 0x09});
	ASSERT_TRUE(c.reader.decode<lite::GroupHeader>().poll()->ok());
	auto notice = c.reader.decode<lite::SessionNotice>().poll();
	ASSERT_TRUE(notice && notice->ok());
	EXPECT_EQ(notice->value().value, 9u);
}

TEST(Reader, TheDefaultCapIsSixteenMebibytes)
{
	ReaderCase c;
	EXPECT_EQ(c.reader.max_buffer(), size_t(16) << 20);
	std::vector<uint8_t> claim{0xc0, 0, 0, 0, 0x02, 0, 0, 0}; // a body of 32 MiB
	c.peer().push(claim);
	// Together with the eight bytes of the length this is more than the cap, so the buffer stops
	// at exactly 16 MiB.
	c.peer().push(std::vector<uint8_t>((size_t(16) << 20), 0));
	EXPECT_EQ(error_of(c.reader.decode<lite::SessionNotice>().poll()), Error::TooLarge);
	EXPECT_EQ(c.reader.buffered(), size_t(16) << 20);
}

TEST(Reader, TheSetUpStreamReadsTheServerReplyWithTheExpectedType)
{
	auto stream = memory_test_stream();
	// On this stream the second argument is the expected set-up type, in the place where the other
	// tests pass a version.
	Reader reader(std::move(stream.local.recv), expect_ietf14_setup);
	// The body of five bytes holds the four-byte varint 0x80ff0dad, which is version 0xff0dad, and
	// one byte of parameters.
	stream.peer.send->push(std::vector<uint8_t>{0x21, 0x00, 0x05, 0x80, 0xff, 0x0d, 0xad, 0x07});
	auto server = reader.decode<Server>().poll();
	ASSERT_TRUE(server && server->ok());
	EXPECT_EQ(server->value().version, 0xff0dadu);
	EXPECT_EQ(server->value().parameters.to_vector(), std::vector<uint8_t>{0x07});
}

namespace {

// The reader is held by reference across the wait, so it has to outlive this task.
Task<Result<lite::GroupHeader>> decode_header(Reader &reader)
{
	auto decoding = reader.decode<lite::GroupHeader>();
	co_return co_await std::move(decoding);
}

Task<Result<lite::GroupHeader>> peer_sends_later(Reader &reader, MemoryPipe peer)
{
	auto waiting = spawn_child(decode_header(reader));
	// Lets the child run and park before any bytes exist, so that the push has a waiting task to
	// wake.
	co_await yield_now();
	// This is just the length byte: the child wakes, finds the message short and has to wait
	// again, which the check after the next yield confirms.
	peer.push(std::vector<uint8_t>{0x02});
	co_await yield_now();
	EXPECT_FALSE(waiting.finished());
	peer.push(std::vector<uint8_t>{0x04, 0x08});
	auto decoded = co_await waiting.join();
	// The child is not cancelled here, so the joined value is taken without a check.
	co_return std::move(*decoded);
}

} // namespace

TEST(Reader, AWaitingDecodeIsWokenByArrivingBytes)
{
	Runtime runtime;
	ReaderCase c;
	// The pipe is passed by value, and the copy has to act on the same stream for its bytes to
	// reach this reader.
	auto decoded = runtime.block_on(peer_sends_later(c.reader, c.peer()));
	ASSERT_TRUE(decoded.ok());
	EXPECT_EQ(decoded.value(), (lite::GroupHeader{4, 8}));
}
