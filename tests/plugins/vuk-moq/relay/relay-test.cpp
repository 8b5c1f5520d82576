// The test relay over real loopback sockets: where it listens, what each transport serves up to the
// MoQ set-up answer, what it records, and its fault switches.
#include "relay/test-relay.hpp"

#include "moq-lite/stream/stream.hpp"
#include "moq-lite/model/broadcast.hpp"
#include "moq-lite/parameters.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/setup.hpp"
#include "moq-native/quic/endpoint.hpp"
#include "moq-native/tls/attempt.hpp"
#include "moq-native/tls/config.hpp"
#include "moq-native/quic/udp-endpoint.hpp"
#include "moq-native/websocket/connect.hpp"
#include "support/wait-until.hpp"
#include "velk/catalog/catalog.hpp"
#include "velk/model/frame.hpp"

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <ifaddrs.h>
#include <netinet/in.h>

using namespace moq_test_relay;
using moq_lite::Task;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using vuk_test::wait_until;

namespace {

using SessionResult = moq_lite::Result<std::shared_ptr<moq_lite::Session>, std::string>;
using VersionResult = moq_lite::Result<uint64_t, std::string>;

// ASSERT macros need a void function, so a failed start is recorded with ADD_FAILURE and reported
// as null. Callers check the pointer before they use it.
std::unique_ptr<TestRelay> start_relay(TestRelayOptions options = {})
{
	auto relay = TestRelay::start(std::move(options));
	if (!relay)
		ADD_FAILURE() << relay.error();
	return relay ? std::move(relay).value() : nullptr;
}

// Trusts the root of the announced certificate. For a relay started with wrong_certificate that is
// not the root behind the certificate TLS presents.
std::shared_ptr<const moq_native::TlsConfig> trusting(const TestRelay &relay)
{
	auto config = moq_native::TlsConfig::build({relay.roots_file()}, std::nullopt);
	EXPECT_TRUE(config);
	return config.value();
}

moq_native::Url url_of(const std::string &text)
{
	auto url = moq_native::parse_url(text);
	EXPECT_TRUE(url) << text;
	return *url;
}

// The client side on a runtime of its own, apart from the relay's.
class Client {
      public:
	Client() { runtime_.start("relay-client"); }
	// Blocks the test until the task is done, so steps written one after another in a test also
	// happen in that order on the wire.
	template <class T> T run(Task<T> task) { return runtime_.block_on(std::move(task)); }

