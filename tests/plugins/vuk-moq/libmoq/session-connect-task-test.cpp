// The session connect task against the test relay over the in-memory transport: the client setup
// on the wire, the flavour each version selects, the status it reports and the error it ends with.
#include <gtest/gtest.h>

#include "libmoq-test-support.hpp"
#include "libmoq/connector.hpp"
#include "libmoq/session-connect-task.hpp"
#include "moq-lite/log/capture.hpp"
#include "moq-lite/model/broadcast.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "relay/memory-connector.hpp"
#include "relay/moq-relay.hpp"
#include "support/wait-until.hpp"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using namespace moq_lite;
using namespace std::chrono_literals;
using libmoq_test::answering;
using moq_test_relay::RelayOptions;
using moq_test_relay::SetupFault;
using vuk_test::wait_until;

// What the status callback saw; on_zero runs inside the callback, on the runtime thread.
struct Statuses {
	// Guards values only; on_zero is set before the task starts and is then read without the lock.
	std::mutex lock;
	std::vector<int32_t> values;
	std::function<void()> on_zero;

	std::vector<int32_t> now()
	{
		std::lock_guard guard(lock);
		return values;
	}
};

void record_status(void *user, int32_t value)
{
	auto *statuses = static_cast<Statuses *>(user);
	// Called before the zero is stored, so once a test has seen the zero through now(), whatever
	// on_zero wrote is complete and visible to it.
	if (value == 0 && statuses->on_zero)
		statuses->on_zero();
	std::lock_guard guard(statuses->lock);
	statuses->values.push_back(value);
}

// Carries the task's result from the runtime thread to the test. The error stays empty until the
// task has returned, which is how the harness tells a running task from an ended one.
struct Ending {
	std::mutex lock;
	std::optional<moq::Error> error;
};

// Both parameters are taken by value, so the coroutine's own frame keeps the task and the shared
// result alive while it is suspended.
Task<void> run_connect(Task<moq::Error> task, std::shared_ptr<Ending> ending)
{
	auto error = co_await std::move(task);
	// Locked only after the await, so the mutex is never held while the coroutine is suspended.
	std::lock_guard guard(ending->lock);
	ending->error = std::move(error);
}

// Everything is on by default, and a test names only what it turns off, as in {.publish = false}.
struct Origins {
	bool publish = true;
	bool consume = true;
	bool callback = true;
};

class ConnectHarness : public libmoq_test::RelayHarness {
      public:
	explicit ConnectHarness(RelayOptions options = {}) : RelayHarness(std::move(options))
	{
		// Started in the body, when the relay side of the base class and all members already
		// exist.
		runtime_.start("connect-test");
	}
	// The connector goes before the runtime stops, not only after it with the relay.
	~ConnectHarness() { moq::set_connector({}); }

	void start(Origins origins = {}, moq_native::Url url = *moq_native::parse_url("https://relay.test/room"))
	{
		// An origin that is turned off stays an empty optional, which is how the task is told that
		// the session does not publish or does not consume.
		std::optional<OriginConsumer> publish;
		if (origins.publish)
			publish.emplace(publish_origin.consume());
		std::optional<OriginProducer> consume;
		if (origins.consume)
			consume.emplace(consume_origin);
		// The task gets a plain pointer to statuses, so the harness must outlive it. The member
		// order sees to that: the runtime is destroyed before statuses.
		auto task = moq::session_connect_task(std::move(url), std::move(publish), std::move(consume),
						      origins.callback ? record_status : nullptr, &statuses);
		// The returned child task is kept because cancel() works through it.
		task_ = spawn_child_on(runtime_, run_connect(std::move(task), ending_));
	}

