// The connection client: construction and its failures, the protocol and port per scheme, the pin
// fetched over HTTP, the race of the attempts, and that a dropped connect leaves nothing running.
#include "moq-native/client/native-client.hpp"

#include "fingerprint-responder.hpp"
#include "quic-server.hpp"
#include "moq-lite/log/capture.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-native/tls/attempt.hpp"
#include "moq-native/websocket/byte-stream.hpp"
#include "moq-native/websocket/connect.hpp"
#include "moq-native/testing/websocket-server.hpp"
#include "moq-native/websocket/tls-stream.hpp"
#include "moq-native/webtransport/set-up.hpp"
#include "support/open-descriptors.hpp"

#include <asio/ip/tcp.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

using namespace moq_native;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using ClientConnected = moq_lite::Result<TransportSession, ClientError>;

using vuk_test::open_descriptors;

// Two lowercase digits for each byte, high half first: 0xab gives 0xab >> 4 = 10, "a", then 0xab &
// 15 = 11, "b". This is the form a fingerprint reply has.
std::string hex(const std::vector<uint8_t> &bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string text;
	for (uint8_t byte : bytes) {
		text += digits[byte >> 4];
		text += digits[byte & 15];
	}
	return text;
}

// A UDP socket on loopback that reads and never answers.
class SilentUdp {
      public:
	SilentUdp()
	{
		// Non-blocking, so that has_datagram() and drain() return on an empty queue instead of
		// waiting for a datagram.
		socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		// The port is still 0 here, so the system picks one, and getsockname reads it back.
		bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address);
		socklen_t size = sizeof address;
		getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &size);
		port_ = ntohs(address.sin_port);
	}
	~SilentUdp() { close(socket_); }
	uint16_t port() const { return port_; }
	bool has_datagram() const
	{
		char byte;
		// Peeking leaves the datagram queued, so a later drain() still counts it. One byte of room
		// is enough, as the rest is merely cut off, and an empty datagram counts too.
		return recv(socket_, &byte, 1, MSG_PEEK) >= 0;
	}
	// Datagrams received since the last call.
	size_t drain()
	{
		size_t count = 0;
		char buffer[2048];
		while (recv(socket_, buffer, sizeof buffer, 0) >= 0)
			++count;
		return count;
	}

      private:
	int socket_ = -1;
	uint16_t port_ = 0;
};

// The client belongs to this coroutine and goes when the connect has ended or is dropped, so a
// session handed out has to live without it. Both parameters are taken by value because the task
// can run after the caller's arguments are gone. The URL has to parse, since the result of
// parse_url is used unchecked.
moq_lite::Task<ClientConnected> connect_once(NativeClientConfig config, std::string url)
{
	auto client = NativeClient::create(std::move(config));
	if (!client)
		co_return moq_lite::failure(std::move(client).error());
	auto connecting = client.value()->connect(*parse_url(url));
	co_return co_await std::move(connecting);
}

// Creation needs a runtime, which it finds from inside a task. The answer is whether the socket
// really got a port.
moq_lite::Task<moq_lite::Result<bool, ClientError>> create_in_task(NativeClientConfig config)
{
	auto client = NativeClient::create(std::move(config));
	if (!client)
		co_return moq_lite::failure(std::move(client).error());
	co_return client.value()->local_address().port() != 0;
}

moq_lite::Task<int> end_at_once()
{
	co_return 1;
}

// The server side of a test: every accepted connection's protocol, and for "h3" the WebTransport
// set-up answered with 200.
struct Served {
	// Grows with each accepted connection, while sessions grows just for "h3" connections whose
	// set-up succeeded. A "moql" connection therefore shows up here and not there.
	std::vector<std::string> alpns;
	std::vector<std::shared_ptr<QuicSession>> connections;
	std::vector<std::shared_ptr<moq_lite::Session>> sessions;
};

// Has no end of its own and runs until connect_served() stops it.
moq_lite::Task<void> serve(QuicEndpoint &endpoint, Served &served)
{
	for (;;) {
		auto accepting = endpoint.accept();
		auto connection = co_await std::move(accepting);
		served.alpns.push_back(connection->alpn());
		// Keeps the connection alive past this turn of the loop, so that the client's session
		// still has a peer while the test looks at it.
		served.connections.push_back(connection);
		if (connection->alpn() != "h3")
			continue;
		auto answering = webtransport_accept(connection, {});
		auto answered = co_await std::move(answering);
		if (answered)
			served.sessions.push_back(answered.value().session);
	}
}

