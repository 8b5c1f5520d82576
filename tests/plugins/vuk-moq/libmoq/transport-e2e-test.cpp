// Sessions through the C interface with the shipped connection client, over real transports to the
// test relay on loopback: the status sequences of each URL scheme, broadcasts that go from one
// session to another in both flavours, and a QUIC win that never touches TCP.
#include <gtest/gtest.h>

#include "libmoq-test-support.hpp"
#include "libmoq/moq.h"
#include "moq-lite/log/capture.hpp"
#include "moq-lite/setup.hpp"
#include "moq-native/websocket/connect.hpp"
#include "plugins/vuk-moq/velk/import/h264-annexb.hpp"
#include "relay/test-relay.hpp"
#include "support/wait-until.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using libmoq_test::Recorder;
using moq_test_relay::SetupFault;
using moq_test_relay::TestRelay;
using moq_test_relay::TestRelayOptions;
using moq_test_relay::Transport;
using vuk_test::wait_until;

struct TransportCase {
	const char *name;
	const char *scheme;
	bool udp;
	Transport served;
	Transport fallback; // what serves it once QUIC took longer than its head start
};

const TransportCase transports[] = {
	{"moql", "moql", true, Transport::Quic, Transport::WebSocketTls},
	{"moqt", "moqt", true, Transport::Quic, Transport::WebSocketTls},
	{"https", "https", true, Transport::WebTransport, Transport::WebSocketTls},
	{"http with the fingerprint", "http", true, Transport::WebTransport, Transport::WebSocket},
	{"ws with UDP refused", "ws", false, Transport::WebSocket, Transport::WebSocket},
	{"https with UDP refused", "https", false, Transport::WebSocketTls, Transport::WebSocketTls},
};

constexpr std::string_view fallback_begun = "QUIC not yet connected, attempting WebSocket fallback";

// Whether the relay served the case's transport, one session for each of `count` connects. On a
// loaded machine QUIC can take longer than its head start: then the WebSocket fallback races it,
// and the loser may still reach the relay before it is stopped.
bool served_as_expected(const TestRelay &relay, const TransportCase &transport, const moq_lite::log::Capture &capture,
			size_t count)
{
	const auto sessions = relay.sessions();
	if (capture.count(fallback_begun) == 0)
		return sessions == std::vector<Transport>(count, transport.served);
	return sessions.size() >= count && std::all_of(sessions.begin(), sessions.end(), [&](Transport served) {
		       return served == transport.served || served == transport.fallback;
	       });
}

// The connection client's lines only, which tell which attempt won: tracing every packet would slow
// the very runs that make the fallback win.
moq_lite::log::Filter client_lines()
{
	moq_lite::log::Filter filter(std::nullopt);
	filter.set("moq_native::client", moq_lite::log::Level::Debug);
	return filter;
}

// Callbacks may come after a test has moved on, so what they write to lives until the process ends.
Recorder &lasting_recorder()
{
	static auto *store = new std::deque<Recorder>();
	static std::mutex store_lock;
	std::lock_guard guard(store_lock);
	return store->emplace_back();
}

// A relay for the case, trusted by the connection client through SSL_CERT_FILE. The process
// remembers every host and port where WebSocket won, and a later relay can get a port number an
// earlier one had: such a port would skip the head start, so it is passed over.
std::unique_ptr<TestRelay> start_relay(const TransportCase &transport, TestRelayOptions options = {})
{
	options.udp = transport.udp;
	// Held until the end, so that the next start is given another port.
	std::vector<std::unique_ptr<TestRelay>> passed_over;
	for (;;) {
		auto relay = TestRelay::start(options);
		if (!relay) {
			ADD_FAILURE() << relay.error();
			return nullptr;
		}
		if (moq_native::websocket_won().contains({"localhost", relay.value()->port()})) {
			passed_over.push_back(std::move(relay).value());
			continue;
		}
		setenv("SSL_CERT_FILE", relay.value()->roots_file().c_str(), 1);
		// The fingerprint request honours proxies; loopback must not go through one.
		setenv("NO_PROXY", "*", 1);
		return std::move(relay).value();
	}
}