	std::optional<moq::Error> wait_end(std::chrono::milliseconds deadline = vuk_test::wait_deadline)
	{
		// The result of the wait is not needed: after a timeout the error is still empty, and the
		// callers check for that.
		wait_until([&] { return ended(); }, deadline);
		std::lock_guard guard(ending_->lock);
		return ending_->error;
	}
	bool ended()
	{
		std::lock_guard guard(ending_->lock);
		return ending_->error.has_value();
	}
	bool wait_status(size_t count)
	{
		return wait_until([&] { return statuses.now().size() >= count; });
	}
	void cancel() { task_.cancel(); }
	// Once the client is connected: a close that overtakes the server setup is a failed connect instead.
	void close_when_connected(std::function<bool()> connected, uint32_t code, std::string_view reason)
	{
		// A fatal assertion leaves only this function, not the test that called it. The close is
		// then skipped and the test fails further on when it looks at the ending.
		ASSERT_TRUE(wait_until(connected));
		server_side()->close(code, reason);
	}
	// The relay's end of the newest connection, or null while there has been none. Tests that call
	// it directly first wait for something that shows a connection.
	std::shared_ptr<MemorySession> server_side()
	{
		auto pairs = links->pairs();
		return pairs.empty() ? nullptr : pairs.back().server;
	}

	// The session reads what it announces from publish_origin and puts what the relay announces
	// into consume_origin.
	OriginProducer publish_origin;
	OriginProducer consume_origin;
	Statuses statuses;

      private:
	std::shared_ptr<Ending> ending_ = std::make_shared<Ending>();
	ChildTask<void> task_;
	// Declared last, so that its thread stops before anything else goes.
	Runtime runtime_;
};

// A broadcast with one track, published at the path.
BroadcastProducer publish_broadcast(OriginProducer &origin, std::string_view path)
{
	// The origin receives a consumer while the producer goes back to the caller, which holds it in
	// a local during its checks.
	BroadcastProducer broadcast;
	origin.publish_broadcast(path, broadcast.consume());
	return broadcast;
}

} // namespace

TEST(SessionConnectTask, SendsTheFiftyOneByteClientSetup)
{
	ConnectHarness harness;
	harness.start();
	// The setup arrives on another thread, so the list must be seen to hold an entry before its
	// first one is read.
	ASSERT_TRUE(wait_until([&] { return !harness.relay.client_setups().empty(); }));
	const std::vector<uint8_t> name = {'m', 'o', 'q', '-', 'l', 'i', 't', 'e', '-', 'v', 'k'};
	std::vector<uint8_t> expected = {0x20, 0x00, 0x30, 0x03, 0xC0, 0x00, 0x00, 0x00, 0xFF, 0x0D,
					 0xAD, 0x02, 0xC0, 0x00, 0x00, 0x00, 0xFF, 0x0D, 0xAD, 0x01,
					 0xC0, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x0E, 0x02, 0x02,
					 0xC0, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x0B};
	expected.insert(expected.end(), name.begin(), name.end());
	// Checks the expected bytes themselves: 40 in the table and 11 in the name.
	ASSERT_EQ(expected.size(), 51u);
	EXPECT_EQ(harness.relay.client_setups()[0], expected);
	// The whole of it is on the set-up stream, the first the client opened.
	auto server = harness.server_side();
	ASSERT_TRUE(server);
	const auto written = server->streams().at(0).recv->written();
	// At least 51, as the client may already have written more to this stream. The check also
	// keeps the range below within the data.
	ASSERT_GE(written.size(), 51u);
	EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 51), expected);
}