// "wss" on a TCP port of loopback with the test authority's leaf, counting the connections.
class WebSocketServer {
      public:
	// A port already held makes the acceptor throw std::system_error. That happens before the body
	// allocates the credentials, so nothing is left to free, and QuicWinsTheRaceDuringTheHeadStart
	// relies on the exception to try another port.
	WebSocketServer(moq_lite::Runtime &runtime, uint16_t port)
	    : acceptor_(runtime.io(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port))
	{
		gnutls_certificate_allocate_credentials(&credentials_);
		const auto &leaf = quic_test_authority().leaf;
		const gnutls_datum_t chain{(unsigned char *)leaf.certificate_pem.data(),
					   static_cast<unsigned>(leaf.certificate_pem.size())};
		const gnutls_datum_t key{(unsigned char *)leaf.key_pem.data(),
					 static_cast<unsigned>(leaf.key_pem.size())};
		gnutls_certificate_set_x509_key_mem(credentials_, &chain, &key, GNUTLS_X509_FMT_PEM);
	}
	~WebSocketServer() { gnutls_certificate_free_credentials(credentials_); }
	uint16_t port() const { return acceptor_.local_endpoint().port(); }

	moq_lite::Task<void> serve()
	{
		for (;;) {
			asio::ip::tcp::socket socket(acceptor_.get_executor());
			auto accepting = acceptor_.async_accept(socket, moq_lite::use_task);
			auto error = co_await std::move(accepting);
			if (error)
				co_return;
			// Counted before TLS and the upgrade, so an attempt that gets no further than a TCP
			// connection shows too.
			++accepts;
			auto securing = tls_server_stream(tcp_byte_stream(std::move(socket)), credentials_);
			auto secured = co_await std::move(securing);
			// A failed handshake costs that one connection, and the loop goes on to the next.
			if (!secured)
				continue;
			auto upgrading = websocket_upgrade(std::move(secured).value());
			auto upgraded = co_await std::move(upgrading);
			if (upgraded)
				sessions.push_back(upgraded.value());
		}
	}

	size_t accepts = 0;
	std::vector<std::shared_ptr<moq_lite::Session>> sessions;

      private:
	asio::ip::tcp::acceptor acceptor_;
	gnutls_certificate_credentials_t credentials_ = nullptr;
};

// Stands in for a server the test doesn't have, so that connect_served() can start and stop two
// children in every case.
moq_lite::Task<void> nothing_to_serve()
{
	co_return;
}

// Connects while the servers serve; a connect still pending at the tests' deadline is dropped.
moq_lite::Task<ClientConnected> connect_served(QuicEndpoint *endpoint, WebSocketServer *websocket,
					       NativeClientConfig config, std::string url, Served &served)
{
	// Both servers are started before the connect. A null pointer means that there is no such
	// server.
	auto serving = moq_lite::spawn_child(endpoint ? serve(*endpoint, served) : nothing_to_serve());
	auto serving_websocket = moq_lite::spawn_child(websocket ? websocket->serve() : nothing_to_serve());
	auto racing = moq_lite::race(moq_lite::Order::Fixed, connect_once(std::move(config), std::move(url)),
				     moq_lite::sleep_for(vuk_test::wait_deadline));
	auto raced = co_await std::move(racing);
	// The server's side of the set-up ends a moment after the client's.
	if (raced.index() == 0 && raced.template get<0>().ok()) {
		const bool quic = raced.template get<0>().value().kind == TransportSession::Kind::Quic;
		// Waits for the record that belongs to the kind of session: for QUIC a protocol, and with
		// "h3" also the answered set-up; for WebSocket an upgraded session. Stopping the servers
		// earlier could cut their side short and leave the lists empty although the client
		// connected.
		auto serving_done = until([&] {
			return quic ? !served.alpns.empty() && (served.alpns.back() != "h3" || !served.sessions.empty())
				    : websocket && !websocket->sessions.empty();
		});
		co_await std::move(serving_done);
	}
	// And a failed one gets a moment to show what the server made of it.
	auto settling = moq_lite::sleep_for(50ms);
	co_await std::move(settling);
	// Both children are stopped and awaited before the return, because they write through
	// references to objects that the caller owns.
	auto stopping = serving.stop();
	co_await std::move(stopping);
	auto stopping_websocket = serving_websocket.stop();
	co_await std::move(stopping_websocket);
	if (raced.index() != 0)
		co_return moq_lite::failure(ClientError{"connect still pending", ""});
	co_return std::move(raced.template get<0>());
}