      private:
	moq_lite::Runtime runtime_;
};

// Covers both QUIC forms: "h3" adds a WebTransport connect on top of the connection, any other
// ALPN uses the connection itself as the session. The path matters only for "h3".
Task<SessionResult> connect_quic(std::shared_ptr<const moq_native::TlsConfig> tls, std::string address, uint16_t port,
				 std::string alpn, std::optional<std::vector<uint8_t>> pin = std::nullopt,
				 std::string path = "/")
{
	// The IPv6 wildcard address with port 0 gives a socket on a free port that is used for both
	// loopbacks; an IPv4 peer is therefore passed through dual_stack_peer below.
	auto endpoint = moq_native::QuicEndpoint::client(*moq_lite::Runtime::current(),
							 asio::ip::udp::endpoint(asio::ip::make_address("::"), 0));
	if (!endpoint)
		co_return moq_lite::failure(endpoint.error().text());
	const asio::ip::udp::endpoint remote(asio::ip::make_address(address), port);
	// The server name is "localhost" whatever address is dialled. The pin, when given, goes into
	// the same TLS attempt.
	auto connecting =
		endpoint.value()->connect(moq_native::dual_stack_peer(remote),
					  std::make_unique<moq_native::TlsAttempt>(tls, "localhost", pin, false), alpn);
	auto connected = co_await std::move(connecting);
	if (!connected)
		co_return moq_lite::failure(connected.error().text());
	if (alpn != "h3")
		co_return moq_native::quic_transport_session(std::move(connected).value());
	// The URL names localhost and not the dialled address, so the authority the relay records is
	// the same for IPv4 and IPv6.
	const moq_native::Url url = url_of("https://localhost:" + std::to_string(port) + path);
	auto opening = moq_native::webtransport_connect(std::move(connected).value(), url);
	auto opened = co_await std::move(opening);
	if (!opened)
		co_return moq_lite::failure(opened.error().text());
	co_return std::move(opened).value();
}

Task<SessionResult> connect_ws(std::shared_ptr<const moq_native::TlsConfig> tls, std::string url)
{
	auto connecting = moq_native::connect_websocket(std::move(tls), true, std::nullopt, url_of(url));
	auto connected = co_await std::move(connecting);
	if (!connected)
		co_return moq_lite::failure(connected.error().text());
	co_return std::move(connected).value();
}

// The client's half of the set-up: the version the relay answered.
Task<VersionResult> set_up(std::shared_ptr<moq_lite::Session> session)
{
	auto opening = moq_lite::Stream::open(*session, moq_lite::expect_ietf14_setup);
	auto opened = co_await std::move(opening);
	if (!opened)
		co_return moq_lite::failure(moq_lite::to_string(opened.error()));
	moq_lite::Stream stream = std::move(opened).value();
	moq_lite::Parameters parameters;
	parameters.set_int(moq_lite::parameter_max_request_id, 100);
	// Offers three versions, but the relay answers the one it was configured with. A test that
	// sees lite version 2 sees the relay's default, not the result of a negotiation.
	const moq_lite::Client client{moq_lite::Version::Ietf14,
				      {moq_lite::lite_version_2, moq_lite::lite_version_1, moq_lite::ietf_version_14},
				      moq_lite::encode_parameters(parameters)};
	auto sending = stream.writer.encode(client);
	auto sent = co_await std::move(sending);
	if (!sent)
		co_return moq_lite::failure(moq_lite::to_string(sent.error()));
	auto reading = stream.reader.decode<moq_lite::Server>();
	auto server = co_await std::move(reading);
	if (!server)
		co_return moq_lite::failure(moq_lite::to_string(server.error()));
	co_return server->version;
}

// Takes the connect as a task, so one function serves QUIC, WebTransport and WebSocket. The result
// is the version answered, or the first error.
Task<VersionResult> connect_and_set_up(Task<SessionResult> connecting)
{
	auto connected = co_await std::move(connecting);
	// The prefix tells a failed transport connect from a failed set-up exchange in the test's
	// output.
	if (!connected)
		co_return moq_lite::failure("connect: " + connected.error());
	auto exchanging = set_up(connected.value());
	auto version = co_await std::move(exchanging);
	// Closed whether or not the set-up succeeded; the version, or its error, is already held in a
	// local.
	connected.value()->close(0, "done");
	co_return version;
}

struct HttpAnswer {
	std::string status_line;
	std::string head; // the header lines, each ending in CRLF
	std::string body;
};

// Sends the request and reads until the relay closes, or only the head for an upgrade.
HttpAnswer http_exchange(const std::string &address, uint16_t port, const std::string &request, bool head_only)
{
	asio::io_context io;
	asio::ip::tcp::socket socket(io);
	socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address(address), port));
	asio::write(socket, asio::buffer(request));
	std::string text;
	asio::error_code error;
	char buffer[4096];
	// An upgraded connection stays open, so with head_only the loop stops at the blank line that
	// ends the head. Otherwise it runs until the read reports an error, which is how the end of
	// the stream shows up.
	while (!(head_only && text.find("\r\n\r\n") != std::string::npos)) {
		const size_t n = socket.read_some(asio::buffer(buffer), error);
		// Appending before the error check loses nothing: a failed read_some returns 0 bytes.
		text.append(buffer, n);
		if (error)
			break;
	}
	const size_t line_end = text.find("\r\n");
	const size_t head_end = text.find("\r\n\r\n");
	// Without a complete head, all the text goes into status_line, so a failed comparison prints
	// what did arrive.
	if (line_end == std::string::npos || head_end == std::string::npos)
		return {text, "", ""};
	// For "HTTP/1.1 200 OK\r\nA: b\r\n\r\nhi", line_end is 15 and head_end is 21. The head is then
	// the 6 characters from 17, "A: b\r\n", and the body starts at 25. With no header lines both
	// positions are equal and the head is empty.
	return {text.substr(0, line_end), text.substr(line_end + 2, head_end + 2 - (line_end + 2)),
		text.substr(head_end + 4)};
}