TEST(SessionConnectTask, StartsTheFlavourTheServerVersionSelects)
{
	struct FlavourCase {
		uint64_t version;
		bool lite;
	};
	const FlavourCase cases[] = {{0xff0dad01, true}, {0xff0dad02, true}, {0xff00000e, false}};
	for (const auto &c : cases) {
		log::Capture capture;
		ConnectHarness harness(answering(c.version));
		harness.start();
		ASSERT_TRUE(harness.wait_status(1)) << c.version;
		EXPECT_EQ(harness.statuses.now(), std::vector<int32_t>{0}) << c.version;
		const auto connected = capture.find("connected");
		ASSERT_EQ(connected.size(), 1u) << c.version;
		EXPECT_EQ(connected[0].target, "moq_lite::client");
		EXPECT_EQ(connected[0].level, log::Level::Debug);
		// The version is logged as a decimal number, unlike in the trace messages, which use
		// hexadecimal.
		EXPECT_EQ(connected[0].field("version"), std::to_string(c.version));

		// The session works both ways through the relay.
		auto local = publish_broadcast(harness.publish_origin, "mine");
		EXPECT_TRUE(wait_until([&] { return harness.relay.origin().consume_broadcast("mine").has_value(); }))
			<< c.version;
		// This copy still refers to the relay's own origin: what is published through it gets to
		// the client.
		auto relay_origin = harness.relay.origin();
		auto remote = publish_broadcast(relay_origin, "theirs");
		EXPECT_TRUE(wait_until([&] { return harness.consume_origin.consume_broadcast("theirs").has_value(); }))
			<< c.version;
		EXPECT_FALSE(harness.ended());

		// A lite client asks for announcements on a stream of its own (type 1); an IETF client keeps
		// every request on the set-up stream, which goes on past the client setup.
		const auto streams = harness.server_side()->streams();
		size_t client_bi_streams = 0;
		bool announce_stream = false;
		for (const auto &stream : streams) {
			// The streams are seen from the server's end, so opened_here marks those the relay
			// opened. They and the one-way streams say nothing about how the client sends its
			// requests.
			if (stream.opened_here || !stream.bidirectional)
				continue;
			++client_bi_streams;
			const auto written = stream.recv->written();
			// The set-up stream is excluded by its id, and a stream that is still empty is passed
			// over before its first byte is read.
			announce_stream = announce_stream ||
					  (stream.id != streams[0].id && !written.empty() && written[0] == 0x01);
		}
		// Compared for equality, so the check works both ways: a lite client must have such a
		// stream and an IETF client must not.
		EXPECT_EQ(announce_stream, c.lite) << c.version;
		if (!c.lite) {
			EXPECT_EQ(client_bi_streams, 1u);
			EXPECT_GT(streams[0].recv->written().size(), 51u);
		}
	}
}

TEST(SessionConnectTask, RefusesAVersionItDidNotOffer)
{
	ConnectHarness harness(answering(0xff0dad03));
	harness.start();
	auto error = harness.wait_end();
	ASSERT_TRUE(error.has_value());
	EXPECT_EQ(error->code(), MOQ_ERROR_CONNECT);
	EXPECT_EQ(error->message(), "connect error: unsupported versions: client=[4279086338, 4279086337, 4278190094] "
				    "server=[4279086339]");
	// A refused version is a failed connect, so the callback is not told zero first.
	EXPECT_TRUE(harness.statuses.now().empty());
	// The transport session is closed with the version error's code.
	auto server = harness.server_side();
	// The close is read from the client's end only after the server has seen the session end, when
	// it must have been sent.
	ASSERT_TRUE(wait_until([&] { return server->ended(); }));
	EXPECT_EQ(harness.links->pairs().back().client->sent_close()->code, 9u);
}

TEST(SessionConnectTask, FailsToConnectWhenTheSetupStreamEndsEarly)
{
	RelayOptions options;
	// The stream finishes with no server setup on it, so the decoder runs out of bytes and the
	// failure is reported as a decode error, not as a transport one.
	options.fault = SetupFault::CloseBeforeSetup;
	ConnectHarness harness(options);
	harness.start();
	auto error = harness.wait_end();
	ASSERT_TRUE(error.has_value());
	EXPECT_EQ(error->code(), MOQ_ERROR_CONNECT);
	EXPECT_EQ(error->message(), "connect error: decode error: short buffer");
	EXPECT_TRUE(harness.statuses.now().empty());
}

TEST(SessionConnectTask, ReportsZeroThenEndsWithTheCloseReason)
{
	ConnectHarness harness;
	harness.start();
	// The first status is the sign that the client is connected, and the close waits for it.
	harness.close_when_connected([&] { return !harness.statuses.now().empty(); }, 7, "going away");
	auto error = harness.wait_end();
	ASSERT_TRUE(error.has_value());
	// The closing error is the task's result and is not passed to the callback here. Through the C
	// interface the same ending shows up as a second status.
	EXPECT_EQ(harness.statuses.now(), std::vector<int32_t>{0});
	EXPECT_EQ(error->code(), MOQ_ERROR_MOQ);
	EXPECT_EQ(error->message(), "moq error: transport error: closed by peer with code 7: going away");
}