class NativeClientTest : public ::testing::Test {
      protected:
	void SetUp() override
	{
		// A proxy set in the environment of the machine must not come between a test and its
		// loopback server. Both spellings are in use, so both are cleared.
		for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
			unsetenv(name);
		roots_ = std::filesystem::temp_directory_path() /
			 ("native-client-roots-" + std::to_string(getpid()) + ".pem");
		// The unnamed stream closes at the end of the statement, so the file is complete before a
		// client reads it. The process number in its name keeps parallel runs apart.
		std::ofstream(roots_) << quic_test_authority().ca.certificate_pem;
	}
	void TearDown() override { std::filesystem::remove(roots_); }

	// Trusts the test authority; no WebSocket attempt unless a test wants one.
	NativeClientConfig config() const
	{
		auto config = NativeClientConfig::defaults();
		config.tls_roots = {roots_.string()};
		config.websocket_enabled = false;
		return config;
	}
	// With the WebSocket attempt after the given head start.
	NativeClientConfig racing_config(std::optional<std::chrono::milliseconds> delay) const
	{
		auto racing = config();
		racing.websocket_enabled = true;
		racing.websocket_delay = delay;
		return racing;
	}
	// For connects that need no server of this program to answer, chiefly those that fail early.
	// Nothing accepts connections while this runs.
	ClientConnected connect(NativeClientConfig config, const std::string &url)
	{
		return runtime.block_on(connect_once(std::move(config), url));
	}
	ClientConnected connect(QuicTestServer &server, NativeClientConfig config, const std::string &url,
				Served &served)
	{
		return runtime.block_on(connect_served(&server.endpoint(), nullptr, std::move(config), url, served));
	}
	std::string port_of(QuicTestServer &server) const { return std::to_string(server.address().port()); }

	// As a fixture member it outlives the servers and clients that a test body creates on it.
	moq_lite::Runtime runtime;
	std::filesystem::path roots_;
};

TEST(NativeClientConfigTest, Defaults)
{
	const auto config = NativeClientConfig::defaults();
	EXPECT_EQ(config.bind, asio::ip::udp::endpoint(asio::ip::make_address("::"), 0));
	EXPECT_TRUE(config.tls_roots.empty());
	EXPECT_FALSE(config.tls_disable_verify.has_value());
	EXPECT_TRUE(config.websocket_enabled);
	EXPECT_EQ(config.websocket_delay, std::optional<std::chrono::milliseconds>(200ms));
}

TEST_F(NativeClientTest, BuildsOnTheRuntimeWithABoundSocket)
{
	auto built = runtime.block_on(create_in_task(config()));
	ASSERT_TRUE(built) << built.error().text();
	EXPECT_TRUE(built.value());
}

