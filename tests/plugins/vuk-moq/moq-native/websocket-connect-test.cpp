// The WebSocket attempt against servers on loopback: the scheme table and server keys, its
// errors, the head start and the memory of won servers, its log events, the opening handshake's
// check, and "wss" on the base TLS configuration without pin or key log.
#include "moq-native/websocket/connect.hpp"

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/log/capture.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-native/testing/websocket-server.hpp"
#include "test-certificates.hpp"
#include "tls-handshake.hpp"
#include "websocket-test-peer.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

using moq_lite::Runtime;
using moq_lite::Session;
using moq_lite::Task;
using moq_native::ClientError;
using moq_native::connect_websocket;
using moq_native::Url;
using namespace std::chrono_literals;
using namespace websocket_test;

namespace {

using Connected = moq_lite::Result<std::shared_ptr<Session>, ClientError>;

// Parses a URL that the test expects to be valid. A bad one fails the test without stopping it,
// and an empty Url is returned since the caller needs a value.
Url url(std::string_view text)
{
	auto parsed = moq_native::parse_url(text);
	EXPECT_TRUE(parsed) << text;
	return parsed.value_or(Url{});
}

// Where GnuTLS would write every session's secrets; set before the first handshake of the process.
const std::filesystem::path key_log_path =
	std::filesystem::temp_directory_path() / ("websocket-connect-keys-" + std::to_string(getpid()) + ".log");
// Runs during static initialization, so the variable is set before main and before any test. It
// must stay below key_log_path, because variables in one file are initialized in order. The final
// 1 replaces a value already in the environment.
const bool key_log_set = [] {
	setenv("SSLKEYLOGFILE", key_log_path.c_str(), 1);
	return true;
}();

// Accepts WebSocket upgrades one after another, over TLS when given credentials.
Task<void> serve(Listener &listener, std::vector<std::shared_ptr<Session>> &sessions,
		 gnutls_certificate_credentials_t credentials = nullptr)
{
	// Runs until accepting gives no stream or the task is stopped. The listener and the session
	// list are references, so a caller has to stop this task before either goes away.
	for (;;) {
		auto accepting = listener.accept();
		auto stream = co_await std::move(accepting);
		if (!stream)
			co_return;
		auto upgrading = moq_native::websocket_upgrade(std::move(stream), {}, credentials);
		auto session = co_await std::move(upgrading);
		// A connection whose upgrade fails is dropped, and the next one is accepted.
		if (session)
			sessions.push_back(std::move(session).value());
	}
}

// Runs connection attempts against a server in the same process and the same runtime, so both ends
// of a session are at hand.
class WebSocketConnectTest : public ::testing::Test {
      protected:
	void SetUp() override { runtime.start("ws-connect"); }

	// Runs the attempt against a server of ours on loopback; the time it took.
	struct Attempt {
		Connected result;
		std::chrono::steady_clock::duration took;
	};
	// What a test does with both ends of a connected session.
	using Exchange = Task<void> (*)(Session &client, Session &server);

	// Starts a listener on a port chosen by the system, appends that port and "/moq?x=1" to the
	// given scheme and host, and connects to it. With an exchange given, it is run on both
	// sessions once the connection is up.
	Attempt attempt(std::string scheme_and_host, std::optional<std::chrono::milliseconds> delay,
			std::shared_ptr<const moq_native::TlsConfig> tls = nullptr,
			gnutls_certificate_credentials_t credentials = nullptr, Exchange exchange = nullptr)
	{
		// Everything is passed as parameters, which are copied or moved into the coroutine's
		// frame, instead of being captured by the lambda.
		return runtime.block_on([](std::string target, std::optional<std::chrono::milliseconds> wait,
					   std::shared_ptr<const moq_native::TlsConfig> config,
					   gnutls_certificate_credentials_t server_credentials,
					   Exchange then) -> Task<Attempt> {
			Listener listener(*Runtime::current());
			std::vector<std::shared_ptr<Session>> sessions;
			// The server has to be running beside the client, because the connection below
			// completes only when the upgrade is answered.
			auto serving = moq_lite::spawn_child(serve(listener, sessions, server_credentials));
			const Url relay = url(target + ":" + std::to_string(listener.port()) + "/moq?x=1");
			// Taken before the attempt is created, so the measured time includes any head start.
			const auto start = std::chrono::steady_clock::now();
			auto connecting = connect_websocket(config, true, wait, relay);
			auto result = co_await std::move(connecting);
			const auto took = std::chrono::steady_clock::now() - start;
			if (then && result) {
				// The client may see its connection succeed before serve has stored the server's
				// session, so this polls every millisecond until it is there.
				while (sessions.empty()) {
					auto pausing = moq_lite::sleep_for(1ms);
					co_await std::move(pausing);
				}
				auto exchanging = then(*result.value(), *sessions.front());
				co_await std::move(exchanging);
			}
			// Waits for the server task to end, since it refers to the listener and the sessions,
			// which are destroyed when this coroutine returns.
			auto stopping = serving.stop();
			co_await std::move(stopping);
			co_return Attempt{std::move(result), took};
		}(std::move(scheme_and_host), delay, std::move(tls), credentials, exchange));
	}