TEST(SessionConnectTask, ConsumingLiteSessionReportsZeroAfterTheInitialAnnouncements)
{
	for (uint64_t version : {0xff0dad01, 0xff0dad02}) {
		ConnectHarness harness(answering(version));
		auto relay_origin = harness.relay.origin();
		auto first = publish_broadcast(relay_origin, "room/a");
		auto second = publish_broadcast(relay_origin, "b");
		// Written on the runtime thread and read here after wait_status, whose lock makes the
		// write visible.
		bool both_there = false;
		// Looks for both broadcasts at the moment of the zero. With only one of them published, a
		// session that reported after the first announcement would pass as well.
		harness.statuses.on_zero = [&] {
			both_there = harness.consume_origin.consume_broadcast("room/a").has_value() &&
				     harness.consume_origin.consume_broadcast("b").has_value();
		};
		harness.start({.publish = false, .consume = true});
		ASSERT_TRUE(harness.wait_status(1)) << version;
		EXPECT_TRUE(both_there) << version;
	}
}

TEST(SessionConnectTask, WarnsWithNeitherOriginAndStillSetsUp)
{
	// One lite and one IETF version, since the warning must not depend on the flavour. The lite
	// session reports zero here without waiting, as it consumes nothing.
	for (uint64_t version : {0xff0dad02, 0xff00000e}) {
		log::Capture capture;
		ConnectHarness harness(answering(version));
		harness.start({.publish = false, .consume = false});
		ASSERT_TRUE(harness.wait_status(1)) << version;
		EXPECT_EQ(harness.statuses.now(), std::vector<int32_t>{0});
		const auto warned = capture.find("not publishing or consuming anything");
		ASSERT_EQ(warned.size(), 1u);
		EXPECT_EQ(warned[0].target, "moq_lite::client");
		EXPECT_EQ(warned[0].level, log::Level::Warn);
	}
}

TEST(SessionConnectTask, LogsBothSetupMessagesAtTrace)
{
	log::Capture capture;
	ConnectHarness harness(answering(0xff00000e));
	harness.start();
	ASSERT_TRUE(harness.wait_status(1));
	const auto sent = capture.find("sending client setup");
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].level, log::Level::Trace);
	EXPECT_EQ(sent[0].target, "moq_lite::client");
	// Only the start of the text is compared, through a search at position 0, so the parameters
	// that follow are left open. The server's text below is compared in full.
	EXPECT_EQ(sent[0].field("client")->rfind(
			  "Client { kind: Ietf14, versions: [0xff0dad02, 0xff0dad01, 0xff00000e]", 0),
		  0u);
	const auto received = capture.find("received server setup");
	ASSERT_EQ(received.size(), 1u);
	EXPECT_EQ(received[0].field("server"),
		  "Server { version: 0xff00000e, parameters: [01 02 c0 00 00 00 ff ff ff ff] }");
}

TEST(SessionConnectTask, WithoutACallbackStillSetsUpAndEnds)
{
	log::Capture capture;
	ConnectHarness harness;
	harness.start({.callback = false});
	// No status can arrive without a callback, so the logged event serves as the sign of being
	// connected.
	harness.close_when_connected([&] { return capture.count("connected") == 1; }, 0, "relay closing");
	auto error = harness.wait_end();
	ASSERT_TRUE(error.has_value());
	EXPECT_EQ(error->code(), MOQ_ERROR_MOQ);
	EXPECT_EQ(capture.count("connected"), 1u);
	EXPECT_TRUE(harness.statuses.now().empty());
}

TEST(SessionConnectTask, IetfServerWithoutMaxRequestIdLeavesTheClientNoRequests)
{
	struct LimitCase {
		std::optional<uint64_t> max_request_id;
		bool announced;
	};
	// Without the limit in its setup the server grants no requests and the broadcast stays
	// unannounced; a limit of 1 is already enough to announce this one.
	const LimitCase cases[] = {{std::nullopt, false}, {1, true}};
	for (const auto &c : cases) {
		RelayOptions options = answering(0xff00000e);
		options.max_request_id = c.max_request_id;
		ConnectHarness harness(options);
		// Published before the start, so the client has something to announce as soon as it is
		// connected.
		auto local = publish_broadcast(harness.publish_origin, "cam");
		harness.start();
		ASSERT_TRUE(harness.wait_status(1));
		// What should come is waited for in full; what should not gets a while to show up.
		const bool announced =
			wait_until([&] { return harness.relay.origin().consume_broadcast("cam").has_value(); },
				   c.announced ? vuk_test::wait_deadline : 300ms);
		// The fallback of 0 is only for the failure message, where the case without a limit would
		// otherwise have no number to print.
		EXPECT_EQ(announced, c.announced) << c.max_request_id.value_or(0);
	}
}