TEST_F(NativeClientTest, ConstructionFailsInOrderAndLeavesNoSocket)
{
	// A port already taken, without address reuse.
	asio::io_context io;
	asio::ip::udp::socket taken(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
	auto busy = config();
	busy.bind = taken.local_endpoint();
	// Copied from busy, so this one has two faults at once, and the error shows which is met
	// first.
	auto missing_roots = busy;
	missing_roots.tls_roots = {"/nonexistent/roots.pem"};

	// What stays open for the process once TLS has been set up.
	(void)NativeClient::create(config());
	// Taken after the throwaway client, since what TLS set-up leaves open would otherwise look
	// like a leak.
	const size_t before = open_descriptors();
	// Outside any task there is no runtime; the roots and the socket come first.
	auto no_roots = NativeClient::create(missing_roots);
	ASSERT_FALSE(no_roots);
	EXPECT_EQ(no_roots.error().message, "failed to open root cert file");
	auto no_bind = NativeClient::create(busy);
	ASSERT_FALSE(no_bind);
	EXPECT_EQ(no_bind.error().message, "failed to bind UDP socket");
	EXPECT_FALSE(no_bind.error().cause.empty());
	auto no_runtime = NativeClient::create(config());
	ASSERT_FALSE(no_runtime);
	EXPECT_EQ(no_runtime.error().message, "no async runtime");
	// The last failure came after its socket was bound, so an equal count shows that this socket
	// was closed as well.
	EXPECT_EQ(open_descriptors(), before);

	auto in_task = runtime.block_on(create_in_task(busy));
	ASSERT_FALSE(in_task);
	EXPECT_EQ(in_task.error().message, "failed to bind UDP socket");
}

TEST_F(NativeClientTest, ProtocolAndAddressPerScheme)
{
	QuicTestServer server(runtime);
	struct Case {
		std::string url;
		std::string alpn;
		std::string connecting_url;
	};
	const std::string port = port_of(server);
	const Case cases[] = {
		{"https://localhost:" + port + "/room?jwt=x", "h3", "https://localhost:" + port + "/room?jwt=x"},
		{"moql://localhost:" + port + "/room", "moql", "moql://localhost:" + port + "/room"},
		{"moqt://127.0.0.1:" + port, "moq-00", "moqt://127.0.0.1:" + port + "/"},
	};
	for (const auto &c : cases) {
		// A new capture for each case, so that the single "connecting" event below is the one of
		// this connect.
		moq_lite::log::Capture capture;
		Served served;
		auto connected = connect(server, config(), c.url, served);
		ASSERT_TRUE(connected) << c.url << ": " << connected.error().text();
		EXPECT_EQ(connected.value().kind, TransportSession::Kind::Quic);
		EXPECT_TRUE(connected.value().session);
		EXPECT_EQ(served.alpns, std::vector<std::string>{c.alpn}) << c.url;
		const auto events = capture.find("connecting");
		ASSERT_EQ(events.size(), 1u) << c.url;
		EXPECT_EQ(events[0].target, "moq_native::client");
		EXPECT_EQ(events[0].level, moq_lite::log::Level::Debug);
		EXPECT_EQ(events[0].field("url"), c.connecting_url);
		EXPECT_EQ(events[0].field("ip"), "127.0.0.1:" + port);
		EXPECT_EQ(events[0].field("alpn"), c.alpn);
	}
}

TEST_F(NativeClientTest, Ipv6LiteralIsLookedUpAndVerifiedWithoutBrackets)
{
	QuicTestServer server(runtime, "::1");
	moq_lite::log::Capture capture;
	Served served;
	auto connected = connect(server, config(), "moql://[::1]:" + port_of(server) + "/room", served);
	ASSERT_TRUE(connected) << connected.error().text();
	const auto events = capture.find("connecting");
	ASSERT_EQ(events.size(), 1u);
	// These brackets come from writing an address with its port. That the connect succeeded shows
	// that the host was looked up and checked against the certificate in its bare form.
	EXPECT_EQ(events[0].field("ip"), "[::1]:" + port_of(server));
	EXPECT_EQ(events[0].field("url"), "moql://[::1]:" + port_of(server) + "/room");
}

TEST_F(NativeClientTest, QuicAttemptLogsItsKeysWhenAsked)
{
	QuicTestServer server(runtime);
	const auto log = std::filesystem::temp_directory_path() / ("native-client-keys-" + std::to_string(getpid()));
	// Lines left by an earlier process with the same number would satisfy the checks below.
	std::filesystem::remove(log);
	setenv("SSLKEYLOGFILE", log.c_str(), 1);
	Served served;
	auto connected = connect(server, config(), "moql://localhost:" + port_of(server) + "/room", served);
	// Cleared before the first assertion, which could leave the test and pass the variable on to
	// the tests after it.
	unsetenv("SSLKEYLOGFILE");
	ASSERT_TRUE(connected) << connected.error().text();
	std::ifstream file(log);
	// The extra parentheses around the first iterator keep this from being read as the declaration
	// of a function.
	const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	std::filesystem::remove(log);
	EXPECT_THAT(text, HasSubstr("CLIENT_HANDSHAKE_TRAFFIC_SECRET "));
	EXPECT_THAT(text, HasSubstr("CLIENT_TRAFFIC_SECRET_0 "));
}

// Connects until the condition holds, then drops the connect.
moq_lite::Task<void> connect_until(NativeClientConfig config, std::string url, std::function<bool()> condition)
{
	auto client = NativeClient::create(std::move(config));
	if (!client)
		co_return;
	// The outcome of the race is ignored: the tests look at what was logged. If the connect fails
	// first, the task ends too and the caller's checks on the log decide.
	auto racing = moq_lite::race(moq_lite::Order::Fixed, client.value()->connect(*parse_url(url)),
				     until(std::move(condition)));
	co_await std::move(racing);
}

TEST_F(NativeClientTest, PortDefaultsTo443ForQuicWhateverTheScheme)
{
	moq_lite::log::Capture capture;
	// No server is needed on port 443, because the event with the chosen address is logged before
	// any answer could come.
	runtime.block_on(
		connect_until(config(), "moql://127.0.0.1/room", [&] { return capture.count("connecting") > 0; }));
	auto events = capture.find("connecting");
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0].field("ip"), "127.0.0.1:443");

	// The fingerprint goes to the HTTP port, 80.
	capture.clear();
	const std::string_view fetching = "performing insecure HTTP request for certificate";
	runtime.block_on(connect_until(config(), "http://127.0.0.1/room", [&] { return capture.count(fetching) > 0; }));
	auto warnings = capture.find(fetching);
	ASSERT_EQ(warnings.size(), 1u);
	// Port 80 is the default of the scheme and so isn't written in the URL. The path is replaced
	// by that of the fingerprint.
	EXPECT_EQ(warnings[0].field("url"), "http://127.0.0.1/certificate.sha256");
}