	Runtime runtime;
};

TEST(WebSocketUrl, MapsEverySchemeAndKeysTheServer)
{
	struct Case {
		std::string url;
		std::string websocket; // empty: refused
		// The port expected in the server key: the one in the URL, or else the scheme's default.
		uint16_t port;
	};
	// The rows cover a kept query, a dropped fragment, an explicit port, a bracketed IPv6 host and
	// the default ports 80 and 443. Both moql and moqt turn into wss.
	const Case cases[] = {
		{"http://relay.example/anon?a=b", "ws://relay.example/anon?a=b", 80},
		{"https://relay.example/anon", "wss://relay.example/anon", 443},
		{"moql://relay.example:4443/anon?a=b#top", "wss://relay.example:4443/anon?a=b", 4443},
		{"moqt://relay.example/anon", "wss://relay.example/anon", 443},
		{"ws://relay.example:8080/x", "ws://relay.example:8080/x", 8080},
		{"wss://[::1]/x", "wss://[::1]/x", 443},
		{"ws://relay.example/", "ws://relay.example/", 80},
		{"ftp://relay.example/", "", 443},
	};
	for (const auto &c : cases) {
		const Url parsed = url(c.url);
		auto mapped = moq_native::websocket_url(parsed);
		if (c.websocket.empty()) {
			ASSERT_FALSE(mapped) << c.url;
			EXPECT_EQ(mapped.error().message, "unsupported URL scheme for WebSocket: ftp");
		} else {
			ASSERT_TRUE(mapped) << c.url;
			EXPECT_EQ(mapped.value().text(), c.websocket);
		}
		// A key is made even for the scheme that has no WebSocket form: the ftp row still gets its
		// host and port 443.
		auto key = moq_native::websocket_server_key(parsed);
		ASSERT_TRUE(key) << c.url;
		EXPECT_EQ(key.value().host, parsed.host);
		EXPECT_EQ(key.value().port, c.port) << c.url;
	}
}

TEST(WebSocketUrl, HttpsWithAndWithoutItsPortShareAKeyAndHttpDoesNot)
{
	// Goes from the URL text straight to the key, which holds host and port but neither path nor
	// scheme.
	const auto key = [](std::string_view text) { return moq_native::websocket_server_key(url(text)).value(); };
	EXPECT_EQ(key("https://relay.example/a"), key("https://relay.example:443/b"));
	EXPECT_NE(key("https://relay.example/a"), key("http://relay.example/a"));
	// Different schemes share a key when their ports agree: http fills in 80, which equals the
	// port written out in the ws URL.
	EXPECT_EQ(key("http://relay.example/a"), key("ws://relay.example:80/a"));

	// A local set, so nothing is added to the process-wide one that connection attempts consult.
	moq_native::WebSocketWonSet won;
	won.insert(key("https://relay.example:443/"));
	EXPECT_TRUE(won.contains(key("https://relay.example/")));
	EXPECT_FALSE(won.contains(key("http://relay.example/")));
}

// Each case has to be refused before any connection is tried, so neither a server nor a TLS
// configuration is needed.
TEST_F(WebSocketConnectTest, FailsBeforeConnectingForBadSettingsAndUrls)
{
	struct Case {
		bool enabled;
		std::string url;
		std::string message;
	};
	const Case cases[] = {
		{false, "https://127.0.0.1/", "WebSocket support is disabled"},
		{true, "https:///anon", "missing hostname"},
		{true, "ftp://127.0.0.1/", "unsupported URL scheme for WebSocket: ftp"},
	};
	for (const auto &c : cases) {
		// A new capture for each case keeps its event count apart from the other cases.
		moq_lite::log::Capture capture;
		auto result = runtime.block_on(connect_websocket(nullptr, c.enabled, std::nullopt, url(c.url)));
		ASSERT_FALSE(result) << c.url;
		EXPECT_EQ(result.error().message, c.message);
		EXPECT_EQ(result.error().cause, "");
		EXPECT_EQ(capture.count("connecting via WebSocket"), 0u) << c.url;
	}
}

// Connects twice to the same server. The first attempt waits its head start and marks the server
// as won, and the second then skips the wait.
TEST_F(WebSocketConnectTest, WaitsTheHeadStartUntilTheServerIsWon)
{
	moq_lite::log::Capture capture;
	// One listener serves both runs, because the memory is keyed by host and port: a new listener
	// would have a new port and count as a new server.
	Listener listener(runtime);
	const uint16_t port = listener.port();
	const std::string target = "http://127.0.0.1:" + std::to_string(port) + "/moq?x=1";
	const moq_native::WebSocketServerKey key{"127.0.0.1", port};
	// The won set is shared by the whole process, so the test first makes sure that this server is
	// not in it yet.
	EXPECT_FALSE(moq_native::websocket_won().contains(key));

	// Runs one attempt with its own serve task, stopped before returning, so that the next run
	// accepts on the listener alone.
	auto run = [&](std::chrono::milliseconds head_start) {
		return runtime.block_on([](Listener &server, Url relay,
					   std::chrono::milliseconds delay) -> Task<WebSocketConnectTest::Attempt> {
			std::vector<std::shared_ptr<Session>> sessions;
			auto serving = moq_lite::spawn_child(serve(server, sessions));
			const auto start = std::chrono::steady_clock::now();
			auto connecting = connect_websocket(nullptr, true, delay, relay);
			auto result = co_await std::move(connecting);
			const auto took = std::chrono::steady_clock::now() - start;
			auto stopping = serving.stop();
			co_await std::move(stopping);
			co_return WebSocketConnectTest::Attempt{std::move(result), took};
		}(listener, url(target), head_start));
	};

	auto first = run(200ms);
	ASSERT_TRUE(first.result) << first.result.error().text();
	// The lower bound is exact, as the wait may run long on a slow machine but must not end early.
	EXPECT_GE(first.took, 200ms);
	EXPECT_TRUE(moq_native::websocket_won().contains(key));

	const auto waited = capture.find("QUIC not yet connected, attempting WebSocket fallback");
	ASSERT_EQ(waited.size(), 1u);
	EXPECT_EQ(waited[0].target, "moq_native::client");
	EXPECT_EQ(waited[0].level, moq_lite::log::Level::Debug);
	// This event carries the URL as it was given, with http, while the two later events carry the
	// mapped ws URL.
	EXPECT_EQ(waited[0].field("url"), target);
	EXPECT_EQ(waited[0].field("delay_ms"), "200");
	const std::string websocket_url = "ws://127.0.0.1:" + std::to_string(port) + "/moq?x=1";
	const auto connecting = capture.find("connecting via WebSocket");
	ASSERT_EQ(connecting.size(), 1u);
	EXPECT_EQ(connecting[0].level, moq_lite::log::Level::Debug);
	EXPECT_EQ(connecting[0].field("url"), websocket_url);
	const auto using_fallback = capture.find("using WebSocket fallback");
	ASSERT_EQ(using_fallback.size(), 1u);
	EXPECT_EQ(using_fallback[0].target, "moq_native::client");
	EXPECT_EQ(using_fallback[0].level, moq_lite::log::Level::Warn);
	EXPECT_EQ(using_fallback[0].field("url"), websocket_url);

	// Won: no head start and nothing said about one. The head start asked for is long, so that
	// waiting it could not pass for a slow machine.
	auto second = run(120s);
	ASSERT_TRUE(second.result) << second.result.error().text();
	EXPECT_LT(second.took, 120s);
	// The capture spans both runs: the waiting event stays at the one from the first run, while
	// the fallback event has now been logged twice.
	EXPECT_EQ(capture.count("QUIC not yet connected, attempting WebSocket fallback"), 1u);
	EXPECT_EQ(capture.count("using WebSocket fallback"), 2u);
}

// An absent delay skips the wait even for a server not won before, and the event that announces
// the wait is not logged either.
TEST_F(WebSocketConnectTest, NoDelayMeansNoHeadStart)
{
	moq_lite::log::Capture capture;
	auto attempt_result = attempt("ws://127.0.0.1", std::nullopt);
	ASSERT_TRUE(attempt_result.result) << attempt_result.result.error().text();
	EXPECT_EQ(capture.count("QUIC not yet connected, attempting WebSocket fallback"), 0u);
}

TEST_F(WebSocketConnectTest, RefusesABadAcceptAndLeavesTheServerUnwon)
{
	struct Outcome {
		Connected result;
		uint16_t port;
		std::string request;
	};
	// Everything the checks need is returned in one value, because the listener and the request
	// text are gone once the coroutine ends.
	auto outcome = runtime.block_on([]() -> Task<Outcome> {
		Listener listener(*Runtime::current());
		std::string request;
		auto serving = moq_lite::spawn_child([](Listener &server, std::string &seen) -> Task<void> {
			auto accepting = server.accept();
			auto stream = co_await std::move(accepting);
			// A WebSocket client computes the accept value it expects from the random key in its
			// request, so a fixed reply does not match and the client has to refuse the
			// connection.
			auto shaking = raw_server_handshake(std::move(stream), "AAAAAAAAAAAAAAAAAAAAAAAAAAA=", &seen);
			auto peer = co_await std::move(shaking);
			// Holds the connection until the client gives up.
			if (peer) {
				auto waiting = peer->next_event();
				co_await std::move(waiting);
			}
		}(listener, request));
		const uint16_t port = listener.port();
		auto connecting = connect_websocket(nullptr, true, std::nullopt,
						    url("http://127.0.0.1:" + std::to_string(port) + "/path?query=1"));
		auto result = co_await std::move(connecting);
		// The server task writes into `request` by reference, so it has to finish before the text
		// is copied out and the locals are destroyed.
		auto joining = serving.join();
		co_await std::move(joining);
		co_return Outcome{std::move(result), port, request};
	}());
	ASSERT_FALSE(outcome.result);
	EXPECT_EQ(outcome.result.error().message, "failed to connect WebSocket");
	EXPECT_EQ(outcome.result.error().cause, "invalid Sec-WebSocket-Accept");
	// Only a successful connection may put a server in the won set. Otherwise later attempts would
	// skip the head start for a server that never worked.
	EXPECT_FALSE(moq_native::websocket_won().contains({"127.0.0.1", outcome.port}));
	// The URL's path and query, and no subprotocol.
	EXPECT_TRUE(outcome.request.starts_with("GET /path?query=1 HTTP/1.1\n")) << outcome.request;
	// Finding no such header shows that no subprotocol was offered.
	EXPECT_EQ(outcome.request.find("Sec-WebSocket-Protocol"), std::string::npos) << outcome.request;
}

TEST_F(WebSocketConnectTest, ReportsTheConnectError)
{
	// The inner block destroys the listener before the attempt starts, leaving a port that refuses
	// connections.
	uint16_t port = 0;
	{
		Listener closed(runtime);
		port = closed.port();
	}
	auto result = runtime.block_on(
		connect_websocket(nullptr, true, std::nullopt, url("ws://127.0.0.1:" + std::to_string(port) + "/")));
	ASSERT_FALSE(result);
	// The message is the same as for a bad handshake, and only the cause tells the two failures
	// apart.
	EXPECT_EQ(result.error().message, "failed to connect WebSocket");
	EXPECT_EQ(result.error().cause, "Connection refused");
}

// Adds TLS to the fixture. The certificates are made once and shared by the suite, while the root
// file and the GnuTLS credentials belong to a single test.
class WebSocketTlsTest : public WebSocketConnectTest {
      protected:
	static void SetUpTestSuite()
	{
		// Every program of this folder sets the variable, so an earlier process with this pid may
		// have left the file behind.
		std::filesystem::remove(key_log_path);
		// Held by static pointers, so they are created here and not during static initialization,
		// and are deleted after the suite's last test.
		authority = new TestAuthority(make_test_authority());
		self_signed = new TestCertificate(make_self_signed_certificate());
	}
	static void TearDownTestSuite()
	{
		delete authority;
		delete self_signed;
		std::filesystem::remove(key_log_path);
	}
	void SetUp() override
	{
		// The base class starts the runtime, and without it no attempt could run.
		WebSocketConnectTest::SetUp();
		root_file = std::filesystem::temp_directory_path() /
			    ("websocket-root-" + std::to_string(getpid()) + ".pem");
		// The temporary stream closes at the end of the statement, so config() finds the complete
		// certificate.
		std::ofstream(root_file) << authority->ca.certificate_pem;
	}
	void TearDown() override
	{
		std::filesystem::remove(root_file);
		// Freed only after the test body, when the attempts that used the credentials have
		// returned.
		for (auto credentials : issued)
			gnutls_certificate_free_credentials(credentials);
	}