TEST(SessionConnectTask, CancellingClosesTheTransportSession)
{
	ConnectHarness harness;
	harness.start();
	// Cancelled only once connected, so what is tested is the end of a running session and not a
	// broken-off set-up.
	ASSERT_TRUE(harness.wait_status(1));
	harness.cancel();
	auto server = harness.server_side();
	ASSERT_TRUE(wait_until([&] { return server->ended(); }));
	EXPECT_TRUE(wait_until([&] { return harness.relay.sessions_open() == 0; }));
	// Cancelling sends a proper close with code 0 and a reason, so the peer does not just see the
	// link vanish.
	const auto close = harness.links->pairs().back().client->sent_close();
	ASSERT_TRUE(close.has_value());
	EXPECT_EQ(close->code, 0u);
	EXPECT_EQ(close->reason, "cancelled");
}

TEST(SessionConnectTask, CarriesTheConnectorsError)
{
	ConnectHarness harness;
	// Set after the harness is built, so that it takes the place of the connector leading to the
	// relay.
	moq::set_connector([](moq_native::Url) -> Task<moq::ConnectResult> {
		co_return moq_native::ClientError{"failed to connect to server", ""};
	});
	harness.start();
	auto error = harness.wait_end();
	ASSERT_TRUE(error.has_value());
	EXPECT_EQ(error->code(), MOQ_ERROR_CONNECT);
	EXPECT_EQ(error->message(), "connect error: failed to connect to server");
	// The relay saw nothing, so the error can only have come from the connector.
	EXPECT_TRUE(harness.relay.client_setups().empty());
}

TEST(SessionConnectTask, TheShippedConnectorAnswersWithTheClientsError)
{
	ConnectHarness harness;
	// An empty connector brings back the shipped one, in place of the one that leads to the relay.
	moq::set_connector({});
	// No host: the connection client fails without reaching the network.
	moq_native::Url hostless;
	hostless.scheme = "https";
	hostless.path = "/room";
	harness.start({}, hostless);
	auto error = harness.wait_end();
	ASSERT_TRUE(error.has_value());
	EXPECT_EQ(error->code(), MOQ_ERROR_CONNECT);
	EXPECT_EQ(error->message(), "connect error: failed to connect to server");
}

namespace {

// The server's side played by hand: the connector gives the client one end of a fresh pair.
struct ScriptedServer {
	// Guards server, which the connector sets on the runtime thread while the test polls for it.
	std::mutex lock;
	std::shared_ptr<MemorySession> server;

	// Gives null when the deadline passes without a connection, which the callers check.
	std::shared_ptr<MemorySession> wait_server()
	{
		std::shared_ptr<MemorySession> found;
		wait_until([&] {
			std::lock_guard guard(lock);
			found = server;
			return found != nullptr;
		});
		return found;
	}
};

moq::Connector scripted_connector(std::shared_ptr<ScriptedServer> script)
{
	// The coroutine reads script from the lambda object and not from its own frame, so the
	// connector must stay in place until the coroutine has run.
	return [script](moq_native::Url) -> Task<moq::ConnectResult> {
		auto pair = memory_session_pair();
		{
			// The server's end is handed over before the client's end is returned, so a test can
			// hold it by the time the task starts its set-up.
			std::lock_guard guard(script->lock);
			script->server = pair.server;
		}
		co_return std::shared_ptr<Session>(pair.client);
	};
}

} // namespace