TEST_F(NativeClientTest, UnusableUrlsFailTheQuicAttempt)
{
	QuicTestServer server(runtime);
	const std::string port = port_of(server);
	struct Case {
		std::string url;
		std::string err;
	};
	// The last two rows fail alike although one scheme is unusable, which fixes the order of
	// lookup and scheme check. With a name that resolves, "ws" gets as far as the scheme error.
	const Case cases[] = {
		{"ws://localhost:" + port + "/room", "url scheme must be 'http', 'https', or 'moql'"},
		{"wss://localhost:" + port + "/room", "url scheme must be 'http', 'https', or 'moql'"},
		{"ftp://localhost:" + port + "/room", "url scheme must be 'http', 'https', or 'moql'"},
		{"https:///room", "invalid DNS name"},
		{"moql://no-such-host.invalid/room", "failed DNS lookup"},
		// The scheme is looked at only after the lookup.
		{"ws://no-such-host.invalid/room", "failed DNS lookup"},
	};
	for (const auto &c : cases) {
		moq_lite::log::Capture capture;
		auto connected = connect(config(), c.url);
		ASSERT_FALSE(connected) << c.url;
		EXPECT_EQ(connected.error().message, "failed to connect to server");
		// The caller gets a general error without a cause, and the reason is found just in the
		// warning checked below.
		EXPECT_EQ(connected.error().cause, "");
		const auto warnings = capture.find("QUIC connection failed");
		ASSERT_EQ(warnings.size(), 1u) << c.url;
		EXPECT_EQ(warnings[0].level, moq_lite::log::Level::Warn);
		EXPECT_THAT(*warnings[0].field("err"), StartsWith(c.err)) << c.url;
		// The URL is turned down before an attempt is announced, and the check after the loop
		// shows that the server got no connection either.
		EXPECT_EQ(capture.count("connecting"), 0u);
	}
	EXPECT_FALSE(server.endpoint().poll_accept());
}

// The pin: fetched from TCP on the URL's port, the QUIC attempt then to UDP on the same port.
class NativeClientPinTest : public NativeClientTest {
      protected:
	void SetUp() override
	{
		NativeClientTest::SetUp();
		// The fingerprint is fetched over TCP on the QUIC server's UDP port, which another program
		// may hold for TCP: a new server takes another port.
		for (int attempt = 0; attempt < 20 && (!responder || !responder->port()); attempt++) {
			// The old responder ends its thread and closes its listener before a new pair is made.
			// A responder whose port() is 0 didn't get its port, and that is what keeps the loop
			// going, for up to 20 rounds.
			responder.reset();
			server = std::make_unique<QuicTestServer>(runtime);
			responder = std::make_unique<FingerprintResponder>(server->address().port());
		}
		ASSERT_NE(responder->port(), 0) << "no port was free for both the QUIC server and the fingerprint";
		url = "http://127.0.0.1:" + port_of(*server) + "/room?jwt=secret";
	}
	// No roots given: only the pin can make the test authority's leaf acceptable.
	NativeClientConfig pinned_config() const
	{
		// The class name is needed here: a bare config() would mean the variable being declared.
		auto config = NativeClientTest::config();
		config.tls_roots.clear();
		return config;
	}
	std::string leaf_digest() const
	{
		// The digest is taken over the DER bytes, not the PEM text.
		return hex(certificate_fingerprint(quic_test_authority().leaf.der.data(),
						   quic_test_authority().leaf.der.size()));
	}

	std::unique_ptr<QuicTestServer> server;
	std::unique_ptr<FingerprintResponder> responder;
	std::string url;
};

TEST_F(NativeClientPinTest, FetchedDigestPinsTheCertificateOverHttps)
{
	std::string upper = leaf_digest();
	// The cast to unsigned char is needed because toupper is undefined for negative values, which
	// a plain char can have.
	for (char &c : upper)
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	// Capital digits and blanks around them are accepted in the whole connect as well, not just in
	// the decoder.
	responder->set_reply(200, " \t" + upper + "\r\n");
	moq_lite::log::Capture capture;
	Served served;
	auto connected = connect(*server, pinned_config(), url, served);
	ASSERT_TRUE(connected) << connected.error().text();
	EXPECT_EQ(served.alpns, std::vector<std::string>{"h3"});
	EXPECT_EQ(responder->requests(), std::vector<std::string>{"GET /certificate.sha256 HTTP/1.1"});
	const auto events = capture.find("connecting");
	ASSERT_EQ(events.size(), 1u);
	// The fetched pin turns the scheme from "http" into "https" while port, path and token stay.
	// The request line above shows that the token was not part of the clear-text fetch.
	EXPECT_EQ(events[0].field("url"), "https://127.0.0.1:" + port_of(*server) + "/room?jwt=secret");
	EXPECT_EQ(events[0].field("alpn"), "h3");
	EXPECT_EQ(capture.count("QUIC connection failed"), 0u);
}

