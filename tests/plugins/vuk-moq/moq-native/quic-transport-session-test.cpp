// The bare-QUIC MoQ transport: moq-lite's session and stream operations over a QUIC connection,
// with codes passed unchanged and the answers the sessions rely on.
#include "moq-native/quic/session.hpp"

#include "quic-server.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace moq_native;
using moq_lite::Task;
using moq_lite::TransportResult;

namespace {

// Runs moq-lite's session and stream interfaces over a QUIC connection whose two ends live in this
// process. SetUp connects the pair and wraps each end as a session, and a test then plays both
// sides from one coroutine that run() blocks on. Stream operations are polls, so the helpers wrap
// each in a ChangeWait on the stream's changes. The longer tests append each step's answer to a
// log that is compared as a whole, so the expected string also fixes the order of events. The
// largest 32-bit code shows that codes are not cut on the way.
constexpr uint32_t largest_transport_code = std::numeric_limits<uint32_t>::max();

// The span only borrows the text, which must outlive it; send_text takes its string by value so
// that it lives in the coroutine's frame across waits.
std::span<const uint8_t> bytes_of(std::string_view text)
{
	return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

class QuicTransportSessionTest : public ::testing::Test {
      protected:
	void SetUp() override
	{
		runtime.start("quic-test");
		// The pair is local, so its references end with SetUp and the wrappers are left holding
		// the QUIC sessions. The test that drops the client session depends on this.
		auto pair = runtime.block_on(connect_pair(*client_endpoint, server, "moql"));
		ASSERT_TRUE(pair.client && pair.server) << pair.error;
		client = quic_transport_session(pair.client);
		peer = quic_transport_session(pair.server);
	}

	template <class T> std::optional<T> run(Task<T> task) { return runtime.block_on(within(std::move(task))); }

	// Declared first and so destroyed last, after the server, endpoint and sessions that run on
	// it.
	moq_lite::Runtime runtime;
	QuicTestServer server{runtime};
	std::unique_ptr<QuicEndpoint> client_endpoint = dual_stack_client(runtime);
	std::shared_ptr<moq_lite::Session> client;
	std::shared_ptr<moq_lite::Session> peer;
};

// Writes all of it through moq-lite's stream interface.
Task<std::string> send_text(moq_lite::SendStream &stream, std::string text)
{
	size_t written = 0;
	while (written < text.size()) {
		// A write may take only part of the span. If 3 bytes of "hello" are taken, the next poll
		// offers "lo".
		moq_native::ChangeWait<TransportResult<size_t>> writable(
			stream.changes(), [&] { return stream.poll_write(bytes_of(text).subspan(written)); });
		auto taken = co_await std::move(writable);
		if (!taken)
			co_return taken.error()->text();
		// Without this check a write that keeps taking nothing would loop forever.
		if (taken.value() == 0)
			co_return "a write of a non-empty span took nothing";
		written += taken.value();
	}
	co_return "";
}

// Reads to the end through moq-lite's stream interface: the text, then an error's.
Task<std::string> receive_text(moq_lite::RecvStream &stream)
{
	std::string text;
	moq_lite::BytesMut buffer;
	for (;;) {
		moq_native::ChangeWait<TransportResult<size_t>> readable(
			stream.changes(), [&] { return stream.poll_read_into(buffer, 1000); });
		auto read = co_await std::move(readable);
		// A read of 0 bytes marks the end. The buffer gathers all reads and is turned into text
		// only here, so bytes that came before an error stay in front of the error's text.
		if (!read || read.value() == 0) {
			text.append(reinterpret_cast<const char *>(buffer.data()), buffer.size());
			co_return read ? text : text + read.error()->text();
		}
	}
}

TEST_F(QuicTransportSessionTest, CarriesStreamsAndClosesFinishedOnesOnceAcknowledged)
{
	// The lambda is called at once and its closure is a temporary. The captures stay valid because
	// run() blocks within the same full expression.
	auto outcome = run([&]() -> Task<std::string> {
		auto opening = client->open_bi();
		auto opened = co_await std::move(opening);
		if (!opened)
			co_return opened.error().transport()->text();
		auto ours = std::move(opened).value();
		auto sending = send_text(*ours.send, "hello");
		std::string log = co_await std::move(sending);
		if (auto finished = ours.send->finish(); !finished)
			co_return finished.error()->text();
		// The poll has to answer at once with an error; an empty optional would mean that it is
		// still waiting.
		auto again = ours.send->poll_write(bytes_of("x"));
		log += again && !again->ok() ? again->error()->text() + "/" : "accepted after the end/";
		auto accepting = peer->accept_bi();
		auto accepted = co_await std::move(accepting);
		if (!accepted)
			co_return accepted.error().transport()->text();
		auto theirs = std::move(accepted).value();
		auto receiving = receive_text(*theirs.recv);
		log += co_await std::move(receiving) + "/";
		// After the end every read reports it again.
		auto end = theirs.recv->poll_read(10);
		log += end && end->ok() && end->value().empty() ? "end/" : "no end/";
		moq_native::ChangeWait<TransportResult<void>> closing(ours.send->changes(),
								      [&] { return ours.send->poll_closed(); });
		auto closed = co_await std::move(closing);
		log += closed ? "acknowledged" : closed.error()->text();
		co_return log;
	}());
	ASSERT_TRUE(outcome);
	EXPECT_EQ(*outcome, "write after the stream was finished/hello/end/acknowledged");
}

TEST_F(QuicTransportSessionTest, PassesResetStopAndCloseCodesUnchanged)
{
	auto outcome = run([&]() -> Task<std::string> {
		auto opening = client->open_uni();
		auto opened = co_await std::move(opening);
		if (!opened)
			co_return opened.error().transport()->text();
		auto reset = std::move(opened).value();
		auto sending = send_text(*reset, "partial");
		co_await std::move(sending);
		auto accepting = peer->accept_uni();
		auto accepted = co_await std::move(accepting);
		if (!accepted)
			co_return accepted.error().transport()->text();
		auto reset_peer = std::move(accepted).value();
		// The peer has accepted the stream by now, and the log expects "partial" ahead of the
		// reset's code.
		reset->reset(largest_transport_code);
		auto receiving = receive_text(*reset_peer);
		std::string log = co_await std::move(receiving) + "/";
		moq_native::ChangeWait<TransportResult<void>> reset_closing(reset->changes(),
									    [&] { return reset->poll_closed(); });
		auto reset_closed = co_await std::move(reset_closing);
		log += reset_closed ? "closed/" : reset_closed.error()->text() + "/";

		auto opening_stopped = client->open_uni();
		auto opened_stopped = co_await std::move(opening_stopped);
		if (!opened_stopped)
			co_return opened_stopped.error().transport()->text();
		auto stopped = std::move(opened_stopped).value();
		auto sending_stopped = send_text(*stopped, "unwanted");
		co_await std::move(sending_stopped);
		auto accepting_stopped = peer->accept_uni();
		auto accepted_stopped = co_await std::move(accepting_stopped);
		if (!accepted_stopped)
			co_return accepted_stopped.error().transport()->text();
		// One less than the reset's code, so that a mix-up of the two would show in the log.
		accepted_stopped.value()->stop(largest_transport_code - 1);
		moq_native::ChangeWait<TransportResult<void>> closing(stopped->changes(),
								      [&] { return stopped->poll_closed(); });
		auto closed = co_await std::move(closing);
		log += closed ? "closed/" : closed.error()->text() + "/";

		// The peer's text carries both code and reason, while the closing side reports its own
		// code without the reason.
		client->close(largest_transport_code, "done");
		auto ending = peer->closed();
		auto ended = co_await std::move(ending);
		log += ended->text() + "/";
		auto ours = client->poll_closed();
		log += ours ? (*ours)->text() : "open";
		co_return log;
	}());
	ASSERT_TRUE(outcome);
	EXPECT_EQ(*outcome, "partialreset by peer with code 4294967295/stream reset with code 4294967295/"
			    "stopped by peer with code 4294967294/closed by peer with code 4294967295: done/"
			    "closed locally with code 4294967295");
}

TEST_F(QuicTransportSessionTest, DroppingTheSessionClosesItWithCodeZero)
{
	// No close() is called here; letting go of the wrapper has to be enough for the peer to see
	// the end.
	client.reset();
	auto outcome = run([&]() -> Task<std::string> {
		auto ending = peer->closed();
		auto ended = co_await std::move(ending);
		co_return ended->text();
	}());
	// The wrapper held the last reference to the QUIC session.
	ASSERT_TRUE(outcome);
	EXPECT_EQ(*outcome, "closed by peer with code 0");
}

} // namespace
