// QUIC sessions over loopback: streams of both kinds both ways with their ends, reset, stop and
// close codes of 62 bits with reasons, flow control and stream limits as the reader and the
// streams' ends allow, and the order in which streams of different priorities are sent.
#include "moq-native/quic/session.hpp"

#include "quic-server.hpp"

#include "moq-lite/runtime/spawn.hpp"
#include "support/wait-until.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace moq_native;
using moq_lite::Task;
using moq_lite::TransportResult;

namespace {

// QUIC carries error codes as variable-length integers of at most 62 bits, so 4611686018427387903
// is the largest that can cross the wire. The expected texts below spell that number out.
constexpr uint64_t largest_code = (uint64_t(1) << 62) - 1;

class QuicSessionTest : public ::testing::Test {
      protected:
	// A failed connect ends here as a fatal failure, which keeps the test body from running. The
	// tests can therefore use both ends of `pair` without checking them.
	void SetUp() override
	{
		runtime.start("quic-test");
		pair = runtime.block_on(connect_pair(*client, server, "moql"));
		ASSERT_TRUE(pair.client && pair.server) << pair.error;
	}

	// Runs the test's task with a limit, so that a missing wake-up fails instead of hanging.
	template <class T> std::optional<T> run(Task<T> task, std::chrono::milliseconds limit = vuk_test::wait_deadline)
	{
		// An empty result means the limit passed before the task ended, so each test asserts the
		// optional before it looks inside.
		return runtime.block_on(within(std::move(task), limit));
	}