TEST_F(NativeClientPinTest, BadRepliesAndOtherCertificatesFail)
{
	const auto other = make_self_signed_certificate();
	struct Case {
		int status;
		std::string body;
		bool disable_verify;
		std::string err;
	};
	// Dropping one digit leaves an odd count. An empty body does decode, to zero bytes, and is
	// refused later because no certificate matches it. With status 404 even the right digest is
	// not used.
	const Case cases[] = {
		{200, "00:11:22", false, "invalid fingerprint"},
		{200, leaf_digest().substr(1), false, "invalid fingerprint"},
		{200, "0x" + leaf_digest(), false, "invalid fingerprint"},
		{200, "", false, "fingerprint mismatch"},
		{404, leaf_digest(), false, "fingerprint request failed"},
		{200, hex(certificate_fingerprint(other.der.data(), other.der.size())), false, "fingerprint mismatch"},
		// Switching verification off does not switch the pin off.
		{200, hex(certificate_fingerprint(other.der.data(), other.der.size())), true, "fingerprint mismatch"},
	};
	for (const auto &c : cases) {
		responder->set_reply(c.status, c.body);
		auto config = pinned_config();
		if (c.disable_verify)
			config.tls_disable_verify = true;
		moq_lite::log::Capture capture;
		Served served;
		auto connected = connect(*server, config, url, served);
		ASSERT_FALSE(connected) << c.body;
		// A refused pin ends the connect with its own error; a pin never fetched leaves it to the race.
		if (c.err == "fingerprint mismatch")
			EXPECT_THAT(connected.error().text(), HasSubstr(c.err)) << c.body;
		else
			EXPECT_EQ(connected.error().message, "failed to connect to server") << c.body;
		const auto warnings = capture.find("QUIC connection failed");
		ASSERT_EQ(warnings.size(), 1u) << c.body;
		EXPECT_THAT(*warnings[0].field("err"), HasSubstr(c.err)) << c.body;
		// The server accepted no connection, so with a wrong pin the client gave up before the
		// handshake was complete on the other side.
		EXPECT_TRUE(served.alpns.empty()) << c.body;
	}
}

TEST_F(NativeClientPinTest, AWrongPinEndsTheConnectWithoutAWebSocketAttempt)
{
	const auto other = make_self_signed_certificate();
	responder->set_reply(200, hex(certificate_fingerprint(other.der.data(), other.der.size())));
	// A head start longer than the failed handshake takes, however busy the machine.
	auto config = pinned_config();
	config.websocket_enabled = true;
	config.websocket_delay = vuk_test::wait_deadline;
	moq_lite::log::Capture capture;
	Served served;
	const auto start = std::chrono::steady_clock::now();
	auto connected = connect(*server, config, url, served);
	ASSERT_FALSE(connected);
	EXPECT_THAT(connected.error().text(), HasSubstr("fingerprint mismatch"));
	// Shorter than the head start, so the connect ended on the wrong pin and did not wait for the
	// WebSocket's turn.
	EXPECT_LT(std::chrono::steady_clock::now() - start, vuk_test::wait_deadline);
	// The address's path and token never went out over clear TCP.
	EXPECT_EQ(responder->requests(), std::vector<std::string>{"GET /certificate.sha256 HTTP/1.1"});
	EXPECT_EQ(capture.count("connecting via WebSocket"), 0u);
	EXPECT_EQ(capture.count("using WebSocket fallback"), 0u);
}

// Runs a connect until it reached a state, drops the client, then lets the dropped attempts unwind;
// gives the descriptors open before the client, while it connected, and after.
struct Dropped {
	size_t before = 0;
	size_t during = 0;
	size_t after = 0;
};

// Ends the race in drop_connect() as soon as the state is reached, and counts first, while the
// connect is still there. The count goes through a reference that has to outlive the task.
moq_lite::Task<void> count_when(std::function<bool()> reached, size_t &count)
{
	auto reaching = until(std::move(reached));
	co_await std::move(reaching);
	count = open_descriptors();
}