TEST(SessionConnectTask, FailsToConnectOnABadServerSetup)
{
	using Bytes = std::vector<uint8_t>;
	const Bytes lite_2 = {0xC0, 0x00, 0x00, 0x00, 0xFF, 0x0D, 0xAD, 0x02};
	const Bytes ietf_14 = {0xC0, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x0E};
	// Builds a server setup: the type, a two-byte length and the body. Eight version bytes and one
	// parameter byte give 0x21 0x00 0x09. Only the low length byte is filled in, so the body must
	// stay below 256 bytes.
	auto setup = [](const Bytes &version, const Bytes &parameters) {
		Bytes out = {0x21, 0x00, static_cast<uint8_t>(version.size() + parameters.size())};
		out.insert(out.end(), version.begin(), version.end());
		out.insert(out.end(), parameters.begin(), parameters.end());
		return out;
	};
	struct ReplyCase {
		const char *name;
		Bytes reply;
		std::string_view message;
	};
	// The message cut short promises 9 bytes and brings 2. The IETF case has a correct length of
	// 10, but its parameters stop after two bytes, so there it is the parameter decoder that runs
	// out.
	const ReplyCase cases[] = {
		// The lite session ends (its set-up stream finished) before the relay answered the
		// announce request, so its start signal goes unsent.
		{"lite ended before its start", setup(lite_2, {0x00}), "connect error: cancelled"},
		{"a client setup type", {0x20, 0x00, 0x01, 0x00}, "connect error: decode error: invalid value"},
		{"a message cut short", {0x21, 0x00, 0x09, 0xC0, 0x00}, "connect error: decode error: short buffer"},
		{"IETF parameters that do not decode", setup(ietf_14, {0x01, 0x02}),
		 "connect error: decode error: short buffer"},
	};
	for (const auto &c : cases) {
		ConnectHarness harness;
		auto script = std::make_shared<ScriptedServer>();
		moq::set_connector(scripted_connector(script));
		// Consuming is on because only then does a lite session wait for announcements, which the
		// first case needs in order to fail before its zero.
		harness.start({.publish = false, .consume = true});
		auto server = script->wait_server();
		ASSERT_TRUE(server) << c.name;
		std::optional<MemoryStream> stream;
		ASSERT_TRUE(wait_until([&] { return (stream = server->take_bi()).has_value(); })) << c.name;
		// Waits for the whole client setup, 51 bytes, so that the reply never comes before the
		// request it answers.
		ASSERT_TRUE(wait_until([&] { return stream->recv->unread() >= 51; })) << c.name;
		stream->send->push(c.reply);
		// The end of the stream is what turns missing bytes into an error; on an open stream the
		// client could go on waiting for them.
		stream->send->finish();
		auto error = harness.wait_end();
		ASSERT_TRUE(error.has_value()) << c.name;
		EXPECT_EQ(error->code(), MOQ_ERROR_CONNECT) << c.name;
		EXPECT_EQ(error->message(), c.message) << c.name;
		EXPECT_TRUE(harness.statuses.now().empty()) << c.name;
	}
}

TEST(SessionConnectTask, OnlyAConsumingLiteSessionWaitsForTheServersAnnouncements)
{
	using Bytes = std::vector<uint8_t>;
	struct WaitCase {
		Bytes version;
		bool consume;
		bool reports_at_once;
	};
	// The server never announces anything, so the lite session that consumes stays silent. The
	// lite session that does not consume and the IETF session have nothing to wait for.
	const WaitCase cases[] = {
		{{0xC0, 0x00, 0x00, 0x00, 0xFF, 0x0D, 0xAD, 0x02}, true, false},
		{{0xC0, 0x00, 0x00, 0x00, 0xFF, 0x0D, 0xAD, 0x02}, false, true},
		{{0xC0, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x0E}, true, true},
	};
	for (const auto &c : cases) {
		ConnectHarness harness;
		auto script = std::make_shared<ScriptedServer>();
		moq::set_connector(scripted_connector(script));
		harness.start({.publish = false, .consume = c.consume});
		auto server = script->wait_server();
		ASSERT_TRUE(server);
		std::optional<MemoryStream> stream;
		ASSERT_TRUE(wait_until([&] { return (stream = server->take_bi()).has_value(); }));
		// A server setup without parameters, and nothing more from this server.
		Bytes reply = {0x21, 0x00, 0x09};
		// Eight version bytes and the zero after them make up the 9 bytes the length promises.
		reply.insert(reply.end(), c.version.begin(), c.version.end());
		reply.push_back(0x00);
		// The stream is left open on purpose: finishing it would end the lite session and fail the
		// connect, as in the first case of the test above.
		stream->send->push(reply);
		// What should come is waited for in full; what should not gets a while to show up.
		const bool reported = wait_until([&] { return !harness.statuses.now().empty(); },
						 c.reports_at_once ? vuk_test::wait_deadline : 300ms);
		EXPECT_EQ(reported, c.reports_at_once) << c.version.back() << " consume " << c.consume;
		// The task is still running in each case, so a missing report means that it is waiting and
		// not that it has failed.
		EXPECT_FALSE(harness.ended());
	}
}
