// The in-memory transport: streams between the two sides, write and read sizes, the window, finish,
// reset, stop and release as the other side sees them, acknowledgement, the session's close, and
// injected failures; every direction's record.
#include <gtest/gtest.h>

#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/testing/memory-session.hpp"

#include <thread>

using namespace moq_lite;
using Kind = MemoryEvent::Kind;

namespace {

// Turns text into the byte vector that the pipes return, so that both can be compared directly.
std::vector<uint8_t> bytes_of(std::string_view text)
{
	return {text.begin(), text.end()};
}

// Polls a write once; the count taken, or nothing while the stream takes none.
std::optional<size_t> write_now(SendStream &stream, std::string_view text)
{
	auto written = stream.poll_write(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
	// Not ready and failed are kept apart: a full window gives nullopt, while an error is reported
	// as a test failure and counted as 0 bytes, which lets the test run on.
	if (!written)
		return std::nullopt;
	EXPECT_TRUE(written->ok()) << written->error()->text();
	return written->ok() ? written->value() : 0;
}

std::string read_now(RecvStream &stream, size_t max = 1 << 20)
{
	BytesMut buffer;
	auto read = stream.poll_read_into(buffer, max);
	if (!read || !read->ok())
		return "<none>";
	return std::string(reinterpret_cast<const char *>(buffer.data()), buffer.size());
}

// Maps the three outcomes of a poll to text, so a failed comparison shows which of them occurred.
// The markers in angle brackets keep apart from the error texts.
std::string error_text(const std::optional<TransportResult<size_t>> &answer)
{
	if (!answer)
		return "<not ready>";
	if (answer->ok())
		return "<ok>";
	return answer->error()->text();
}

// Does the same for poll_closed: "<open>" while the end is pending, "<closed>" after an orderly
// finish, otherwise the error's text.
std::string closed_text(SendStream &stream)
{
	auto closed = stream.poll_closed();
	if (!closed)
		return "<open>";
	if (closed->ok())
		return "<closed>";
	return closed->error()->text();
}

// The stream must already have been opened by the other side, because the answer is unwrapped
// right after the check.
BiStream accept_bi(MemorySession &session)
{
	auto accepted = session.poll_accept_bi();
	EXPECT_TRUE(accepted && accepted->ok());
	return std::move(*accepted).value();
}

} // namespace

TEST(MemorySession, CarriesBytesBothWaysOnAStreamThePeerAccepts)
{
	auto pair = memory_session_pair();
	EXPECT_FALSE(pair.server->poll_accept_bi()) << "nothing opened yet";
	auto opened = pair.client->poll_open_bi();
	ASSERT_TRUE(opened && opened->ok());
	BiStream client = std::move(*opened).value();
	// The stream counts as pending on the other side from the opening on, before a byte was
	// written to it.
	EXPECT_EQ(pair.server->pending_bi(), 1u);
	BiStream server = accept_bi(*pair.server);

	EXPECT_EQ(write_now(*client.send, "hello"), 5u);
	EXPECT_EQ(write_now(*server.send, "back"), 4u);
	EXPECT_EQ(read_now(*server.recv), "hello");
	EXPECT_EQ(read_now(*client.recv), "back");
	BytesMut buffer;
	// An empty optional means that more may come. The end of a stream would be a ready result of 0
	// bytes.
	EXPECT_FALSE(server.recv->poll_read_into(buffer, 1)) << "no more bytes yet";

	// Each side sees its own view of a stream: send is the direction this side writes, recv the
	// one the peer writes. written() keeps the full record even though the bytes have been read by
	// now.
	const auto streams = pair.client->streams();
	ASSERT_EQ(streams.size(), 1u);
	EXPECT_TRUE(streams[0].bidirectional);
	EXPECT_TRUE(streams[0].opened_here);
	EXPECT_EQ(streams[0].send->written(), bytes_of("hello"));
	EXPECT_EQ(streams[0].recv->written(), bytes_of("back"));
	EXPECT_FALSE(pair.server->streams()[0].opened_here);
}

TEST(MemorySession, UnidirectionalStreamsArriveInOpeningOrder)
{
	auto pair = memory_session_pair();
	auto first = std::move(*pair.server->poll_open_uni()).value();
	auto second = std::move(*pair.server->poll_open_uni()).value();
	// The writes go in the reverse order of the opens, so the accepts below prove that the opening
	// decides the order and not the first data.
	write_now(*second, "2");
	write_now(*first, "1");
	auto accepted_first = std::move(*pair.client->poll_accept_uni()).value();
	auto accepted_second = std::move(*pair.client->poll_accept_uni()).value();
	EXPECT_EQ(read_now(*accepted_first), "1");
	EXPECT_EQ(read_now(*accepted_second), "2");
	EXPECT_FALSE(pair.client->poll_accept_uni());
	EXPECT_FALSE(pair.client->streams()[0].send) << "the client only receives on it";
}

TEST(MemorySession, WriteAndReadSizesSplitTheBytes)
{
	auto stream = memory_test_stream({.write_size = 2, .read_size = 3});
	// A write takes at most two bytes and the caller offers the remainder again: "abcde" leaves
	// "cde", which leaves "e".
	EXPECT_EQ(write_now(*stream.local.send, "abcde"), 2u);
	EXPECT_EQ(write_now(*stream.local.send, "cde"), 2u);
	EXPECT_EQ(write_now(*stream.local.send, "e"), 1u);
	EXPECT_EQ(stream.peer.recv->write_sizes(), (std::vector<size_t>{2, 2, 1}));

	// push puts all seven bytes into the pipe in one go. The split into 3, 1 and 3 comes from the
	// reads alone.
	stream.peer.send->push("0123456");
	EXPECT_EQ(read_now(*stream.local.recv), "012");
	EXPECT_EQ(read_now(*stream.local.recv, 1), "3") << "the smaller of the read size and the request";
	EXPECT_EQ(read_now(*stream.local.recv), "456");
	EXPECT_EQ(stream.peer.send->read_sizes(), (std::vector<size_t>{3, 1, 3}));
}

TEST(MemorySession, WritesWaitWhileTheWindowIsFull)
{
	auto stream = memory_test_stream({}, {.window = 4});
	// Six bytes are offered and four fit. A partial write is a success with the smaller count;
	// waiting begins when no byte at all fits.
	EXPECT_EQ(write_now(*stream.local.send, "abcdef"), 4u);
	EXPECT_FALSE(write_now(*stream.local.send, "ef")) << "the peer has not read";
	// Taking the bytes frees the whole window, so the remaining two fit at the next poll.
	EXPECT_EQ(stream.peer.recv->take(), bytes_of("abcd"));
	EXPECT_EQ(write_now(*stream.local.send, "ef"), 2u);
	EXPECT_EQ(stream.peer.recv->unread(), 2u);
}

TEST(MemorySession, TheEndOfAStreamIsReportedAgainAndAgain)
{
	auto stream = memory_test_stream();
	stream.peer.send->push("x");
	EXPECT_TRUE(stream.peer.send->finish());
	// After the finish push returns false and adds nothing, so the reader below gets the one byte
	// and then the end.
	EXPECT_FALSE(stream.peer.send->push("y")) << "nothing after the end";
	BytesMut buffer;
	// Data queued before the finish is delivered first. From then on each read is ready with 0
	// bytes, so a reader may safely ask again after the end.
	EXPECT_EQ(stream.local.recv->poll_read_into(buffer, 10)->value(), 1u);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(stream.local.recv->poll_read_into(buffer, 10)->value(), 0u);
	EXPECT_TRUE(stream.local.recv->poll_read(10)->value().empty());
	EXPECT_TRUE(stream.peer.send->at_end());
}

TEST(MemorySession, FinishingTwiceOrWritingAfterTheFinishFails)
{
	auto stream = memory_test_stream();
	EXPECT_TRUE(stream.local.send->finish().ok());
	// Both misuses come back as errors of the call itself, and each has a text of its own.
	EXPECT_EQ(stream.local.send->finish().error()->text(), "stream already finished");
	EXPECT_EQ(error_text(stream.local.send->poll_write(bytes_of("x"))), "write after the stream was finished");
}

TEST(MemorySession, AResetDropsUnreadBytesAndTheReceiverSeesItsCode)
{
	auto stream = memory_test_stream();
	write_now(*stream.local.send, "lost");
	stream.local.send->reset(13);
	// The bytes were written but not yet taken, and the reset discards them: the receiver learns
	// the code and not the data.
	EXPECT_TRUE(stream.peer.recv->take().empty());
	EXPECT_EQ(stream.peer.recv->reset_code(), 13u);
	EXPECT_EQ(closed_text(*stream.local.send), "stream reset with code 13");

	// Now the opposite direction. The reset above did not touch it, as the two directions of a
	// stream end separately.
	stream.peer.send->reset(4);
	BytesMut buffer;
	auto failed = stream.local.recv->poll_read_into(buffer, 10);
	ASSERT_TRUE(failed && !failed->ok());
	EXPECT_EQ(failed->error()->text(), "reset by peer with code 4");
}

TEST(MemorySession, AStopFailsTheSendersWritesAndClosedWithItsCode)
{
	auto stream = memory_test_stream();
	write_now(*stream.local.send, "ab");
	stream.peer.recv->stop(4);
	// The stop reaches the sender in both places it may be waiting, the write and closed, with the
	// same code.
	EXPECT_EQ(error_text(stream.local.send->poll_write(bytes_of("c"))), "stopped by peer with code 4");
	EXPECT_EQ(closed_text(*stream.local.send), "stopped by peer with code 4");
	EXPECT_EQ(stream.peer.recv->stop_code(), 4u);
	EXPECT_EQ(stream.peer.recv->unread(), 0u);

	// The same with the roles exchanged: the local side stops and the peer's push is refused.
	stream.local.recv->stop(5);
	EXPECT_FALSE(stream.peer.send->push("late"));
	EXPECT_EQ(stream.peer.send->stop_code(), 5u);
}

TEST(MemorySession, ReleasingStreamsResetsOrStopsThemWithZero)
{
	auto stream = memory_test_stream();
	// A copied MemoryPipe refers to the same direction, so these two go on showing its state after
	// the local ends are gone.
	MemoryPipe sent = *stream.peer.recv;
	MemoryPipe received = *stream.peer.send;
	// With a dot this is the smart pointer's reset, which destroys the stream object. The stream's
	// own reset takes a code and is called with an arrow.
	stream.local.send.reset();
	stream.local.recv.reset();

	EXPECT_EQ(sent.reset_code(), 0u);
	EXPECT_TRUE(sent.sender_released());
	// The release is a single event of its own with effect. No Reset event is recorded, although
	// the peer sees code 0.
	EXPECT_EQ(sent.events(), (std::vector<MemoryEvent>{{Kind::SenderReleased, 0, true}}));
	EXPECT_TRUE(received.receiver_released());
	EXPECT_EQ(received.stop_code(), std::nullopt) << "a release is not an explicit stop";
	EXPECT_FALSE(received.push("x")) << "the sender sees the stream stopped";
	EXPECT_EQ(received.events(), (std::vector<MemoryEvent>{{Kind::ReceiverReleased, 0, true}}));
}

TEST(MemorySession, ReleasingAfterTheEndHasNoEffectOnTheWire)
{
	auto stream = memory_test_stream();
	MemoryPipe sent = *stream.peer.recv;
	MemoryPipe received = *stream.peer.send;
	// Each direction is finished before its local end is released: the sending one by the local
	// side, the receiving one by the peer.
	write_now(*stream.local.send, "ab");
	EXPECT_TRUE(stream.local.send->finish().ok());
	received.push("cd");
	received.finish();
	stream.local.send.reset();
	stream.local.recv.reset();

	EXPECT_EQ(sent.reset_code(), std::nullopt);
	EXPECT_EQ(sent.take(), bytes_of("ab")) << "a finished stream goes on delivering";
	EXPECT_TRUE(sent.at_end());
	// The release is still recorded, but with false: the peer had already finished, so there was
	// nothing left to stop, even with "cd" unread.
	EXPECT_EQ(received.events().back(), (MemoryEvent{Kind::ReceiverReleased, 0, false}));
}

TEST(MemorySession, AFinishedStreamIsClosedOnArrivalOnceThePeerHasReadItOrWhenAcknowledged)
{
	// The default mode: the finish alone closes the stream, although "ab" has not been read.
	auto on_arrival = memory_test_stream();
	write_now(*on_arrival.local.send, "ab");
	EXPECT_EQ(closed_text(*on_arrival.local.send), "<open>");
	EXPECT_TRUE(on_arrival.local.send->finish().ok());
	EXPECT_EQ(closed_text(*on_arrival.local.send), "<closed>");
	on_arrival.local.send->reset(0);
	EXPECT_EQ(on_arrival.peer.recv->reset_code(), std::nullopt);
	// A reset that comes after the close is kept in the record without effect, and reset_code()
	// stays empty.
	EXPECT_EQ(on_arrival.peer.recv->events().back(), (MemoryEvent{Kind::Reset, 0, false}));

	// In this mode the peer's read is what completes the stream, so closed stays open until
	// take().
	auto on_read = memory_test_stream({}, {.acknowledge = MemoryAcknowledge::OnRead});
	write_now(*on_read.local.send, "ab");
	EXPECT_TRUE(on_read.local.send->finish().ok());
	EXPECT_EQ(closed_text(*on_read.local.send), "<open>") << "the peer has not read yet";
	on_read.peer.recv->take();
	EXPECT_EQ(closed_text(*on_read.local.send), "<closed>");

	// Here not even reading is enough; the test itself decides when the acknowledgement arrives by
	// calling acknowledge().
	auto late = memory_test_stream({}, {.acknowledge = MemoryAcknowledge::Late});
	write_now(*late.local.send, "ab");
	EXPECT_TRUE(late.local.send->finish().ok());
	late.peer.recv->take();
	EXPECT_EQ(closed_text(*late.local.send), "<open>") << "read, but not yet acknowledged";
	late.peer.recv->acknowledge();
	EXPECT_EQ(closed_text(*late.local.send), "<closed>");
	late.local.send->reset(0);
	EXPECT_EQ(late.peer.recv->reset_code(), std::nullopt);
}

TEST(MemorySession, AResetBeforeTheAcknowledgementTakesEffectAReleaseDoesNot)
{
	auto stream = memory_test_stream({}, {.acknowledge = MemoryAcknowledge::OnRead});
	write_now(*stream.local.send, "ab");
	EXPECT_TRUE(stream.local.send->finish().ok());
	// Destroying the sender after its finish leaves the stream delivering, in contrast to the
	// explicit reset further down.
	stream.local.send.reset(); // a finished stream still unread, then a reset
	EXPECT_EQ(stream.peer.recv->reset_code(), std::nullopt);

	auto again = memory_test_stream({}, {.acknowledge = MemoryAcknowledge::OnRead});
	write_now(*again.local.send, "ab");
	EXPECT_TRUE(again.local.send->finish().ok());
	// An explicit reset in the same state wins over the finish, because the peer has not
	// acknowledged it yet.
	again.local.send->reset(0);
	EXPECT_EQ(again.peer.recv->reset_code(), 0u);
	EXPECT_TRUE(again.peer.recv->take().empty()) << "the unread bytes went with the reset";
}

TEST(MemorySession, PrioritiesAreRecordedInOrder)
{
	auto stream = memory_test_stream();
	stream.local.send->set_priority(3);
	// The write between the two priorities shows that all kinds of events share one ordered
	// record. For a write the number is the count of bytes taken.
	write_now(*stream.local.send, "a");
	stream.local.send->set_priority(0);
	EXPECT_EQ(stream.peer.recv->priorities(), (std::vector<uint8_t>{3, 0}));
	EXPECT_EQ(stream.peer.recv->events(),
		  (std::vector<MemoryEvent>{{Kind::Priority, 3}, {Kind::Write, 1}, {Kind::Priority, 0}}));
}

TEST(MemorySession, ClosingEndsEveryStreamAndBothSides)
{
	auto pair = memory_session_pair();
	BiStream client = std::move(*pair.client->poll_open_bi()).value();
	BiStream server = accept_bi(*pair.server);
	EXPECT_FALSE(pair.server->poll_closed());

	pair.client->close(5, "bye");
	// The first close decides the code and reason. The second changes neither and is found only in
	// close_calls().
	pair.client->close(6, "again");
	EXPECT_EQ(pair.client->sent_close(), (MemoryClose{5, "bye"}));
	EXPECT_EQ(pair.client->close_calls().size(), 2u);
	EXPECT_EQ(pair.server->sent_close(), std::nullopt);
	EXPECT_TRUE(pair.server->ended());

	// The two sides word the same end differently: the peer gets code and reason, the closing side
	// its code alone. Calls on the session and on its streams then fail with that side's text.
	EXPECT_EQ((*pair.server->poll_closed())->text(), "closed by peer with code 5: bye");
	EXPECT_EQ((*pair.client->poll_closed())->text(), "closed locally with code 5");
	EXPECT_EQ(pair.server->poll_accept_bi()->error()->text(), "closed by peer with code 5: bye");
	EXPECT_EQ(pair.client->poll_open_uni()->error()->text(), "closed locally with code 5");
	EXPECT_EQ(error_text(server.send->poll_write(bytes_of("x"))), "closed by peer with code 5: bye");
	EXPECT_EQ(closed_text(*client.send), "closed locally with code 5");
	BytesMut buffer;
	EXPECT_EQ(client.recv->poll_read_into(buffer, 1)->error()->text(), "closed locally with code 5");
}

TEST(MemorySession, ASessionThatGoesAwayClosesWithZero)
{
	auto pair = memory_session_pair();
	// This extra handle keeps the server side alive when the pair is emptied. The client loses its
	// last owner there, and its destruction acts as a close with code 0 and no reason.
	auto server = pair.server;
	pair = {};
	EXPECT_TRUE(server->ended());
	EXPECT_EQ((*server->poll_closed())->text(), "closed by peer with code 0");
}

TEST(MemorySession, InjectedFailuresHitOnlyTheNextCall)
{
	auto pair = memory_session_pair();
	pair.client->fail_next(MemoryOperation::OpenBi, "no credit");
	EXPECT_EQ(pair.client->poll_open_bi()->error()->text(), "no credit");
	// The failure was used up by the call before. This open succeeds and also supplies the stream
	// that the accept below receives.
	EXPECT_TRUE(pair.client->poll_open_bi()->ok());
	pair.server->fail_next(MemoryOperation::AcceptBi, "refused");
	EXPECT_EQ(pair.server->poll_accept_bi()->error()->text(), "refused");
	// The injected refusal did not consume the waiting stream, so the next accept still gets it.
	EXPECT_TRUE(pair.server->poll_accept_bi()->ok());
	EXPECT_FALSE(pair.server->ended());

	auto stream = memory_test_stream();
	// A failed write ends its whole direction, as the closed text shows. The other direction still
	// works until its own read is made to fail.
	stream.peer.recv->fail_next_write("write broke");
	EXPECT_EQ(error_text(stream.local.send->poll_write(bytes_of("a"))), "write broke");
	EXPECT_EQ(closed_text(*stream.local.send), "write broke") << "the direction failed with it";
	stream.peer.send->fail_next_read("read broke");
	BytesMut buffer;
	EXPECT_EQ(stream.local.recv->poll_read_into(buffer, 1)->error()->text(), "read broke");

	// A fresh stream is needed, since the sending direction of the previous one has already
	// failed.
	auto finishing = memory_test_stream();
	finishing.peer.recv->fail_next_finish("finish broke");
	EXPECT_EQ(finishing.local.send->finish().error()->text(), "finish broke");
}

TEST(MemorySession, ALostConnectionEndsBothSidesWithoutACloseCode)
{
	auto pair = memory_session_pair();
	// Losing the connection is not a close by either side: both see the same text and neither has
	// a sent close on record.
	pair.server->lose_connection("timed out");
	EXPECT_EQ((*pair.client->poll_closed())->text(), "timed out");
	EXPECT_EQ((*pair.server->poll_closed())->text(), "timed out");
	EXPECT_EQ(pair.client->sent_close(), std::nullopt);
	EXPECT_EQ(pair.server->sent_close(), std::nullopt);
}

namespace {

// Accepts one stream and collects its bytes until the end. A read error ends the loop as well, and
// the text gathered so far is returned.
Task<std::string> accept_and_read(MemorySession &session)
{
	auto accepting = session.accept_uni();
	auto accepted = co_await std::move(accepting);
	if (!accepted)
		co_return "accept failed";
	std::string text;
	// The accepted result stays in the coroutine frame and owns the stream; this is just a
	// reference into it.
	RecvStream &stream = **accepted;
	for (;;) {
		// Makes the polled read awaitable: poll tries to read, and while nothing is there,
		// subscribe attaches the task to the stream's change notifications. Without that a push
		// from another thread would not wake the task.
		struct ReadChunk : BranchAwaitable<ReadChunk> {
			using Output = TransportResult<Bytes>;
			RecvStream *stream;
			detail::TaskWaiter waiter;
			explicit ReadChunk(RecvStream &s) : stream(&s) {}
			std::optional<Output> poll() { return stream->poll_read(16); }
			void subscribe(detail::TaskRoot &root) { waiter.attach(stream->changes(), root); }
			void unsubscribe() { waiter.detach(); }
		};
		auto reading = ReadChunk(stream);
		auto chunk = co_await std::move(reading);
		// An empty chunk is the end of the stream; a stream that is merely idle leaves the await
		// pending instead.
		if (!chunk.ok() || chunk.value().empty())
			co_return text;
		text += chunk.value().text();
	}
}

} // namespace

TEST(MemorySession, ATaskWaitingOnTheRuntimeIsWokenFromAnotherThread)
{
	auto pair = memory_session_pair();
	Runtime runtime;
	runtime.start("memory-test");
	// The pauses give the task time to be waiting already, first for the stream and then for more
	// bytes, so both wake-ups cross threads.
	std::thread peer([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		MemoryStream stream = pair.server->open_uni_raw();
		stream.send->push("from ");
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		stream.send->push("the peer");
		stream.send->finish();
	});
	EXPECT_EQ(runtime.block_on(accept_and_read(*pair.client)), "from the peer");
	// The thread uses pair by reference, so it has to be joined before the test returns.
	peer.join();
}

TEST(MemorySession, EventsReadAsText)
{
	EXPECT_EQ(to_string(MemoryEvent{Kind::Write, 3}), "write 3");
	// The suffix appears when the effect flag is false. Finish and the releases are printed
	// without their number.
	EXPECT_EQ(to_string(MemoryEvent{Kind::Reset, 0, false}), "reset 0 (no effect)");
	EXPECT_EQ(to_string(MemoryEvent{Kind::Finish}), "finish");
	EXPECT_EQ(to_string(MemoryEvent{Kind::ReceiverReleased, 0, true}), "receiver released");
}