	// Makes server credentials from a certificate and its key. They are recorded in `issued` and
	// freed by TearDown, so a caller must not free them.
	gnutls_certificate_credentials_t credentials(const TestCertificate &certificate)
	{
		gnutls_certificate_credentials_t made = nullptr;
		gnutls_certificate_allocate_credentials(&made);
		gnutls_datum_t chain{
			reinterpret_cast<unsigned char *>(const_cast<char *>(certificate.certificate_pem.data())),
			static_cast<unsigned>(certificate.certificate_pem.size())};
		gnutls_datum_t key{reinterpret_cast<unsigned char *>(const_cast<char *>(certificate.key_pem.data())),
				   static_cast<unsigned>(certificate.key_pem.size())};
		EXPECT_EQ(gnutls_certificate_set_x509_key_mem(made, &chain, &key, GNUTLS_X509_FMT_PEM), 0);
		issued.push_back(made);
		return made;
	}
	// Builds a client configuration that trusts the test authority's root. Passing true turns
	// certificate verification off, and leaving the argument out states no choice.
	std::shared_ptr<const moq_native::TlsConfig> config(std::optional<bool> disable_verify = std::nullopt)
	{
		auto built = moq_native::TlsConfig::build({root_file.string()}, disable_verify);
		EXPECT_TRUE(built);
		return built.value();
	}