int32_t connect(const TestRelay &relay, const TransportCase &transport, int32_t publish, int32_t consume,
		Recorder *status)
{
	const std::string url = relay.url(transport.scheme, "/room");
	return moq_session_connect(url.data(), url.size(), publish, consume, status ? Recorder::callback : nullptr,
				   status);
}

// Longer than any test waits: QUIC handshakes held this long never finish within a test.
constexpr auto quic_held_back = std::chrono::milliseconds(120'000);

TestRelayOptions relay_answering(uint64_t version, SetupFault fault = SetupFault::None)
{
	TestRelayOptions options;
	options.moq.version = version;
	options.moq.fault = fault;
	return options;
}

TEST(TransportEndToEnd, CloseAfterSetUpGivesZeroThenMinusTwo)
{
	for (const auto &transport : transports) {
		TestRelayOptions options = relay_answering(moq_lite::lite_version_2, SetupFault::CloseAfterSetup);
		options.moq.close_delay = 300ms;
		auto relay = start_relay(transport, options);
		ASSERT_TRUE(relay);
		moq_lite::log::Capture capture(client_lines());
		Recorder &status = lasting_recorder();
		ASSERT_GT(connect(*relay, transport, 0, 0, &status), 0);
		EXPECT_EQ(status.wait_for(2), (std::vector<int32_t>{0, MOQ_ERROR_MOQ})) << transport.name;
		EXPECT_TRUE(served_as_expected(*relay, transport, capture, 1)) << transport.name;
	}
}

TEST(TransportEndToEnd, ABogusVersionOrAnEarlySetupCloseGivesMinusFive)
{
	const TestRelayOptions faults[] = {
		relay_answering(0xff0dad03),
		relay_answering(moq_lite::lite_version_2, SetupFault::CloseBeforeSetup),
	};
	for (const auto &transport : transports)
		for (const auto &fault : faults) {
			auto relay = start_relay(transport, fault);
			ASSERT_TRUE(relay);
			Recorder &status = lasting_recorder();
			const int32_t session = connect(*relay, transport, 0, 0, &status);
			ASSERT_GT(session, 0);
			EXPECT_EQ(status.wait_for(1), std::vector<int32_t>{MOQ_ERROR_CONNECT}) << transport.name;
			// The task's entry goes after its final call, so nothing can follow once it is gone.
			EXPECT_TRUE(libmoq_test::wait_until_removed(&moq::State::sessions, session)) << transport.name;
			EXPECT_EQ(status.values(), std::vector<int32_t>{MOQ_ERROR_CONNECT}) << transport.name;
			EXPECT_EQ(relay->moq().client_setups().size(), 1u) << transport.name;
		}
}

TEST(TransportEndToEnd, CloseWhileConnectingGivesMinusOne)
{
	for (const auto &transport : transports) {
		// QUIC is held back and WebSocket still waits out its head start when the close comes.
		TestRelayOptions options;
		options.quic_delay = quic_held_back;
		auto relay = start_relay(transport, options);
		ASSERT_TRUE(relay);
		Recorder &status = lasting_recorder();
		const int32_t session = connect(*relay, transport, 0, 0, &status);
		ASSERT_GT(session, 0);
		EXPECT_TRUE(status.values().empty()) << transport.name;
		EXPECT_EQ(moq_session_close(session), 0);
		// The cancelled task's one final call.
		EXPECT_EQ(status.wait_for(1), std::vector<int32_t>{MOQ_ERROR_CLOSED}) << transport.name;
		// Nothing reached the MoQ role, and the WebSocket attempt never began.
		EXPECT_TRUE(relay->sessions().empty()) << transport.name;
		for (const auto &request : relay->http_requests())
			EXPECT_EQ(request.target, "/certificate.sha256") << transport.name;
	}
}

TEST(TransportEndToEnd, AQuicWinOpensNoTcpConnectionAndNoWebSocketAttempt)
{
	for (const auto &transport : transports) {
		if (!transport.udp)
			continue;
		moq_lite::log::Capture capture;
		auto relay = start_relay(transport);
		ASSERT_TRUE(relay);
		Recorder &status = lasting_recorder();
		const int32_t session = connect(*relay, transport, 0, 0, &status);
		ASSERT_EQ(status.wait_for(1), std::vector<int32_t>{0}) << transport.name;
		// The losing attempt is stopped before the session is reported, so what it did is all in.
		// Where QUIC took longer than the head start (a loaded machine), WebSocket rightly began.
		const bool head_start_ran_out = capture.count(fallback_begun) > 0;
		const bool fetches = std::string_view(transport.scheme) == "http";
		// Once the head start runs out, the WebSocket upgrade is an HTTP request of its own.
		const auto requests = relay->http_requests();
		const auto fingerprint_fetches =
			std::count_if(requests.begin(), requests.end(),
				      [](const auto &request) { return request.target == "/certificate.sha256"; });
		EXPECT_EQ(fingerprint_fetches, fetches ? 1 : 0) << transport.name;
		if (!head_start_ran_out) {
			EXPECT_EQ(requests.size(), static_cast<size_t>(fingerprint_fetches)) << transport.name;
		}
		// The attempts' events are seen at all: the QUIC one announced itself.
		EXPECT_GE(capture.count("connecting"), 1u) << transport.name;
		if (!head_start_ran_out) {
			EXPECT_EQ(relay->tcp_accepts().size(), fetches ? 1u : 0u) << transport.name;
			for (const auto &event : capture.events()) {
				if (event.target == "moq_native::client") {
					EXPECT_EQ(event.message.find("WebSocket"), std::string::npos)
						<< transport.name << ": " << event.message;
				}
			}
		}
		EXPECT_EQ(moq_session_close(session), 0);
		EXPECT_EQ(status.wait_for(2), (std::vector<int32_t>{0, MOQ_ERROR_CLOSED})) << transport.name;
	}
}

TEST(TransportEndToEnd, ASlowQuicHandshakeLetsWebSocketWinAndTheNextConnectSkipsTheHeadStart)
{
	for (const auto &transport : transports) {
		if (!transport.udp || std::string_view(transport.scheme) == "http")
			continue;
		TestRelayOptions options;
		options.quic_delay = quic_held_back;
		auto relay = start_relay(transport, options);
		ASSERT_TRUE(relay);
		for (int attempt = 0; attempt < 2; ++attempt) {
			moq_lite::log::Capture capture;
			Recorder &status = lasting_recorder();
			const auto start = std::chrono::steady_clock::now();
			const int32_t session = connect(*relay, transport, 0, 0, &status);
			ASSERT_EQ(status.wait_for(1), std::vector<int32_t>{0}) << transport.name << " " << attempt;
			const auto took = std::chrono::steady_clock::now() - start;
			EXPECT_EQ(capture.count("using WebSocket fallback"), 1u) << transport.name << " " << attempt;
			if (attempt == 0) {
				EXPECT_GE(took, 200ms) << transport.name;
				EXPECT_EQ(capture.count(fallback_begun), 1u) << transport.name;
			} else {
				EXPECT_EQ(capture.count(fallback_begun), 0u) << transport.name;
			}
			EXPECT_EQ(moq_session_close(session), 0);
			EXPECT_EQ(status.wait_for(2), (std::vector<int32_t>{0, MOQ_ERROR_CLOSED}))
				<< transport.name << " " << attempt;
		}
		EXPECT_EQ(relay->sessions(), (std::vector<Transport>{Transport::WebSocketTls, Transport::WebSocketTls}))
			<< transport.name;
		// The handshakes were still held at the gate.
		EXPECT_TRUE(relay->quic_accepts().empty()) << transport.name;
	}
}

// A consuming session over bare QUIC with the relay's own broadcast at the path found.
struct RelayBroadcast {
	int32_t origin = 0;
	int32_t session = 0;
	int32_t consume = 0;
	Recorder &status = lasting_recorder();

	RelayBroadcast(const TestRelay &relay, std::string_view path)
	{
		origin = moq_origin_create();
		session = connect(relay, transports[0], 0, origin, &status);
		EXPECT_EQ(status.wait_for(1), std::vector<int32_t>{0});
		EXPECT_TRUE(wait_until(
			[&] { return (consume = moq_origin_consume(origin, path.data(), path.size())) > 0; }));
	}
	~RelayBroadcast()
	{
		moq_consume_close(consume);
		moq_session_close(session);
		status.wait_for(2);
		moq_origin_close(origin);
	}
};

TEST(TransportEndToEnd, AMalformedCatalogEndsTheCatalogTaskWithMinusEighteen)
{
	for (uint64_t version : {moq_lite::lite_version_2, moq_lite::ietf_version_14}) {
		TestRelayOptions options = relay_answering(version);
		options.malformed_catalog = "broken";
		auto relay = start_relay(transports[0], options);
		ASSERT_TRUE(relay);
		RelayBroadcast broadcast(*relay, "broken");
		ASSERT_GT(broadcast.consume, 0) << version;
		Recorder &catalogs = lasting_recorder();
		ASSERT_GT(moq_consume_catalog(broadcast.consume, Recorder::callback, &catalogs), 0);
		EXPECT_EQ(catalogs.wait_for(1), std::vector<int32_t>{MOQ_ERROR_VELK}) << version;
	}
}

TEST(TransportEndToEnd, OverlappingGroupsAreSkippedByAReaderWithoutLatency)
{
	moq_lite::log::Capture capture;
	TestRelayOptions options;
	options.slow_groups = moq_test_relay::SlowGroups{"slow", 50ms, 40ms, 5};
	auto relay = start_relay(transports[0], options);
	ASSERT_TRUE(relay);
	RelayBroadcast broadcast(*relay, "slow");
	ASSERT_GT(broadcast.consume, 0);
	Recorder &catalogs = lasting_recorder();
	ASSERT_GT(moq_consume_catalog(broadcast.consume, Recorder::callback, &catalogs), 0);
	const auto catalog_ids = catalogs.wait_for(1);
	ASSERT_FALSE(catalog_ids.empty());
	ASSERT_GT(catalog_ids[0], 0);
	Recorder &frames = lasting_recorder();
	const int32_t track = moq_catalog_video_subscribe(catalog_ids[0], 0, 0, Recorder::callback, &frames);
	ASSERT_GT(track, 0);
	EXPECT_TRUE(wait_until([&] { return capture.count("skipping slow group") > 0; }));
	EXPECT_GE(frames.wait_for(5).size(), 5u);
	EXPECT_EQ(moq_track_close(track), 0);
	frames.wait_ends(1);
	for (int32_t frame : frames.values())
		if (frame > 0)
			moq_frame_close(frame);
	moq_catalog_close(catalog_ids[0]);
}

// One H.264 broadcast published through one session and read through another; each step's id is
// kept so the end closes everything.
void expect_broadcast_crosses(const TransportCase &transport, uint64_t version)
{
	const std::string where = std::string(transport.name) + " version " + std::to_string(version);
	auto relay = start_relay(transport, relay_answering(version));
	ASSERT_TRUE(relay);
	moq_lite::log::Capture capture(client_lines());
	const std::vector<uint8_t> keyframe = velk_test::h264_keyframe();
	const std::string_view path = "live/cam";
	const std::string_view format = "h264";

	const int32_t out_origin = moq_origin_create();
	const int32_t broadcast = moq_broadcast_create();
	ASSERT_EQ(moq_origin_publish(out_origin, path.data(), path.size(), broadcast), 0);
	const int32_t media = moq_media_create(broadcast, format.data(), format.size(), nullptr, 0);
	ASSERT_GT(media, 0);
	Recorder &out_status = lasting_recorder();
	const int32_t out_session = connect(*relay, transport, out_origin, 0, &out_status);
	ASSERT_EQ(out_status.wait_for(1), std::vector<int32_t>{0}) << where;

	const int32_t in_origin = moq_origin_create();
	Recorder &in_status = lasting_recorder();
	const int32_t in_session = connect(*relay, transport, 0, in_origin, &in_status);
	ASSERT_EQ(in_status.wait_for(1), std::vector<int32_t>{0}) << where;
	int32_t consume = 0;
	ASSERT_TRUE(wait_until([&] { return (consume = moq_origin_consume(in_origin, path.data(), path.size())) > 0; }))
		<< where;

	uint64_t timestamp = 0;
	ASSERT_EQ(moq_media_write(media, keyframe.data(), keyframe.size(), timestamp), 0);
	Recorder &catalogs = lasting_recorder();
	ASSERT_GT(moq_consume_catalog(consume, Recorder::callback, &catalogs), 0);
	const auto catalog_ids = catalogs.wait_for(1);
	ASSERT_FALSE(catalog_ids.empty()) << where;
	const int32_t catalog = catalog_ids[0];
	ASSERT_GT(catalog, 0) << where;
	Recorder &frames = lasting_recorder();
	const int32_t track = moq_catalog_video_subscribe(catalog, 0, 1000, Recorder::callback, &frames);
	ASSERT_GT(track, 0) << where;
	// New groups until one reaches the reader.
	ASSERT_TRUE(wait_until([&] {
		if (!frames.values().empty())
			return true;
		timestamp += 33'000;
		EXPECT_EQ(moq_media_write(media, keyframe.data(), keyframe.size(), timestamp), 0);
		std::this_thread::sleep_for(20ms);
		return false;
	})) << where;
	const int32_t frame = frames.values()[0];
	ASSERT_GT(frame, 0) << where;
	moq_chunk chunk{};
	ASSERT_EQ(moq_frame_chunk(frame, 0, &chunk), 0);
	EXPECT_TRUE(chunk.keyframe);
	EXPECT_EQ(std::vector<uint8_t>(chunk.data, chunk.data + chunk.size), keyframe) << where;

	for (int32_t received : frames.values())
		if (received > 0)
			moq_frame_close(received);
	EXPECT_EQ(moq_track_close(track), 0);
	EXPECT_EQ(moq_catalog_close(catalog), 0);
	EXPECT_EQ(moq_consume_close(consume), 0);
	EXPECT_EQ(moq_session_close(in_session), 0);
	EXPECT_EQ(moq_session_close(out_session), 0);
	EXPECT_EQ(in_status.wait_for(2), (std::vector<int32_t>{0, MOQ_ERROR_CLOSED})) << where;
	EXPECT_EQ(out_status.wait_for(2), (std::vector<int32_t>{0, MOQ_ERROR_CLOSED})) << where;
	EXPECT_EQ(moq_media_close(media), 0);
	EXPECT_EQ(moq_broadcast_close(broadcast), 0);
	EXPECT_EQ(moq_origin_close(out_origin), 0);
	EXPECT_EQ(moq_origin_close(in_origin), 0);
	EXPECT_TRUE(served_as_expected(*relay, transport, capture, 2)) << where;
}

TEST(TransportEndToEnd, ABroadcastGoesFromOneSessionToAnotherInLiteAndIetf)
{
	for (const auto &transport : transports)
		for (uint64_t version : {moq_lite::lite_version_2, moq_lite::ietf_version_14})
			expect_broadcast_crosses(transport, version);
}

} // namespace