moq_lite::Task<void> drop_connect(NativeClientConfig config, std::string url, std::function<bool()> reached,
				  Dropped &dropped)
{
	// What stays for the runtime once a socket was on it: its reactor.
	(void)NativeClient::create(config);
	// Counted after a first client has come and gone, so that descriptors which stay with the
	// runtime are in both numbers.
	dropped.before = open_descriptors();
	{
		auto client = NativeClient::create(std::move(config));
		if (!client)
			co_return;
		auto racing = moq_lite::race(moq_lite::Order::Fixed, client.value()->connect(*parse_url(url)),
					     count_when(std::move(reached), dropped.during));
		auto raced = co_await std::move(racing);
		// Index 1 means that the state was reached while the connect was still pending. With 0 it
		// would have ended by itself, and nothing would have been dropped.
		EXPECT_EQ(raced.index(), 1u);
		// The client goes at once, before the dropped attempts have unwound.
	}
	auto settling = moq_lite::sleep_for(50ms);
	co_await std::move(settling);
	dropped.after = open_descriptors();
}

TEST_F(NativeClientTest, DroppedDuringTheFetchLeavesNothingRunning)
{
	FingerprintResponder responder;
	// The system completes the connection in the backlog, so the fetch waits for a reply. An
	// accepted socket would be a descriptor of this same process and would blur the counts.
	responder.set_accepting(false);
	moq_lite::log::Capture capture;
	Dropped dropped;
	runtime.block_on(drop_connect(
		config(), "http://127.0.0.1:" + std::to_string(responder.port()) + "/",
		[&] { return capture.count("performing insecure HTTP request for certificate") > 0; }, dropped));
	// The fetch did hold something open, so the equal counts on the next line mean that it was
	// released.
	EXPECT_GT(dropped.during, dropped.before);
	EXPECT_EQ(dropped.after, dropped.before);
	EXPECT_EQ(runtime.live_tasks(), 0u);
}

TEST_F(NativeClientTest, DroppedDuringTheHandshakeSendsNothingMore)
{
	SilentUdp silent;
	Dropped dropped;
	// With "moql" no fingerprint is fetched, so the first datagram to arrive belongs to the
	// handshake.
	runtime.block_on(drop_connect(
		config(), "moql://127.0.0.1:" + std::to_string(silent.port()), [&] { return silent.has_datagram(); },
		dropped));
	// Also empties the queue, so that the second drain() counts just what was sent after the drop.
	EXPECT_GT(silent.drain(), 0u);
	EXPECT_EQ(dropped.after, dropped.before);
	EXPECT_EQ(runtime.live_tasks(), 0u);
	// Long enough for the handshake's retransmissions, had the connection stayed.
	runtime.block_on(moq_lite::sleep_for(1500ms));
	EXPECT_EQ(silent.drain(), 0u);
}

TEST_F(NativeClientTest, DroppedDuringTheHeadStartOpensNoConnection)
{
	// Its serve() is not started, as the test needs just a port on which a connection could be
	// made.
	WebSocketServer websocket(runtime, 0);
	auto racing = racing_config(1s);
	moq_lite::log::Capture capture;
	Dropped dropped;
	// The QUIC attempt fails at once on the scheme; the WebSocket one is still in its head start.
	runtime.block_on(drop_connect(
		racing, "ws://127.0.0.1:" + std::to_string(websocket.port()) + "/room",
		[&] { return capture.count("QUIC connection failed") > 0; }, dropped));
	EXPECT_EQ(capture.count("QUIC connection failed"), 1u);
	EXPECT_EQ(capture.count("WebSocket connection failed"), 0u);
	EXPECT_EQ(capture.count("QUIC not yet connected, attempting WebSocket fallback"), 0u);
	EXPECT_EQ(dropped.after, dropped.before);
	EXPECT_EQ(runtime.live_tasks(), 0u);
	EXPECT_FALSE(websocket_won().contains({"127.0.0.1", websocket.port()}));
	// The head start of 1 s has passed after these 1200 ms, so a timer that survived the drop
	// would have started the attempt by now.
	runtime.block_on(moq_lite::sleep_for(1200ms));
	EXPECT_EQ(capture.count("QUIC not yet connected, attempting WebSocket fallback"), 0u);
}

TEST_F(NativeClientTest, DroppedDuringTheLookupEndsAtOnce)
{
	for (int round = 0; round < 10; ++round) {
		// The second task ends at once, so the connect is dropped while its lookup is still under
		// way. Port 9 is not reached.
		auto outcome = runtime.block_on(moq_lite::race(
			moq_lite::Order::Fixed, connect_once(config(), "moql://localhost:9/"), end_at_once()));
		EXPECT_EQ(outcome.index(), 1u);
	}
	// Gives the abandoned lookups time to deliver their answers before the tasks are counted.
	runtime.block_on(moq_lite::sleep_for(50ms));
	EXPECT_EQ(runtime.live_tasks(), 0u);
}