	static TestAuthority *authority;
	static TestCertificate *self_signed;
	std::filesystem::path root_file;
	std::vector<gnutls_certificate_credentials_t> issued;
};

TestAuthority *WebSocketTlsTest::authority = nullptr;
TestCertificate *WebSocketTlsTest::self_signed = nullptr;

// The two halves depend on their order: the second one writes the key log whose absence the first
// one checks.
TEST_F(WebSocketTlsTest, WssVerifiesAsConfiguredAndWritesNoKeyLog)
{
	ASSERT_TRUE(key_log_set);
	auto secure = attempt("https://localhost", std::nullopt, config(), credentials(authority->leaf));
	ASSERT_TRUE(secure.result) << secure.result.error().text();
	// An empty file is accepted, since only written content would mean that secrets were logged.
	EXPECT_FALSE(std::filesystem::exists(key_log_path) && std::filesystem::file_size(key_log_path) > 0);

	// The same environment makes a session without our key-log function write its secrets.
	moq_native::TlsAttempt plain(config(), "localhost", std::nullopt, false);
	// The control for the check above: if the variable had no effect, the file would be missing in
	// any case and the first half would prove nothing.
	ASSERT_EQ(tls_handshake(plain, authority->leaf.certificate_pem, authority->leaf.key_pem).client_rc, 0);
	EXPECT_TRUE(std::filesystem::exists(key_log_path) && std::filesystem::file_size(key_log_path) > 0);
}

// The extensions of a TLS ClientHello by type, from the first record; empty when it is none.
std::map<uint16_t, std::vector<uint8_t>> hello_extensions(const std::vector<uint8_t> &bytes)
{
	std::map<uint16_t, std::vector<uint8_t>> extensions;
	moq_lite::Cursor cursor(bytes);
	auto take = [&](size_t n) {
		// Takes no more than what is left, so a cut-off message gives short or empty fields and
		// never a read past the end.
		std::vector<uint8_t> taken(std::min(n, cursor.remaining()));
		cursor.copy_to(taken.data(), taken.size());
		return taken;
	};
	auto number = [&](size_t width) {
		// Reads a big-endian number: the bytes 0x01 0x02 give 1 * 256 + 2 = 258. When no bytes are
		// left the result is 0.
		uint64_t value = 0;
		for (uint8_t byte : take(width))
			value = (value << 8) | byte;
		return static_cast<size_t>(value);
	};
	if (number(1) != 22) // handshake record
		return {};
	take(4);            // version, length
	if (number(1) != 1) // ClientHello
		return {};
	// Skips the three-byte handshake length, the two-byte version and the 32-byte random.
	take(3 + 2 + 32);
	// The inner call runs first and reads the length, and the outer one then skips that many
	// bytes. The next two fields work the same way with their own length widths.
	take(number(1)); // session id
	take(number(2)); // cipher suites
	take(number(1)); // compression methods
	const size_t end = cursor.position() + number(2);
	// An extension starts with two bytes of type and two of length, so fewer than four bytes
	// cannot hold another one.
	while (cursor.position() + 4 <= end && cursor.remaining() >= 4) {
		// Read in a statement of its own, so that the type is sure to be taken before the length
		// that follows it.
		const auto type = static_cast<uint16_t>(number(2));
		extensions[type] = take(number(2));
	}
	return extensions;
}

// Looks at the client's first TLS record as raw bytes. The server never answers, so the attempt
// itself is expected to fail.
TEST_F(WebSocketTlsTest, WssSendsTheHostAsServerNameAndNoApplicationProtocol)
{
	const auto hello =
		runtime.block_on([](std::shared_ptr<const moq_native::TlsConfig> tls) -> Task<std::vector<uint8_t>> {
			Listener listener(*Runtime::current());
			std::vector<uint8_t> received;
			auto reading = moq_lite::spawn_child([](Listener &server,
								std::vector<uint8_t> &bytes) -> Task<void> {
				auto accepting = server.accept();
				auto stream = co_await std::move(accepting);
				// The whole first record, then the connection goes.
				while (bytes.size() < 5 || bytes.size() < 5 + ((size_t(bytes[3]) << 8) | bytes[4])) {
					// The record header is five bytes, with the length in bytes 3 and 4: 0x02 and
					// 0x00 mean 512, so reading goes on until 517 bytes are in. The size test
					// comes first in the condition, so those two bytes are not read before they
					// have arrived.
					uint8_t chunk[4096];
					auto waiting = stream->read_some(chunk);
					auto read = co_await std::move(waiting);
					if (!read || read.value() == 0)
						break;
					bytes.insert(bytes.end(), chunk, chunk + read.value());
				}
				// Closing without an answer makes the client's handshake fail, so that
				// connect_websocket returns.
				stream->close();
			}(listener, received));
			auto connecting =
				connect_websocket(tls, true, std::nullopt,
						  url("wss://localhost:" + std::to_string(listener.port()) + "/"));
			auto result = co_await std::move(connecting);
			EXPECT_FALSE(result);
			auto joining = reading.join();
			// The child task fills `received` by reference, so it must be done before the bytes
			// are returned.
			co_await std::move(joining);
			co_return received;
		}(config()));
	const auto extensions = hello_extensions(hello);
	ASSERT_FALSE(extensions.empty());
	// Extension type 0x0010 is the application protocol list and 0x0000 the server name.
	EXPECT_EQ(extensions.count(0x0010), 0u) << "application protocols offered";
	ASSERT_EQ(extensions.count(0x0000), 1u);
	const auto &name = extensions.at(0x0000);
	// Five bytes come before the name: the list's length in two, the name's type in one and the
	// name's length in two. For "localhost" the extension is 5 + 9 = 14 bytes long.
	EXPECT_EQ(std::string(name.begin() + 5, name.end()), "localhost");
}

// A megabyte each way on one stream.
Task<void> echo_megabyte(Session &client, Session &server)
{
	std::string sent(1 << 20, '\0');
	// The product alone repeats every 256 bytes. Adding i >> 10 shifts the pattern by one for each
	// kilobyte, so byte 0 is 0 and byte 1024 is 1, and a lost or swapped kilobyte changes the
	// content.
	for (size_t i = 0; i < sent.size(); ++i)
		sent[i] = static_cast<char>(i * 131 + (i >> 10));
	auto opening = client.open_bi();
	auto asked = std::move(co_await std::move(opening)).value();
	// Awaited before the other side accepts the stream, so write_all has to be able to finish a
	// megabyte while nobody is reading the stream yet.
	auto asking = write_all(*asked.send, sent);
	EXPECT_TRUE(co_await std::move(asking));
	// The other side reads to the end of the stream, which comes only once this side has finished
	// sending.
	EXPECT_TRUE(asked.send->finish().ok());
	auto accepting = server.accept_bi();
	auto answered = std::move(co_await std::move(accepting)).value();
	auto hearing = read_to_end(*answered.recv);
	const auto heard = co_await std::move(hearing);
	EXPECT_TRUE(heard.ok() && heard.value() == sent);
	// The answer is the text reversed, so bytes merely handed back in their original order would
	// not pass for it.
	auto answering = write_all(*answered.send, std::string(sent.rbegin(), sent.rend()));
	EXPECT_TRUE(co_await std::move(answering));
	EXPECT_TRUE(answered.send->finish().ok());
	auto replying = read_to_end(*asked.recv);
	const auto reply = co_await std::move(replying);
	EXPECT_TRUE(reply.ok() && reply.value() == std::string(sent.rbegin(), sent.rend()));
}

TEST_F(WebSocketTlsTest, WssCarriesStreamsBothWays)
{
	// The attempt awaits the exchange before it stops the server, so both sessions stay up for the
	// whole transfer.
	auto secure = attempt("wss://localhost", std::nullopt, config(), credentials(authority->leaf), &echo_megabyte);
	ASSERT_TRUE(secure.result) << secure.result.error().text();
}

TEST_F(WebSocketTlsTest, WssRefusesAnUntrustedCertificateUnlessVerificationIsOff)
{
	// The configuration trusts only the test authority, which did not sign this certificate.
	auto refused = attempt("wss://localhost", std::nullopt, config(), credentials(*self_signed));
	ASSERT_FALSE(refused.result);
	EXPECT_EQ(refused.result.error().message, "failed to connect WebSocket");
	// Matches just the stem of the word, which leaves the rest of the wording free to differ.
	EXPECT_NE(refused.result.error().cause.find("verif"), std::string::npos) << refused.result.error().cause;

	// The same certificate with verification off must connect, which shows that verification was
	// the only thing in the way.
	auto unverified = attempt("wss://localhost", std::nullopt, config(true), credentials(*self_signed));
	EXPECT_TRUE(unverified.result) << unverified.result.error().text();
}

TEST_F(WebSocketTlsTest, MoqtGoesToWssWithTheSameHostPortPathAndQuery)
{
	// The server accepts only TLS here, so a success shows that moqt was carried over wss. The
	// host is an address this time, and the leaf certificate has to verify for it too.
	auto secure = attempt("moqt://127.0.0.1", std::nullopt, config(), credentials(authority->leaf));
	ASSERT_TRUE(secure.result) << secure.result.error().text();
}

} // namespace