// A blocking HTTP/1.1 GET; the relay closes after its answer.
HttpAnswer http_get(const std::string &address, uint16_t port, const std::string &path)
{
	return http_exchange(address, port, "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n", false);
}

std::string text_of(const moq_lite::Bytes &bytes)
{
	return std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// Looks for the pair, so an entry with the right id and another value does not end the search.
bool has_setting(const moq_native::WebTransportRequest &request, uint64_t id, uint64_t value)
{
	for (const auto &setting : request.settings)
		if (setting.id == id && setting.value == value)
			return true;
	return false;
}

// Returns the first match, comparing names with their case. A missing header gives nullopt, which
// is unequal to any string a test expects.
std::optional<std::string> header_of(const moq_native::WebTransportRequest &request, std::string_view name)
{
	for (const auto &header : request.headers)
		if (header.name == name)
			return header.value;
	return std::nullopt;
}

// The machine's IPv4 addresses other than loopback.
std::vector<asio::ip::address> other_addresses()
{
	std::vector<asio::ip::address> found;
	ifaddrs *list = nullptr;
	// With no list the caller's loop has nothing to check and passes.
	if (getifaddrs(&list) != 0)
		return found;
	for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
		// getifaddrs may report an interface without an address, so the pointer is tested before
		// the family is read.
		if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
			continue;
		const auto *v4 = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
		// sin_addr is in network byte order while address_v4 takes the number in host order.
		const asio::ip::address_v4 address(ntohl(v4->sin_addr.s_addr));
		if (!address.is_loopback())
			found.push_back(address);
	}
	// Safe to free only now: the addresses in `found` are copies and do not point into the list.
	freeifaddrs(list);
	return found;
}

// Each loopback gets a QUIC set-up and an HTTP request on the same port number, so both UDP and
// TCP have to be bound on both addresses.
TEST(TestRelay, ListensOnBothLoopbacksWithOnePortNumber)
{
	auto relay = start_relay();
	ASSERT_TRUE(relay);
	Client client;
	for (const std::string address : {"127.0.0.1", "::1"}) {
		auto version =
			client.run(connect_and_set_up(connect_quic(trusting(*relay), address, relay->port(), "moql")));
		ASSERT_TRUE(version) << address << ": " << version.error();
		EXPECT_EQ(version.value(), moq_lite::lite_version_2) << address;
		EXPECT_EQ(http_get(address, relay->port(), "/certificate.sha256").status_line, "HTTP/1.1 200 OK")
			<< address;
	}
	// Each client connection is finished before the next begins, so the records are in loop order:
	// IPv4 first, then IPv6.
	const auto accepts = relay->quic_accepts();
	ASSERT_EQ(accepts.size(), 2u);
	// A relay socket may report an IPv4 peer as mapped into IPv6, so both forms pass. The is_v4
	// test must come first because to_v6 throws for an IPv4 address.
	EXPECT_TRUE(accepts[0].remote.address().is_v4() || accepts[0].remote.address().to_v6().is_v4_mapped());
	EXPECT_EQ(accepts[1].remote.address(), asio::ip::make_address("::1"));
	// One per http_get; the QUIC connections do not show up among the TCP accepts.
	EXPECT_EQ(relay->tcp_accepts().size(), 2u);
	// Nothing answers on the machine's other addresses.
	for (const auto &address : other_addresses()) {
		asio::io_context io;
		asio::ip::tcp::socket socket(io);
		asio::error_code error;
		socket.connect(asio::ip::tcp::endpoint(address, relay->port()), error);
		// Refusal is expected, not just any failure: it shows the address was reached and nothing
		// listens there, as would not be so with a wildcard bind.
		EXPECT_EQ(error, asio::error::connection_refused) << address.to_string();
	}
}

struct QuicCase {
	const char *alpn;
	Transport transport;
};