TEST_F(NativeClientTest, QuicWinsTheRaceDuringTheHeadStart)
{
	// Both servers on one port number, which another process may hold for TCP: then on another.
	std::unique_ptr<QuicTestServer> server;
	std::unique_ptr<WebSocketServer> websocket;
	for (int attempt = 0; !websocket && attempt < 20; ++attempt) {
		server = std::make_unique<QuicTestServer>(runtime);
		try {
			// When this throws, websocket stays null and the loop makes a new QUIC server, which
			// brings another port number.
			websocket = std::make_unique<WebSocketServer>(runtime, server->address().port());
		} catch (const std::system_error &) {
		}
	}
	ASSERT_TRUE(websocket) << "no port number was free for both UDP and TCP";
	// Longer than any handshake here takes, so that QUIC wins within it however busy the machine.
	const std::chrono::milliseconds head_start = vuk_test::wait_deadline;
	auto racing = racing_config(head_start);
	moq_lite::log::Capture capture;
	const auto start = std::chrono::steady_clock::now();
	Served served;
	auto connected = runtime.block_on(connect_served(&server->endpoint(), websocket.get(), racing,
							 "moql://127.0.0.1:" + port_of(*server) + "/room", served));
	ASSERT_TRUE(connected) << connected.error().text();
	EXPECT_EQ(connected.value().kind, TransportSession::Kind::Quic);
	EXPECT_LT(std::chrono::steady_clock::now() - start, head_start);
	EXPECT_EQ(capture.count("WebSocket connection failed"), 0u);
	EXPECT_EQ(capture.count("QUIC not yet connected, attempting WebSocket fallback"), 0u);
	EXPECT_EQ(capture.count("QUIC connection failed"), 0u);
	// Checked in addition to the log: not even a TCP connection was accepted.
	EXPECT_EQ(websocket->accepts, 0u);
}

TEST_F(NativeClientTest, WebSocketWinsWhenUdpIsRefused)
{
	WebSocketServer websocket(runtime, 0);
	auto racing = racing_config(50ms);
	moq_lite::log::Capture capture;
	const auto start = std::chrono::steady_clock::now();
	Served served;
	// Nothing listens on UDP at that port.
	auto connected = runtime.block_on(connect_served(
		nullptr, &websocket, racing, "moqt://127.0.0.1:" + std::to_string(websocket.port()) + "/room", served));
	ASSERT_TRUE(connected) << connected.error().text();
	EXPECT_EQ(connected.value().kind, TransportSession::Kind::WebSocket);
	EXPECT_TRUE(connected.value().session);
	// The QUIC attempt has no listener to reach and may fail early, but the WebSocket still waits
	// out its 50 ms.
	EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
	EXPECT_EQ(websocket.accepts, 1u);
	// Filled by the server's task, for which connect_served() waits before it stops that server.
	EXPECT_EQ(websocket.sessions.size(), 1u);
	EXPECT_EQ(capture.count("WebSocket connection failed"), 0u);
}

TEST_F(NativeClientTest, BothAttemptsFailingIsOneErrorWithoutCause)
{
	struct Case {
		std::string url;
		std::string quic_err;
		std::string websocket_err;
	};
	const Case cases[] = {
		{"ftp://localhost:9/room", "url scheme must be 'http', 'https', or 'moql'",
		 "unsupported URL scheme for WebSocket: ftp"},
		{"https:///room", "invalid DNS name", "missing hostname"},
	};
	for (const auto &c : cases) {
		// No delay is given, and none is needed: both attempts fail on the URL itself, without a
		// server.
		auto racing = racing_config(std::nullopt);
		moq_lite::log::Capture capture;
		auto connected = connect(racing, c.url);
		ASSERT_FALSE(connected) << c.url;
		EXPECT_EQ(connected.error().message, "failed to connect to server");
		EXPECT_EQ(connected.error().cause, "");
		const auto quic = capture.find("QUIC connection failed");
		const auto websocket = capture.find("WebSocket connection failed");
		// The single error returned hides two failures, so each attempt has to leave its own
		// warning with its own reason.
		ASSERT_EQ(quic.size(), 1u) << c.url;
		ASSERT_EQ(websocket.size(), 1u) << c.url;
		EXPECT_EQ(quic[0].target, "moq_native::client");
		EXPECT_EQ(websocket[0].target, "moq_native::client");
		EXPECT_THAT(*quic[0].field("err"), StartsWith(c.quic_err)) << c.url;
		EXPECT_THAT(*websocket[0].field("err"), StartsWith(c.websocket_err)) << c.url;
	}
}

} // namespace