	// The order of these members matters. The server and the client are built from the runtime,
	// and destruction runs in reverse: the sessions in `pair` go first, then the client, the
	// server and last the runtime.
	moq_lite::Runtime runtime;
	QuicTestServer server{runtime};
	std::unique_ptr<QuicEndpoint> client = dual_stack_client(runtime);
	QuicPair pair;
};

// Writes the payload, counting what the stream took, then finishes.
Task<void> write_counting(QuicSendStream &send, const std::string &payload, size_t &written)
{
	// A write may take only part of what it is offered, so each turn offers the rest from
	// `written` on. The caller owns the payload and the count, and both must outlive this task.
	while (written < payload.size()) {
		auto writable = send.write(std::span(reinterpret_cast<const uint8_t *>(payload.data()) + written,
						     payload.size() - written));
		auto taken = co_await std::move(writable);
		if (!taken)
			co_return;
		// The count grows only once a write has completed, so a caller looking at it meanwhile
		// sees what the stream really took.
		written += taken.value();
	}
	(void)send.finish();
}

// Accepts streams "g0", "g1"... in turn and reads each to its end.
Task<std::string> read_numbered(QuicSession &session, int count)
{
	for (int i = 0; i < count; ++i) {
		auto accepting = session.accept_uni();
		auto accepted = co_await std::move(accepting);
		if (!accepted)
			co_return accepted.error()->text();
		// `recv` is destroyed at the end of each turn, which releases the stream. A peer opening
		// more streams than its limit allows at once depends on that.
		auto recv = std::move(accepted).value();
		auto reading = read_all(*recv);
		auto read = co_await std::move(reading);
		if (read.bytes != "g" + std::to_string(i))
			co_return "stream " + std::to_string(i) + ": " + read.bytes + read.error;
	}
	co_return "";
}

TEST_F(QuicSessionTest, CarriesBothKindsBothWaysWithTheirEnds)
{
	// The lambda is called on the spot, and its coroutine reaches the captures through the
	// closure. The closure lasts until the end of the full expression, and `run` blocks within it;
	// a task kept past this statement would use dead captures.
	auto outcome = run([&]() -> Task<std::string> {
		// Steps that succeed append "" to the log, so an error's text at any step breaks the
		// expected string and shows where it happened.
		std::string log;
		// A question and its answer on a stream each side opens.
		for (auto [asker, answerer] :
		     {std::pair{pair.client, pair.server}, std::pair{pair.server, pair.client}}) {
			auto opening = asker->open_bi();
			auto opened = co_await std::move(opening);
			if (!opened)
				co_return opened.error()->text();
			auto ask = std::move(opened).value();
			// The asker writes before the other side accepts, because a peer learns of a stream
			// only when its first frame arrives. Accepting first in this one coroutine would wait
			// until the limit.
			auto asking = write_all(*ask.send, "question", true);
			log += co_await std::move(asking);
			auto accepting = answerer->accept_bi();
			auto accepted = co_await std::move(accepting);
			if (!accepted)
				co_return accepted.error()->text();
			auto answer = std::move(accepted).value();
			EXPECT_EQ(answer.recv->id(), ask.send->id());
			auto reading = read_all(*answer.recv);
			auto question = co_await std::move(reading);
			log += question.bytes + question.error + "/";
			auto answering = write_all(*answer.send, "answer", true);
			log += co_await std::move(answering);
			auto hearing = read_all(*ask.recv);
			auto heard = co_await std::move(hearing);
			log += heard.bytes + heard.error + "/";
			// Both ends were acknowledged.
			auto asked = wait_closed(*ask.send);
			auto answered = wait_closed(*answer.send);
			log += co_await std::move(asked);
			log += co_await std::move(answered);
			// One way only, too.
			auto carrying = carry_uni(*asker, *answerer, "one way");
			log += co_await std::move(carrying);
			log += "|";
		}
		co_return log;
	}());
	ASSERT_TRUE(outcome);
	EXPECT_EQ(*outcome, "question/answer/one way|question/answer/one way|");
}

TEST_F(QuicSessionTest, ResetAndStopCarryCodesOf62Bits)
{
	auto outcome = run([&]() -> Task<std::string> {
		auto opening = bi_pair(*pair.client, *pair.server, "partial");
		auto [ours, theirs, failed] = co_await std::move(opening);
		if (!failed.empty())
			co_return failed;

		ours.send->reset(largest_code);
		auto reading = read_all(*theirs.recv);
		auto read = co_await std::move(reading);
		// Only the error is logged. Whether "partial" could still be read before the reset is left
		// open.
		std::string log = read.error + "/";
		// Our own view of it.
		auto written = ours.send->poll_write(std::span<const uint8_t>());
		// The empty span asks for the sending side's state without offering bytes. After our own
		// reset the answer must be an error that names the same code.
		log += written && !written->ok() ? written->error()->text() + "/" : "writable/";

		// The peer's stop, on a stream it sends on alone, so its code is the stream's.
		auto opening_uni = uni_pair(*pair.server, *pair.client, "unwanted");
		auto [send, recv, failed_uni] = co_await std::move(opening_uni);
		if (!failed_uni.empty())
			co_return failed_uni;
		// One less than the reset's code, so that the log tells the two apart: it ends in 902
		// where the reset's ends in 903.
		recv->stop(largest_code - 1);
		auto closing = wait_closed(*send);
		log += co_await std::move(closing);
		auto refused = send->poll_write(std::span(reinterpret_cast<const uint8_t *>("y"), 1));
		EXPECT_TRUE(refused && !refused->ok());
		if (refused && !refused->ok()) {
			const auto *error = dynamic_cast<const QuicError *>(refused->error().get());
			EXPECT_TRUE(error && error->kind() == QuicError::Kind::StoppedByPeer &&
				    error->code() == largest_code - 1);
		}
		// Our own stop leaves our sending alone.
		auto still = ours.recv->poll_read(10);
		// Resetting `ours.send` ended one direction only, so `ours.recv` must show no error yet. A
		// poll with nothing to give also counts as readable.
		log += still && !still->ok() ? "/" + still->error()->text() : "/readable";
		ours.recv->stop(5);
		auto after = ours.recv->poll_read(10);
		log += after && !after->ok() ? "/" + after->error()->text() : "/readable";
		co_return log;
	}());
	ASSERT_TRUE(outcome);
	EXPECT_EQ(*outcome, "reset by peer with code 4611686018427387903/stream reset with code 4611686018427387903/"
			    "stopped by peer with code 4611686018427387902/readable/stream stopped with code 5");
}

TEST_F(QuicSessionTest, OurStopLeavesOurSendingAlone)
{
	auto outcome = run([&]() -> Task<std::string> {
		auto opening = bi_pair(*pair.client, *pair.server, "first");
		auto [ours, theirs, failed] = co_await std::move(opening);
		if (!failed.empty())
			co_return failed;
		// The stop concerns only what the peer sends. The opening bytes "first" and the " second"
		// written after it must still arrive as one text.
		ours.recv->stop(3);
		auto more = write_all(*ours.send, " second", true);
		if (auto error = co_await std::move(more); !error.empty())
			co_return error;
		auto reading = read_all(*theirs.recv);
		auto read = co_await std::move(reading);
		co_return read.bytes + read.error;
	}());
	ASSERT_TRUE(outcome);
	EXPECT_EQ(*outcome, "first second");
}

TEST_F(QuicSessionTest, CloseGivesBothSidesTheCodeAndReason)
{
	auto outcome = run([&]() -> Task<QuicClosed> {
		pair.client->close(largest_code, "going away");
		auto closing = pair.server->closed();
		co_return co_await std::move(closing);
	}());
	ASSERT_TRUE(outcome);
	EXPECT_EQ(*outcome, (QuicClosed{QuicClosed::By::Peer, largest_code, "going away"}));
	EXPECT_EQ(outcome->text(), "closed by peer with code 4611686018427387903: going away");
	EXPECT_EQ(pair.client->poll_closed(), (QuicClosed{QuicClosed::By::Local, largest_code, "going away"}));
	// Later calls change nothing, and every operation fails with the end.
	pair.client->close(1, "again");
	EXPECT_EQ(pair.client->poll_closed()->code, largest_code);
	auto opened = pair.client->poll_open_uni();
	ASSERT_TRUE(opened && !opened->ok());
	// The local side's error leaves out the reason, though `poll_closed` keeps it; the peer's
	// error below includes it.
	EXPECT_EQ(opened->error()->text(), "closed locally with code 4611686018427387903");
	auto accepted = pair.server->poll_accept_bi();
	ASSERT_TRUE(accepted && !accepted->ok());
	EXPECT_EQ(accepted->error()->text(), "closed by peer with code 4611686018427387903: going away");
}

TEST_F(QuicSessionTest, CarriesThreeMebibytesOnOneStream)
{
	std::string payload(3 * 1024 * 1024, '\0');
	// `i * 31` repeats every 256 bytes, and `i >> 12` shifts the pattern by one every 4096: byte 0
	// is 0 and byte 4096 is 1. Neighbouring blocks of 4 KiB thus differ, and swapping them would
	// be noticed.
	for (size_t i = 0; i < payload.size(); ++i)
		payload[i] = static_cast<char>(i * 31 + (i >> 12));
	auto outcome = run([&]() -> Task<std::string> {
		auto opening = pair.client->open_uni();
		auto opened = co_await std::move(opening);
		if (!opened)
			co_return opened.error()->text();
		// Declared before the writer that borrows it, so on an early return the writer's handle is
		// destroyed first.
		auto send = std::move(opened).value();
		// More than the window: the writer waits on acknowledgements while the reader reads.
		auto writer = moq_lite::spawn_child(write_all(*send, payload, true));
		auto accepting = pair.server->accept_uni();
		auto accepted = co_await std::move(accepting);
		if (!accepted)
			co_return accepted.error()->text();
		auto recv = std::move(accepted).value();
		auto reading = read_all(*recv);
		auto read = co_await std::move(reading);
		auto joining = writer.join();
		auto written = co_await std::move(joining);
		if (!written || !written->empty())
			co_return "writer: " + written.value_or("cancelled");
		co_return read.bytes == payload ? read.error : "received " + std::to_string(read.bytes.size());
	}());
	ASSERT_TRUE(outcome);
	EXPECT_EQ(*outcome, "");
}

TEST_F(QuicSessionTest, ASlowReaderHoldsTheWriterBack)
{
	// Must stay above the bound of 2'600'000 checked below, or the writer could finish with nobody
	// reading.
	const std::string payload(4'000'000, 'w');
	auto outcome = run([&]() -> Task<std::string> {
		auto opening = pair.client->open_uni();
		auto opened = co_await std::move(opening);
		if (!opened)
			co_return opened.error()->text();
		auto send = std::move(opened).value();
		size_t written = 0;
		auto writer = moq_lite::spawn_child(write_counting(*send, payload, written));
		auto accepting = pair.server->accept_uni();
		auto accepted = co_await std::move(accepting);
		if (!accepted)
			co_return accepted.error()->text();
		auto recv = std::move(accepted).value();
		// Nobody reads: our buffer and the peer's window fill, and the writer stops.
		auto pause = moq_lite::sleep_for(std::chrono::milliseconds(500));
		co_await std::move(pause);
		// A copy, because `written` grows again once the reading starts.
		const size_t stalled = written;
		// One 1'250'000 is for our buffer and one for the peer's window, with 100'000 to spare.
		if (stalled >= payload.size() || stalled > 2 * 1'250'000 + 100'000)
			co_return "the writer went on to " + std::to_string(stalled);
		auto reading = read_all(*recv);
		auto read = co_await std::move(reading);
		auto joining = writer.join();
		// `write_counting` reports no error, so a write that failed shows as a short byte count
		// below.
		co_await std::move(joining);
		co_return read.bytes.size() == payload.size() ? read.error
							      : "received " + std::to_string(read.bytes.size());
	}());
	ASSERT_TRUE(outcome);
	EXPECT_EQ(*outcome, "");
}

TEST_F(QuicSessionTest, OpensTenThousandStreamsInTurn)
{
	constexpr int count = 10'000;
	auto outcome = run(
		[&]() -> Task<std::string> {
			// The reader has to run alongside the opening loop. The peer allows 100 streams at a
			// time, so without releases `open_uni` would soon wait for good.
			auto reader = moq_lite::spawn_child(read_numbered(*pair.server, count));
			for (int i = 0; i < count; ++i) {
				auto opening = pair.client->open_uni();
				auto opened = co_await std::move(opening);
				if (!opened)
					co_return opened.error()->text();
				auto send = std::move(opened).value();
				auto writing = write_all(*send, "g" + std::to_string(i), true);
				if (auto error = co_await std::move(writing); !error.empty())
					co_return error;
			}
			auto joining = reader.join();
			auto read = co_await std::move(joining);
			co_return read.value_or("reader cancelled");
		}(),
		vuk_test::wait_deadline);
	ASSERT_TRUE(outcome);
	EXPECT_EQ(*outcome, "");
}

TEST_F(QuicSessionTest, TheStreamLimitRisesAsThePeerReleasesStreams)
{
	auto outcome = run([&]() -> Task<std::string> {
		// Holds the streams open and unfinished, so that all 100 keep counting against the limit.
		std::vector<std::unique_ptr<QuicSendStream>> open;
		for (int i = 0; i < 100; ++i) {
			auto opened = pair.client->poll_open_uni();
			if (!opened || !opened->ok())
				co_return "stream " + std::to_string(i) + " refused";
			open.push_back(std::move(*opened).value());
			auto writing = write_all(*open.back(), "x", false);
			co_await std::move(writing);
		}
		// An empty poll means the opening would have to wait. Anything ready, even an error, fails
		// the test.
		if (pair.client->poll_open_uni())
			co_return "a stream past the limit";
		// The peer takes one in and lets it go: one more may open.
		auto accepting = pair.server->accept_uni();
		auto accepted = co_await std::move(accepting);
		if (!accepted)
			co_return accepted.error()->text();
		// This resets the pointer, destroying the receiving stream; it is not a stream reset with
		// a code.
		accepted.value().reset();
		// Awaited rather than polled, since the raised limit must first come back over the wire.
		auto opening = pair.client->open_uni();
		auto opened = co_await std::move(opening);
		co_return opened ? "" : opened.error()->text();
	}());
	ASSERT_TRUE(outcome);
	EXPECT_EQ(*outcome, "");
}

TEST_F(QuicSessionTest, StreamsStartInTheOrderTheyWereOpenedWhateverTheirPriority)
{
	auto outcome = run([&]() -> Task<std::string> {
		std::vector<std::unique_ptr<QuicSendStream>> streams;
		for (uint8_t priority : {9, 5, 0}) {
			auto opened = pair.client->poll_open_uni();
			if (!opened || !opened->ok())
				co_return "refused";
			streams.push_back(std::move(*opened).value());
			streams.back()->set_priority(priority);
		}
		// All three are written in one turn; the scheduler decides the order on the wire.
		const std::string block(300'000, 'p');
		for (auto &stream : streams) {
			auto writing = write_all(*stream, block, true);
			co_await std::move(writing);
		}
		std::string order;
		for (int i = 0; i < 3; ++i) {
			auto accepting = pair.server->accept_uni();
			auto accepted = co_await std::move(accepting);
			if (!accepted)
				co_return accepted.error()->text();
			// Both ends share a stream's id, so it leads back to the index in `streams`. "012"
			// means that the stream opened first was also accepted first.
			const int64_t id = accepted.value()->id();
			for (size_t k = 0; k < streams.size(); ++k)
				if (streams[k]->id() == id)
					order += std::to_string(k);
		}
		co_return order;
	}());
	ASSERT_TRUE(outcome);
	// Streams start in the order they were opened; their payloads follow the priorities (the
	// connection's own test looks at the bytes of each datagram).
	EXPECT_EQ(*outcome, "012");
}

} // namespace