TEST(TestRelay, ServesEachQuicProtocolAndRecordsItsHandshake)
{
	const QuicCase cases[] = {
		{"moql", Transport::Quic},
		{"moq-00", Transport::Quic},
		{"h3", Transport::WebTransport},
	};
	for (const auto &c : cases) {
		// A new relay for each protocol, so its records hold exactly this case's connection and
		// the counts below can be 1.
		auto relay = start_relay();
		ASSERT_TRUE(relay);
		Client client;
		auto version = client.run(connect_and_set_up(connect_quic(trusting(*relay), "127.0.0.1", relay->port(),
									  c.alpn, std::nullopt, "/room?name=one")));
		ASSERT_TRUE(version) << c.alpn << ": " << version.error();
		EXPECT_EQ(version.value(), moq_lite::lite_version_2);
		EXPECT_EQ(relay->sessions(), std::vector<Transport>{c.transport}) << c.alpn;

		const auto accepts = relay->quic_accepts();
		ASSERT_EQ(accepts.size(), 1u);
		EXPECT_EQ(accepts[0].alpn, c.alpn);
		// Zero would be the value of a field nobody filled in, so these show that the transport
		// parameters were really recorded.
		EXPECT_GT(accepts[0].transport_params.initial_max_streams_bidi, 0u) << c.alpn;
		EXPECT_GT(accepts[0].transport_params.initial_max_data, 0u) << c.alpn;

		const auto setups = relay->moq().client_setups();
		// The relay keeps the setup as raw bytes, and the size is asserted before the first byte
		// is read.
		ASSERT_EQ(setups.size(), 1u);
		ASSERT_GE(setups[0].size(), 3u);
		EXPECT_EQ(setups[0][0], 0x20) << c.alpn;

		const auto requests = relay->webtransport_requests();
		// A session straight on QUIC involves no HTTP request, so the record must be empty and the
		// remaining checks do not apply.
		if (c.transport != Transport::WebTransport) {
			EXPECT_TRUE(requests.empty()) << c.alpn;
			continue;
		}
		ASSERT_EQ(requests.size(), 1u);
		EXPECT_TRUE(has_setting(requests[0], 0x08, 1));
		EXPECT_TRUE(has_setting(requests[0], 0xc671706a, 1));
		// A WebTransport session is opened by an extended CONNECT: the method is CONNECT and
		// :protocol names what to run. The path keeps its query string.
		EXPECT_EQ(header_of(requests[0], ":method"), "CONNECT");
		EXPECT_EQ(header_of(requests[0], ":protocol"), "webtransport");
		EXPECT_EQ(header_of(requests[0], ":path"), "/room?name=one");
		EXPECT_EQ(header_of(requests[0], ":authority"), "localhost:" + std::to_string(relay->port()));
	}
}

// Plain and TLS connections arrive on one port, so the relay has to tell them apart for each
// connection. The plain one goes first, which fixes the order of all the records below.
TEST(TestRelay, ServesWebSocketPlainAndOverTlsOnTheTcpPort)
{
	auto relay = start_relay();
	ASSERT_TRUE(relay);
	Client client;
	for (const std::string scheme : {"ws", "wss"}) {
		auto version =
			client.run(connect_and_set_up(connect_ws(trusting(*relay), relay->url(scheme, "/live?x=1"))));
		ASSERT_TRUE(version) << scheme << ": " << version.error();
		EXPECT_EQ(version.value(), moq_lite::lite_version_2);
	}
	EXPECT_EQ(relay->sessions(), (std::vector<Transport>{Transport::WebSocket, Transport::WebSocketTls}));
	const auto accepts = relay->tcp_accepts();
	ASSERT_EQ(accepts.size(), 2u);
	EXPECT_FALSE(accepts[0].tls);
	EXPECT_TRUE(accepts[1].tls);
	const auto requests = relay->http_requests();
	ASSERT_EQ(requests.size(), 2u);
	for (size_t i = 0; i < 2; ++i) {
		// True for the second request only, the one made over wss.
		EXPECT_EQ(requests[i].tls, i == 1);
		EXPECT_EQ(requests[i].method, "GET");
		EXPECT_EQ(requests[i].target, "/live?x=1");
	}
	// The client was given WebSocket URLs, so no QUIC connection may have been recorded.
	EXPECT_TRUE(relay->quic_accepts().empty());
}

// A missing body leaves the option unset, so the relay answers with its own fingerprint; a given
// body must come back word for word.
struct FingerprintCase {
	int status;
	std::optional<std::string> body;
	std::string status_line;
};

TEST(TestRelay, AnswersTheFingerprintRequestWithTheChosenStatusAndBody)
{
	const FingerprintCase cases[] = {
		{200, std::nullopt, "HTTP/1.1 200 OK"},
		{404, "gone", "HTTP/1.1 404 Not Found"},
		{200, "00:11", "HTTP/1.1 200 OK"},
	};
	for (const auto &c : cases) {
		TestRelayOptions options;
		options.fingerprint_status = c.status;
		options.fingerprint_body = c.body;
		auto relay = start_relay(options);
		ASSERT_TRUE(relay);
		const auto answer = http_get("127.0.0.1", relay->port(), "/certificate.sha256");
		EXPECT_EQ(answer.status_line, c.status_line);
		// A chosen body ends the case here. The digest and request checks below run only for the
		// default answer.
		if (c.body) {
			EXPECT_EQ(answer.body, *c.body);
			continue;
		}
		// Hashed by the client library from the DER, so the relay's hex text is checked against a
		// second computation and not only against itself.
		const auto digest = moq_native::certificate_fingerprint(relay->certificate_der().data(),
									relay->certificate_der().size());
		// Asserted, because the loop cuts out 32 pairs and substr throws when it starts past the
		// end.
		ASSERT_EQ(answer.body.size(), 64u);
		// Pair i starts at character 2 * i: for i = 1, characters 2 and 3 are read as one
		// hexadecimal byte and compared with digest[1].
		for (size_t i = 0; i < digest.size(); ++i)
			EXPECT_EQ(std::stoul(answer.body.substr(2 * i, 2), nullptr, 16), digest[i]) << "byte " << i;
		EXPECT_EQ(answer.body, relay->fingerprint());
		const auto requests = relay->http_requests();
		ASSERT_EQ(requests.size(), 1u);
		EXPECT_EQ(requests[0].target, "/certificate.sha256");
	}
}

TEST(TestRelay, LetsPagesOfAnyOriginReadTheFingerprint)
{
	auto relay = start_relay();
	ASSERT_TRUE(relay);
	const auto answer = http_get("127.0.0.1", relay->port(), "/certificate.sha256");
	EXPECT_EQ(answer.status_line, "HTTP/1.1 200 OK");
	// The CRLF on both sides pins a whole header line. The head begins after the status line's own
	// CRLF, so the match needs another header in front of this one.
	EXPECT_NE(answer.head.find("\r\nAccess-Control-Allow-Origin: *\r\n"), std::string::npos) << answer.head;
}

struct SubprotocolCase {
	std::optional<std::string> offered; // the Sec-WebSocket-Protocol line's value
	std::optional<std::string> selected;
};

// Covers no offer, a list, the exact name, another name and a longer name that merely starts with
// "webtransport". The last must select nothing, which rules out a prefix match.
TEST(TestRelay, SelectsTheWebTransportSubprotocolOnlyWhenOffered)
{
	const SubprotocolCase cases[] = {
		{std::nullopt, std::nullopt},        {"qmux-00, webtransport", "webtransport"},
		{"webtransport", "webtransport"},    {"qmux-00", std::nullopt},
		{"webtransport.moql", std::nullopt},
	};
	auto relay = start_relay();
	ASSERT_TRUE(relay);
	for (const auto &c : cases) {
		// Written by hand, so that each case decides whether the protocol line is there and what
		// it says. The closing blank line is added only when the request is sent.
		std::string request =
			"GET / HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
			"Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
		if (c.offered)
			request += "Sec-WebSocket-Protocol: " + *c.offered + "\r\n";
		// Only the head is read: after a 101 the connection stays open, and waiting for its end
		// would block the test.
		const auto answer = http_exchange("127.0.0.1", relay->port(), request + "\r\n", true);
		const std::string offered = c.offered.value_or("nothing");
		EXPECT_EQ(answer.status_line, "HTTP/1.1 101 Switching Protocols") << offered;
		const size_t line = answer.head.find("Sec-WebSocket-Protocol:");
		// The upgrade itself still succeeds when nothing is selected; only the protocol line must
		// be absent.
		if (!c.selected) {
			EXPECT_EQ(line, std::string::npos) << offered << ": " << answer.head;
			continue;
		}
		EXPECT_NE(answer.head.find("\r\nSec-WebSocket-Protocol: " + *c.selected + "\r\n"), std::string::npos)
			<< offered << ": " << answer.head;
	}
}

TEST(TestRelay, AnswersOtherRequestsWithNotFound)
{
	auto relay = start_relay();
	ASSERT_TRUE(relay);
	EXPECT_EQ(http_get("::1", relay->port(), "/index.html").status_line, "HTTP/1.1 404 Not Found");
	// A plain request gets its answer without ever counting as a session.
	EXPECT_TRUE(relay->sessions().empty());
}

// Tries to bind the port on the IPv4 loopback; the socket is released on return, so the probe does
// not keep the port. An error from open needs no check of its own, because bind then fails as
// well.
bool udp_port_free(uint16_t port)
{
	asio::io_context io;
	asio::ip::udp::socket socket(io);
	asio::error_code error;
	socket.open(asio::ip::udp::v4(), error);
	socket.bind(asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
	return !error;
}

TEST(TestRelay, LeavesUdpUnboundWhenUdpIsOff)
{
	TestRelayOptions options;
	options.udp = false;
	auto without = start_relay(options);
	ASSERT_TRUE(without);
	EXPECT_TRUE(udp_port_free(without->port()));
	// With UDP off the TCP side must still answer, so a client can be made to fall back.
	EXPECT_EQ(http_get("127.0.0.1", without->port(), "/certificate.sha256").status_line, "HTTP/1.1 200 OK");

	// The counter-check: with default options the same probe has to fail, which shows that it can
	// detect a bound port.
	auto with = start_relay();
	ASSERT_TRUE(with);
	EXPECT_FALSE(udp_port_free(with->port()));
}

// The relay announces one certificate and presents another, so a client must fail both when it
// trusts the roots file and when it pins the announced fingerprint.
TEST(TestRelay, AWrongCertificateFailsBothTheRootsAndThePin)
{
	TestRelayOptions options;
	options.wrong_certificate = true;
	auto relay = start_relay(options);
	ASSERT_TRUE(relay);
	Client client;
	auto rooted = client.run(connect_quic(trusting(*relay), "127.0.0.1", relay->port(), "moql"));
	EXPECT_FALSE(rooted);

	// No roots and the second argument set: this configuration is for checking by the pin alone,
	// which the last connect below confirms.
	auto disabled = moq_native::TlsConfig::build({}, true);
	ASSERT_TRUE(disabled);
	const auto pin =
		moq_native::certificate_fingerprint(relay->certificate_der().data(), relay->certificate_der().size());
	auto pinned = client.run(connect_quic(disabled.value(), "127.0.0.1", relay->port(), "moql", pin));
	ASSERT_FALSE(pinned);
	// The text matters: it shows that the connect failed on the pin and not for some other reason,
	// such as a network error.
	EXPECT_NE(pinned.error().find("fingerprint mismatch"), std::string::npos) << pinned.error();

	// The same client configuration succeeds against a relay that presents what it announces, so
	// the configuration was not the cause of the failure above.
	auto right = start_relay();
	ASSERT_TRUE(right);
	const auto right_pin =
		moq_native::certificate_fingerprint(right->certificate_der().data(), right->certificate_der().size());
	auto accepted = client.run(connect_quic(disabled.value(), "127.0.0.1", right->port(), "moql", right_pin));
	EXPECT_TRUE(accepted) << accepted.error();
}

TEST(TestRelay, QuicDelayHoldsTheHandshakeBackOnBothLoopbacks)
{
	TestRelayOptions options;
	options.quic_delay = milliseconds(300);
	auto relay = start_relay(options);
	ASSERT_TRUE(relay);
	Client client;
	for (const std::string address : {"127.0.0.1", "::1"}) {
		// Taken again for each address, so the wait on the second loopback is not hidden by the
		// time the first one took.
		const auto start = steady_clock::now();
		auto session = client.run(connect_quic(trusting(*relay), address, relay->port(), "moql"));
		ASSERT_TRUE(session) << address << ": " << session.error();
		EXPECT_GE(steady_clock::now() - start, milliseconds(300)) << address;
		// The delayed connection must still be usable, so the set-up runs over it. The connect and
		// the set-up are separate here to time only the connect.
		auto version = client.run(set_up(session.value()));
		ASSERT_TRUE(version) << address << ": " << version.error();
		EXPECT_EQ(version.value(), moq_lite::lite_version_2);
	}
	EXPECT_EQ(relay->quic_accepts().size(), 2u);
}

// The delay sits in the HTTP/3 layer, so the client has to connect with "h3" to meet it.
TEST(TestRelay, SettingsDelayHoldsTheConnectBack)
{
	TestRelayOptions options;
	options.settings_delay = milliseconds(300);
	auto relay = start_relay(options);
	ASSERT_TRUE(relay);
	Client client;
	const auto start = steady_clock::now();
	auto session = client.run(connect_quic(trusting(*relay), "127.0.0.1", relay->port(), "h3"));
	ASSERT_TRUE(session) << session.error();
	EXPECT_GE(steady_clock::now() - start, milliseconds(300));
	const auto requests = relay->webtransport_requests();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_GE(requests[0].settings_sent - start, milliseconds(300));
	// The client may send its CONNECT only once it has the relay's settings, so holding those back
	// holds back the session.
	EXPECT_GE(requests[0].connect_received, requests[0].settings_sent);
}

TEST(TestRelay, RefusesTheWebTransportSessionWithTheChosenStatus)
{
	TestRelayOptions options;
	options.connect_status = 403;
	auto relay = start_relay(options);
	ASSERT_TRUE(relay);
	Client client;
	auto session = client.run(connect_quic(trusting(*relay), "127.0.0.1", relay->port(), "h3"));
	EXPECT_FALSE(session);
	// The request is recorded although it was refused, while no session is.
	EXPECT_EQ(relay->webtransport_requests().size(), 1u);
	EXPECT_TRUE(relay->sessions().empty());
}

TEST(TestRelay, AnswersTheChosenVersion)
{
	TestRelayOptions options;
	// Differs from the default of lite version 2, so the answer can only come from this option.
	options.moq.version = moq_lite::ietf_version_14;
	auto relay = start_relay(options);
	ASSERT_TRUE(relay);
	Client client;
	auto version = client.run(connect_and_set_up(connect_ws(trusting(*relay), relay->url("ws"))));
	ASSERT_TRUE(version) << version.error();
	EXPECT_EQ(version.value(), moq_lite::ietf_version_14);
}

// Wraps the await in a Task that Client::run accepts. The track is taken by reference and must
// outlive the task, which holds because run blocks. An error and an ended track differ: the latter
// is a success with an empty optional.
Task<moq_lite::Result<std::optional<moq_lite::GroupConsumer>>> next_group(moq_lite::TrackConsumer &track)
{
	auto waiting = track.next_group();
	auto group = co_await std::move(waiting);
	co_return group;
}

// Follows the same pattern for frames: a success with an empty optional means the group has ended.
Task<moq_lite::Result<std::optional<moq_lite::Bytes>>> read_frame(moq_lite::GroupConsumer &group)
{
	auto reading = group.read_frame();
	auto frame = co_await std::move(reading);
	co_return frame;
}

// The broadcast the relay's origin serves at the path, once it is there, and its first catalog frame.
std::optional<std::string> first_catalog(TestRelay &relay, Client &client, const std::string &path,
					 std::optional<moq_lite::BroadcastConsumer> &broadcast)
{
	// The relay publishes from a task of its own, so the broadcast may not be there yet and the
	// lookup is repeated. The consumer is stored in the caller's variable, which lets the caller
	// subscribe to further tracks.
	if (!wait_until([&] { return (broadcast = relay.moq().origin().consume_broadcast(path)).has_value(); }))
		return std::nullopt;
	auto catalog = broadcast->subscribe_track(moq_lite::Track{"catalog.json", 0});
	auto group = client.run(next_group(catalog));
	// An error and a track that ended without a group both become nullopt here.
	if (!group || !group.value())
		return std::nullopt;
	auto frame = client.run(read_frame(*group.value()));
	if (!frame || !frame.value())
		return std::nullopt;
	return text_of(*frame.value());
}

TEST(TestRelay, OffersABroadcastWithAMalformedCatalog)
{
	TestRelayOptions options;
	options.malformed_catalog = "broken";
	auto relay = start_relay(options);
	ASSERT_TRUE(relay);
	Client client;
	std::optional<moq_lite::BroadcastConsumer> broadcast;
	EXPECT_EQ(first_catalog(*relay, client, "broken", broadcast), "{");
	// Confirms that the text the relay offers really is one the catalog parser rejects.
	EXPECT_FALSE(velk::Catalog::from_json("{"));
}

TEST(TestRelay, OffersABroadcastWhoseGroupsOverlap)
{
	TestRelayOptions options;
	// Four frames have three pauses between them, at least 120 ms together, while a new group
	// begins after at most 60 ms. Neighbouring groups therefore overlap.
	options.slow_groups = SlowGroups{"slow", milliseconds(60), milliseconds(40), 4};
	auto relay = start_relay(options);
	ASSERT_TRUE(relay);
	Client client;
	std::optional<moq_lite::BroadcastConsumer> broadcast;
	const auto text = first_catalog(*relay, client, "slow", broadcast);
	ASSERT_TRUE(text);
	auto catalog = velk::Catalog::from_json(*text);
	ASSERT_TRUE(catalog);
	ASSERT_TRUE(catalog->video);
	EXPECT_EQ(catalog->video->renditions.count("video"), 1u);

	auto video = broadcast->subscribe_track(moq_lite::Track{"video", 0});
	auto first = client.run(next_group(video));
	ASSERT_TRUE(first && first.value());
	// Fetched before any frame of the first group is read, so the reads below happen with a newer
	// group already under way.
	auto second = client.run(next_group(video));
	ASSERT_TRUE(second && second.value());
	EXPECT_GT(second.value()->sequence(), first.value()->sequence());
	// The older group still delivers all its frames after the newer one began.
	uint64_t last_timestamp = 0;
	for (int index = 0; index < 4; ++index) {
		auto frame = client.run(read_frame(*first.value()));
		ASSERT_TRUE(frame && frame.value()) << "frame " << index;
		// The header decoder works on a list of chunks, so the single frame is put into a list of
		// one.
		std::vector<moq_lite::Bytes> chunks{*frame.value()};
		auto timestamp = velk::decode_frame_header(chunks);
		ASSERT_TRUE(timestamp);
		// Equal timestamps are allowed; only a step backwards within the group would be wrong.
		EXPECT_GE(timestamp.value(), last_timestamp);
		last_timestamp = timestamp.value();
	}
	auto end = client.run(read_frame(*first.value()));
	ASSERT_TRUE(end);
	// A success without a frame: the group was finished after its fourth frame, not cut off.
	EXPECT_FALSE(end.value());
}

// True only for a refusal; a connect that succeeds or fails in another way gives false.
bool tcp_refused(uint16_t port)
{
	asio::io_context io;
	asio::ip::tcp::socket socket(io);
	asio::error_code error;
	socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
	return error == asio::error::connection_refused;
}

TEST(TestRelay, StopsAtTheEndOfItsLifetime)
{
	// A loaded machine may take longer to connect than the relay lives: a session that lost that
	// race tries again with a relay that lives four times as long.
	Client client;
	std::unique_ptr<TestRelay> relay;
	std::optional<SessionResult> session;
	// Tries lifetimes of 200, 800, 3200 and 12800 ms, and stops at the first one in which the
	// client got its session.
	for (milliseconds lifetime(200); lifetime <= milliseconds(12800); lifetime *= 4) {
		TestRelayOptions options;
		options.lifetime = lifetime;
		relay = start_relay(options);
		ASSERT_TRUE(relay);
		session.emplace(client.run(connect_ws(trusting(*relay), relay->url("ws"))));
		if (*session)
			break;
		// A failed connect is retried only after the short-lived relay has stopped; a relay that
		// does not stop fails the test at once.
		ASSERT_TRUE(relay->wait_stopped(vuk_test::wait_deadline)) << session->error();
	}
	// The loop body runs at least once and fills the optional, so it can be dereferenced here.
	ASSERT_TRUE(*session) << session->error();
	ASSERT_TRUE(relay->wait_stopped(vuk_test::wait_deadline));
	// Polled, because the sockets may be released slightly after the relay reports that it
	// stopped. The relay object still answers port() by then.
	EXPECT_TRUE(wait_until([&] { return tcp_refused(relay->port()); }));
	EXPECT_TRUE(wait_until([&] { return udp_port_free(relay->port()); }));
	// Seen from the client: the end of the relay must also end the session it was serving.
	EXPECT_TRUE(wait_until([&] { return (*session).value()->poll_closed().has_value(); }));
}

} // namespace
