// The QUIC handshake between our client and server connections, datagrams passed in memory.
#include "moq-native/quic/connection.hpp"

#include "moq-native/quic/settings.hpp"
#include "quic-server.hpp"
#include "test-certificates.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace moq_native;

namespace {

// Fills the generic address storage as an IPv4 loopback address, with port and address in network
// byte order. No socket is opened on it: the tests only need two distinct endpoints to name the
// client's and the server's ends of the path.
SocketAddress v4(uint16_t port)
{
	SocketAddress address;
	auto *in = reinterpret_cast<sockaddr_in *>(&address.storage);
	in->sin_family = AF_INET;
	in->sin_port = htons(port);
	in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.size = sizeof(sockaddr_in);
	return address;
}

// The last ClientHello a test server saw, as the handshake message body.
std::vector<uint8_t> last_client_hello;

// GnuTLS handshake hook. It copies the message because the datum belongs to the library, and it
// skips outgoing messages. Returning 0 lets the handshake go on; a negative value would abort it.
int record_connection_client_hello(gnutls_session_t, unsigned int, unsigned int, unsigned int incoming,
				   const gnutls_datum_t *msg)
{
	if (incoming)
		last_client_hello.assign(msg->data, msg->data + msg->size);
	return 0;
}

// Drives a client and a server by hand, with no sockets and no real clock. The certificate
// authority is made once for the suite, while the root file, server credentials and time are set
// up anew for each test. Both connections get the same `now`, so a test decides exactly when each
// timer falls due.
class QuicConnectionTest : public ::testing::Test {
      protected:
	static void SetUpTestSuite() { authority = new TestAuthority(make_test_authority()); }
	static void TearDownTestSuite() { delete authority; }

	void SetUp() override
	{
		// The process id keeps test processes running side by side from overwriting each other's
		// root file. Within one process the path is the same for each test and is rewritten here.
		root_file = (std::filesystem::temp_directory_path() /
			     ("moq-native-quic-" + std::to_string(getpid()) + ".pem"))
				    .string();
		// The temporary stream is destroyed at the end of this statement, which flushes and closes
		// the file before make_client has TlsConfig::build read it.
		std::ofstream(root_file) << authority->ca.certificate_pem;
		gnutls_certificate_allocate_credentials(&server_credentials);
		gnutls_datum_t chain{reinterpret_cast<unsigned char *>(authority->leaf.certificate_pem.data()),
				     static_cast<unsigned>(authority->leaf.certificate_pem.size())};
		gnutls_datum_t key{reinterpret_cast<unsigned char *>(authority->leaf.key_pem.data()),
				   static_cast<unsigned>(authority->leaf.key_pem.size())};
		ASSERT_EQ(gnutls_certificate_set_x509_key_mem(server_credentials, &chain, &key, GNUTLS_X509_FMT_PEM),
			  0);
	}
	void TearDown() override
	{
		gnutls_certificate_free_credentials(server_credentials);
		std::filesystem::remove(root_file);
	}

	std::unique_ptr<QuicConnection> make_client(const std::string &alpn,
						    std::optional<std::vector<uint8_t>> pin = std::nullopt)
	{
		auto config = TlsConfig::build({root_file}, std::nullopt);
		EXPECT_TRUE(config);
		std::string error;
		// The client's address pair is 5000 then 4443; exchange() builds the server with the same
		// two swapped, so each side sees the other as its remote end. The name "localhost" is what
		// the attempt expects the server to be.
		auto client = QuicConnection::client(
			{v4(5000), v4(4443)}, std::make_unique<TlsAttempt>(config.value(), "localhost", pin, false),
			alpn, now, error);
		EXPECT_TRUE(client) << error;
		return client;
	}

	// Passes datagrams both ways until neither side has more; false if either side fails.
	bool exchange(QuicConnection &client, std::unique_ptr<QuicConnection> &server)
	{
		// The cap stops two sides that keep answering each other from looping for ever. Reaching
		// it also returns true, so true means that nothing failed, not that both sides are quiet;
		// bulk transfers have to call this repeatedly.
		for (int round = 0; round < 20; ++round) {
			bool moved = false;
			for (;;) {
				auto datagram = client.next_datagram(now);
				if (datagram.empty())
					break;
				moved = true;
				largest_datagram = std::max(largest_datagram, datagram.size());
				// The server is made only when the client's first datagram exists, since it is
				// built from those bytes. If the client has nothing to send, the function returns
				// true and leaves `server` null.
				if (!server) {
					std::string error;
					server = QuicConnection::server({v4(4443), v4(5000)}, identity(),
									datagram.data(), datagram.size(), now, error);
					if (!server)
						return false;
					// The hook has to be in place before receive() below, because that call feeds
					// the ClientHello to the TLS session. The datagram used to create the server
					// is passed to receive() as well.
					gnutls_handshake_set_hook_function(
						server->tls_session(), GNUTLS_HANDSHAKE_CLIENT_HELLO, GNUTLS_HOOK_PRE,
						&record_connection_client_hello);
				}
				if (!server->receive(datagram.data(), datagram.size(), now))
					return false;
			}
			if (server) {
				for (;;) {
					auto datagram = server->next_datagram(now);
					if (datagram.empty())
						break;
					moved = true;
					largest_datagram = std::max(largest_datagram, datagram.size());
					if (!client.receive(datagram.data(), datagram.size(), now))
						return false;
				}
			}
			if (!moved)
				return true;
			// Time moves 1 ms for each round that carried something and stands still on the final
			// quiet round. Three busy rounds therefore leave `now` 3 ms later, which tests that
			// note a start time after an exchange must allow for.
			now += NGTCP2_MILLISECONDS;
		}
		return true;
	}

	// The protocols the server accepts. RefusesAnUnknownProtocol depends on "h2" being absent from
	// this list.
	QuicServerIdentity identity() const { return {server_credentials, {"h3", "moql", "moq-00"}}; }

	static TestAuthority *authority;
	std::string root_file;
	gnutls_certificate_credentials_t server_credentials = nullptr;
	// The simulated clock in nanoseconds, the unit ngtcp2 uses. Only the tests and exchange() move
	// it.
	ngtcp2_tstamp now = NGTCP2_SECONDS;
	// The largest datagram seen in either direction by exchange() during the test. It is never
	// reset, and datagrams a test passes by hand are not counted.
	size_t largest_datagram = 0;
};

TestAuthority *QuicConnectionTest::authority = nullptr;

TEST_F(QuicConnectionTest, CompletesTheHandshakeWithEachProtocol)
{
	for (const std::string alpn : {"h3", "moql", "moq-00"}) {
		auto client = make_client(alpn);
		std::unique_ptr<QuicConnection> server;
		// A failure can come before the server exists, so its error is read only when there is
		// one.
		ASSERT_TRUE(exchange(*client, server))
			<< alpn << ": " << client->error() << (server ? server->error() : "");
		EXPECT_TRUE(client->handshake_completed()) << alpn;
		EXPECT_TRUE(server->handshake_completed()) << alpn;
		EXPECT_EQ(client->alpn(), alpn);
		EXPECT_EQ(server->alpn(), alpn);
		EXPECT_EQ(gnutls_protocol_get_version(client->tls_session()), GNUTLS_TLS1_3);
	}
	EXPECT_LE(largest_datagram, 1200u);
}

// Flight by flight: what the side that heard a flight owes goes at once, so no step of the
// handshake waits for the batching of answers; only the server's hearing of the acknowledgement
// of its HANDSHAKE_DONE, the last flight, leaves an answer that may wait.
TEST_F(QuicConnectionTest, NothingTheHandshakeOwesWaits)
{
	auto client = make_client("moql");
	std::unique_ptr<QuicConnection> server;
	QuicConnection *sender = client.get();
	std::vector<bool> may_wait;
	// Each pass drains the sender completely, delivers that flight, records whether the receiver's
	// answer may wait, and then swaps the roles. The loop ends when the side whose turn it is has
	// nothing to send; 20 is only a bound.
	for (int flight = 0; flight < 20; ++flight) {
		std::vector<std::vector<uint8_t>> datagrams;
		for (auto datagram = sender->next_datagram(now); !datagram.empty();
		     datagram = sender->next_datagram(now))
			datagrams.push_back(std::move(datagram));
		if (datagrams.empty())
			break;
		if (!server) {
			std::string error;
			server = QuicConnection::server({v4(4443), v4(5000)}, identity(), datagrams[0].data(),
							datagrams[0].size(), now, error);
			ASSERT_TRUE(server) << error;
		}
		QuicConnection *receiver = sender == client.get() ? server.get() : client.get();
		for (const auto &datagram : datagrams)
			ASSERT_TRUE(receiver->receive(datagram.data(), datagram.size(), now)) << receiver->error();
		// Asked once the whole flight has been heard, not after each datagram, since a flight may
		// span several datagrams and its answer may depend on the last.
		may_wait.push_back(receiver->answer_may_wait());
		sender = receiver;
		now += NGTCP2_MILLISECONDS;
	}
	ASSERT_TRUE(server);
	EXPECT_TRUE(client->handshake_completed());
	EXPECT_TRUE(server->handshake_completed());
	ASSERT_GE(may_wait.size(), 4u);
	// The expectation is sized from the flights that really took place: five flights must give
	// false, false, false, false, true.
	EXPECT_EQ(may_wait, [&] {
		std::vector<bool> expected(may_wait.size(), false);
		expected.back() = true;
		return expected;
	}());
}

TEST_F(QuicConnectionTest, OffersOnlyTls13SuitesInOrderWithoutCompatibilityMode)
{
	// The recorded hello is a global that outlives each test, so an old one must be dropped or it
	// could satisfy the checks below.
	last_client_hello.clear();
	auto client = make_client("moql");
	std::unique_ptr<QuicConnection> server;
	ASSERT_TRUE(exchange(*client, server)) << client->error();
	// Guards the fixed index used below: two bytes of version and 32 of random put the session
	// id's length at offset 34.
	ASSERT_GT(last_client_hello.size(), 35u);
	// TLS_AES_256_GCM_SHA384, TLS_AES_128_GCM_SHA256, TLS_CHACHA20_POLY1305_SHA256.
	EXPECT_EQ(offered_suites(last_client_hello), (std::vector<uint16_t>{0x1302, 0x1301, 0x1303}));
	EXPECT_EQ(last_client_hello[34], 0) << "legacy session id sent";
	// supported_versions: TLS 1.3 alone; supported_groups: X25519, secp256r1, secp384r1.
	EXPECT_EQ(hello_extension(last_client_hello, 43), (std::vector<uint8_t>{2, 0x03, 0x04}));
	// Extension bodies include their own length prefix. Here 0, 6 announces six bytes, which are
	// three groups of two bytes each; supported_versions above has a one-byte prefix of 2 for its
	// single version.
	EXPECT_EQ(hello_extension(last_client_hello, 10), (std::vector<uint8_t>{0, 6, 0, 0x1d, 0, 0x17, 0, 0x18}));
	EXPECT_STREQ(gnutls_cipher_get_name(gnutls_cipher_get(client->tls_session())), "AES-256-GCM");
}

TEST_F(QuicConnectionTest, ServerSeesOurTransportParameters)
{
	auto client = make_client("moql");
	std::unique_ptr<QuicConnection> server;
	ASSERT_TRUE(exchange(*client, server)) << client->error();
	// The parameters travel inside the TLS handshake, so they can be examined only after the
	// exchange.
	const ngtcp2_transport_params *seen = server->peer_transport_params();
	ASSERT_NE(seen, nullptr);
	expect_our_transport_params(*seen, "server");
}

TEST_F(QuicConnectionTest, KeyLogHoldsTheQuicSecrets)
{
	const auto path = std::filesystem::temp_directory_path() / ("moq-native-quic-keys-" + std::to_string(getpid()));
	// A file left by an earlier run with the same process id could already hold the labels and
	// hide a failure.
	std::filesystem::remove(path);
	setenv("SSLKEYLOGFILE", path.c_str(), 1);
	auto config = TlsConfig::build({root_file}, std::nullopt);
	ASSERT_TRUE(config);
	std::string error;
	auto client = QuicConnection::client(
		{v4(5000), v4(4443)}, std::make_unique<TlsAttempt>(config.value(), "localhost", std::nullopt, true),
		"moql", now, error);
	// The variable is removed before the handshake runs, so the secrets can reach the file only if
	// its path was picked up while the config and client were being built. It also keeps later
	// tests from logging.
	unsetenv("SSLKEYLOGFILE");
	ASSERT_TRUE(client) << error;
	std::unique_ptr<QuicConnection> server;
	ASSERT_TRUE(exchange(*client, server)) << client->error();
	std::ifstream file(path);
	std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	std::filesystem::remove(path);
	// The trailing space belongs to the key log format, where the label is followed by the client
	// random. Both the handshake and the application secrets are needed to decrypt a whole
	// capture.
	for (const char *label : {"CLIENT_HANDSHAKE_TRAFFIC_SECRET ", "SERVER_HANDSHAKE_TRAFFIC_SECRET ",
				  "CLIENT_TRAFFIC_SECRET_0 ", "SERVER_TRAFFIC_SECRET_0 "})
		EXPECT_NE(contents.find(label), std::string::npos) << label;
}

TEST_F(QuicConnectionTest, RefusesAnUnknownProtocol)
{
	auto client = make_client("h2");
	std::unique_ptr<QuicConnection> server;
	// Either outcome counts as a refusal: one side reports failure, or the exchange falls quiet
	// without the client completing.
	EXPECT_FALSE(exchange(*client, server) && client->handshake_completed());
}

TEST_F(QuicConnectionTest, PinMismatchFailsTheHandshakeWithItsReason)
{
	auto client = make_client("moql", std::vector<uint8_t>(32, 0));
	std::unique_ptr<QuicConnection> server;
	EXPECT_FALSE(exchange(*client, server));
	EXPECT_FALSE(client->handshake_completed());
	EXPECT_EQ(client->error(), "fingerprint mismatch");
}

TEST_F(QuicConnectionTest, PinOfTheLeafCompletesTheHandshake)
{
	// The pin is taken over the DER form of the same leaf that the server loads as PEM.
	auto client =
		make_client("moql", certificate_fingerprint(authority->leaf.der.data(), authority->leaf.der.size()));
	std::unique_ptr<QuicConnection> server;
	ASSERT_TRUE(exchange(*client, server)) << client->error();
	EXPECT_TRUE(client->handshake_completed());
}

TEST_F(QuicConnectionTest, KeepAliveHoldsAnIdleConnectionPastTheIdleTimeout)
{
	auto client = make_client("moql");
	std::unique_ptr<QuicConnection> server;
	ASSERT_TRUE(exchange(*client, server)) << client->error();
	const ngtcp2_tstamp start = now;
	// Jumps straight from one timer to the next, so 30 simulated seconds take little real time.
	// That is three times the 10 s idle timeout seen in the next test, so the connection survives
	// only if keep-alives are sent and answered through exchange().
	while (now < start + 30 * NGTCP2_SECONDS) {
		now = std::min(client->expiry(), server->expiry());
		ASSERT_TRUE(client->handle_expiry(now)) << client->error();
		ASSERT_TRUE(server->handle_expiry(now)) << server->error();
		ASSERT_TRUE(exchange(*client, server)) << client->error() << server->error();
	}
	EXPECT_TRUE(client->error().empty()) << client->error();
	EXPECT_TRUE(server->error().empty()) << server->error();
}

TEST_F(QuicConnectionTest, SilentPeerClosesTheConnectionNearTheIdleTimeout)
{
	auto client = make_client("moql");
	std::unique_ptr<QuicConnection> server;
	ASSERT_TRUE(exchange(*client, server)) << client->error();
	const ngtcp2_tstamp start = now;
	// The server goes quiet: the client's keep-alives go unanswered.
	size_t keep_alives = 0;
	// The clock jumps to the client's own next timer until handle_expiry() reports the end.
	// Outgoing datagrams are drained and dropped, and those sent 4 s or more after the start are
	// counted as keep-alives.
	while (client->handle_expiry(now = client->expiry())) {
		while (!client->next_datagram(now).empty())
			keep_alives += now >= start + 4 * NGTCP2_SECONDS;
		// Bounds the loop if the idle timeout never comes.
		ASSERT_LT(now, start + 20 * NGTCP2_SECONDS);
	}
	EXPECT_GE(keep_alives, 1u);
	const double waited = static_cast<double>(now - start) / NGTCP2_SECONDS;
	// 10 s after the last packet heard: the unanswered keep-alive at 4 s does not restart the timer.
	EXPECT_GT(waited, 9.9);
	// The wait can fall just short of 10 s because exchange() moves the clock after the last
	// packet is heard: a packet heard 1 ms before `start` gives 9.999 s.
	EXPECT_LE(waited, 10.0);
	EXPECT_EQ(client->error(), "idle timeout");
}

// Starts each test with both sides past the handshake, so stream tests begin with a server that
// already exists.
class QuicStreamsTest : public QuicConnectionTest {
      protected:
	void SetUp() override
	{
		QuicConnectionTest::SetUp();
		client = make_client("moql");
		ASSERT_TRUE(exchange(*client, server)) << client->error();
		ASSERT_TRUE(server->handshake_completed());
	}

	// A failed ASSERT in a helper returns only from the helper. The test is marked as failed but
	// its remaining lines still run.
	void pump() { ASSERT_TRUE(exchange(*client, server)) << client->error() << " / " << server->error(); }

	// Reads until read() gives 0, which means that nothing more is buffered now, not that the
	// stream has ended. Tests check fin_received for the end.
	static std::string read_all(QuicConnection &connection, int64_t id)
	{
		std::string out;
		uint8_t buffer[4096];
		while (size_t n = connection.read(id, buffer, sizeof buffer))
			out.append(reinterpret_cast<char *>(buffer), n);
		return out;
	}
	// Expects the whole text to be taken by one write, so it suits only text that fits. Larger
	// transfers call write() directly and carry on from the count it returns.
	static void write_text(QuicConnection &connection, int64_t id, const std::string &text)
	{
		ASSERT_EQ(connection.write(id, reinterpret_cast<const uint8_t *>(text.data()), text.size()),
			  text.size());
	}

	std::unique_ptr<QuicConnection> client;
	std::unique_ptr<QuicConnection> server;
};

TEST_F(QuicStreamsTest, CarriesBothKindsInBothDirectionsWithTheirEnds)
{
	const auto bi = client->open_stream(true);
	const auto uni = client->open_stream(false);
	ASSERT_TRUE(bi && uni);
	write_text(*client, *bi, "question");
	client->finish(*bi);
	write_text(*client, *uni, "one way");
	client->finish(*uni);
	pump();
	const auto accepted = server->take_accepted();
	// Stream ids are the same on both sides, so the client's ids name the server's streams too.
	// Both kinds arrive in one list, in the order they were opened.
	ASSERT_EQ(accepted, (std::vector<int64_t>{*bi, *uni}));
	EXPECT_EQ(read_all(*server, *bi), "question");
	EXPECT_EQ(read_all(*server, *uni), "one way");
	EXPECT_TRUE(server->stream(*bi)->fin_received);
	EXPECT_TRUE(server->stream(*uni)->fin_received);

	write_text(*server, *bi, "answer");
	server->finish(*bi);
	const auto back = server->open_stream(false);
	ASSERT_TRUE(back);
	write_text(*server, *back, "from the server");
	server->finish(*back);
	pump();
	// Only the stream the server opened is listed; the answer on the two-way stream comes back on
	// an id the client already knows.
	EXPECT_EQ(client->take_accepted(), std::vector<int64_t>{*back});
	EXPECT_EQ(read_all(*client, *bi), "answer");
	EXPECT_TRUE(client->stream(*bi)->fin_received);
	EXPECT_EQ(read_all(*client, *back), "from the server");
	EXPECT_TRUE(client->stream(*back)->fin_received);
}

TEST_F(QuicStreamsTest, ResetStopAndCloseCarryTheirCodes)
{
	const auto reset_stream = client->open_stream(false);
	const auto stopped_stream = client->open_stream(false);
	write_text(*client, *reset_stream, "partial");
	write_text(*client, *stopped_stream, "unwanted");
	// Lets the server learn of both streams before one is reset and the other stopped.
	pump();
	client->reset(*reset_stream, 7);
	// This code needs all 32 bits, so passing it through a signed 32-bit type would turn it into
	// -2 and fail the check below.
	server->stop(*stopped_stream, 0xfffffffe);
	pump();
	EXPECT_EQ(server->stream(*reset_stream)->peer_reset_code, 7u);
	EXPECT_EQ(client->stream(*stopped_stream)->stopped_code, 0xfffffffeu);
	// Once the peer has stopped the stream, a write takes no bytes.
	EXPECT_EQ(client->write(*stopped_stream, reinterpret_cast<const uint8_t *>("x"), 1), 0u);

	client->close(42, "going away");
	// pump() demands success, so hearing the peer's close must not count as a failed receive.
	pump();
	EXPECT_TRUE(client->is_closed());
	EXPECT_TRUE(server->is_closed());
	EXPECT_EQ(server->close_code(), 42u);
	EXPECT_EQ(server->close_reason(), "going away");
}

TEST_F(QuicStreamsTest, CarriesThreeMebibytesOnOneStream)
{
	std::string payload(3 * 1024 * 1024, '\0');
	// The first term repeats every 256 bytes; the second changes every 4096, so a block displaced
	// by 4096 bytes shows up. Byte 0 is 0, while byte 4096 is 1.
	for (size_t i = 0; i < payload.size(); ++i)
		payload[i] = static_cast<char>(i * 31 + (i >> 12));
	const auto id = client->open_stream(false);
	ASSERT_TRUE(id);
	size_t written = 0;
	std::string received;
	int64_t server_id = -1;
	// Each round offers the unsent rest, of which write() may take only a part, and then drains
	// the server so that the transfer can go on. After the last byte is accepted, finish() is
	// called again in each further round until all has arrived.
	for (int rounds = 0; rounds < 100000 && (received.size() < payload.size()); ++rounds) {
		written += client->write(*id, reinterpret_cast<const uint8_t *>(payload.data()) + written,
					 payload.size() - written);
		if (written == payload.size())
			client->finish(*id);
		pump();
		for (auto accepted : server->take_accepted())
			server_id = accepted;
		if (server_id >= 0)
			received += read_all(*server, server_id);
	}
	// Comparing inside EXPECT_TRUE keeps a failure from printing megabytes; the received size is
	// shown instead.
	EXPECT_TRUE(received == payload) << received.size();
	EXPECT_LE(largest_datagram, 1200u);
}

TEST_F(QuicStreamsTest, OpensTenThousandStreamsInTurn)
{
	// Each stream is finished, read and released by the server before the next is opened, so the
	// run passes only if finished streams do not use up the client's allowance for good. The
	// client releases its side only once the stream is marked closed.
	for (int i = 0; i < 10000; ++i) {
		const auto id = client->open_stream(false);
		ASSERT_TRUE(id) << "stream " << i;
		write_text(*client, *id, "g");
		client->finish(*id);
		pump();
		const auto accepted = server->take_accepted();
		ASSERT_EQ(accepted.size(), 1u) << "stream " << i;
		EXPECT_EQ(read_all(*server, accepted[0]), "g");
		server->release(accepted[0]);
		if (client->stream(*id)->closed)
			client->release(*id);
	}
}

TEST_F(QuicStreamsTest, SendsTheMostImportantStreamFirst)
{
	const auto minor = client->open_stream(false);
	const auto major = client->open_stream(false);
	// A lower number is more important, so 0 goes ahead of 5.
	client->set_priority(*minor, 5);
	client->set_priority(*major, 0);
	// Each block is larger than a datagram, so the two streams have to compete for the first one.
	const std::string block(3000, 'x');
	write_text(*client, *minor, block);
	write_text(*client, *major, block);
	// Only the first datagram reaches the server.
	const auto first = client->next_datagram(now);
	ASSERT_FALSE(first.empty());
	ASSERT_TRUE(server->receive(first.data(), first.size(), now));
	const auto accepted = server->take_accepted();
	ASSERT_FALSE(accepted.empty());
	// The stream opened first starts first, with its opening bytes only; the rest is the major one's.
	ASSERT_TRUE(server->stream(*minor));
	EXPECT_EQ(server->stream(*minor)->received.size(), quic_opening_bytes);
	EXPECT_GT(server->stream(*major)->received.size(), 1000u);
}

// A group's header goes out in small writes (stream type, then the header) before its frames: the
// opening bytes that go out of turn span them, so the whole header leaves before the newer one's.
TEST_F(QuicStreamsTest, AnOpeningWrittenInSmallChunksGoesOutWhole)
{
	const auto older = client->open_stream(false);
	const auto newer = client->open_stream(false);
	client->set_priority(*older, 5);
	client->set_priority(*newer, 0);
	const std::string frames(3000, 'x');
	for (const auto id : {*older, *newer}) {
		write_text(*client, id, "t");
		write_text(*client, id, "header");
		write_text(*client, id, frames);
	}
	const auto first = client->next_datagram(now);
	ASSERT_FALSE(first.empty());
	ASSERT_TRUE(server->receive(first.data(), first.size(), now));
	server->take_accepted();
	ASSERT_TRUE(server->stream(*older));
	const std::string opening = read_all(*server, *older);
	// The two small writes supply 7 bytes, "t" and "header"; the rest of the opening comes from
	// the frames. The exact size shows that the limit spans writes and does not start over with
	// each one.
	EXPECT_EQ(opening.size(), quic_opening_bytes);
	EXPECT_EQ(opening.substr(0, 7), "theader");
	EXPECT_GT(server->stream(*newer)->received.size(), 1000u);
}

// Group streams of one track, the newer one more important: the peer meets them in the order
// they were opened, so the older group never looks stale.
TEST_F(QuicStreamsTest, StreamsStartInTheOrderTheyWereOpened)
{
	const auto older = client->open_stream(false);
	const auto newer = client->open_stream(false);
	client->set_priority(*older, 1);
	client->set_priority(*newer, 0);
	write_text(*client, *older, "older group");
	write_text(*client, *newer, "newer group");
	client->finish(*older);
	client->finish(*newer);
	pump();
	// Priority would put the newer stream first, but the order of acceptance follows the order of
	// opening.
	EXPECT_EQ(server->take_accepted(), (std::vector<int64_t>{*older, *newer}));
	EXPECT_EQ(read_all(*server, *older), "older group");
	EXPECT_EQ(read_all(*server, *newer), "newer group");
}

TEST_F(QuicStreamsTest, EqualPrioritiesTakeTurns)
{
	const auto a = client->open_stream(false);
	const auto b = client->open_stream(false);
	const std::string block(6000, 'x');
	write_text(*client, *a, block);
	write_text(*client, *b, block);
	// No priority is set, so both streams keep the same default. Each holds far more than two
	// datagrams can carry, so neither can run dry and make way for the other.
	for (int i = 0; i < 2; ++i) {
		const auto datagram = client->next_datagram(now);
		ASSERT_TRUE(server->receive(datagram.data(), datagram.size(), now));
	}
	ASSERT_TRUE(server->stream(*a) && server->stream(*b));
	EXPECT_FALSE(server->stream(*a)->received.empty());
	EXPECT_FALSE(server->stream(*b)->received.empty());
}

// What the client owes for the server's datagrams: an acknowledgement, which may wait to share a
// datagram with more, and credit, which goes at once when the server may be waiting on it.
class QuicAnswerTest : public QuicStreamsTest {
      protected:
	// One datagram of stream bytes from the server, heard by the client.
	void deliver_one(int64_t id)
	{
		write_text(*server, id, std::string(100, 'd'));
		// The 100 bytes fit in one datagram, so a single call delivers them all. Nothing the
		// client owes is sent back here, which lets tests build up unanswered datagrams.
		const auto datagram = server->next_datagram(now);
		ASSERT_FALSE(datagram.empty());
		ASSERT_TRUE(client->receive(datagram.data(), datagram.size(), now));
	}

	static constexpr ngtcp2_duration answer_delay =
		static_cast<ngtcp2_duration>(std::chrono::nanoseconds(quic_answer_delay).count());
};

TEST_F(QuicAnswerTest, AcknowledgementsWaitForTheDelayOrTheBatch)
{
	// A datagram of the client's own, which the server's first datagram acknowledges, leaves the
	// client owing nothing and waiting for nothing.
	const auto ours = client->open_stream(false);
	ASSERT_TRUE(ours);
	write_text(*client, *ours, "x");
	client->finish(*ours);
	// Handed over by hand, not through pump(), so that the server's acknowledgement stays pending
	// until deliver_one() carries it.
	const auto sent = client->next_datagram(now);
	ASSERT_TRUE(server->receive(sent.data(), sent.size(), now));
	now += NGTCP2_MILLISECONDS;

	const auto id = server->open_stream(false);
	ASSERT_TRUE(id);
	const ngtcp2_tstamp first_heard = now;
	deliver_one(*id);
	EXPECT_TRUE(client->answer_may_wait());
	// The delay runs from the first unanswered datagram. The upper bound leaves under 1 ms of
	// slack.
	EXPECT_GE(client->expiry(), first_heard + answer_delay);
	EXPECT_LT(client->expiry(), first_heard + answer_delay + NGTCP2_MILLISECONDS);

	// Starts at 1 because one datagram has already been delivered, so the loop ends with exactly
	// quic_answer_batch heard.
	for (size_t heard = 1; heard < quic_answer_batch; ++heard) {
		now += 100 * NGTCP2_MICROSECONDS;
		deliver_one(*id);
	}
	// The batch is full: the acknowledgement is due now.
	EXPECT_FALSE(client->answer_may_wait());
	EXPECT_LE(client->expiry(), now);
	EXPECT_FALSE(client->next_datagram(now).empty());
	// Once it went, nothing is owed and nothing waits.
	EXPECT_TRUE(client->answer_may_wait());
	// answer_may_wait() is also true when nothing is owed, so the expiry is checked too: only
	// timers later than the answer delay may remain.
	EXPECT_GT(client->expiry(), now + answer_delay);
}

TEST_F(QuicAnswerTest, OwnBytesOrACloseGoAtOnce)
{
	const auto from_server = server->open_stream(false);
	ASSERT_TRUE(from_server);
	deliver_one(*from_server);
	const auto ours = client->open_stream(false);
	ASSERT_TRUE(ours);
	write_text(*client, *ours, "reply");
	// The acknowledgement alone could wait, but the client's own stream bytes may not, and both
	// can share the datagram.
	EXPECT_FALSE(client->answer_may_wait());
	EXPECT_FALSE(client->next_datagram(now).empty());

	deliver_one(*from_server);
	EXPECT_TRUE(client->answer_may_wait());
	client->close(0, "");
	EXPECT_FALSE(client->answer_may_wait());
}

TEST_F(QuicAnswerTest, CreditThePeerMayWaitOnGoesAtOnce)
{
	const auto id = server->open_stream(false);
	ASSERT_TRUE(id);
	// Just over half the stream window, so that reading it all frees enough credit to be worth
	// announcing at once.
	const std::string block(quic_stream_window / 2 + 1000, 'c');
	size_t written = 0;
	while (written < block.size()) {
		written += server->write(*id, reinterpret_cast<const uint8_t *>(block.data()) + written,
					 block.size() - written);
		pump();
	}
	EXPECT_TRUE(client->answer_may_wait());
	// Reading is what releases the credit. Before it the bytes are only buffered and the answer
	// may wait; after it the client owes an update the server could be blocked on.
	EXPECT_EQ(read_all(*client, *id).size(), block.size());
	EXPECT_FALSE(client->answer_may_wait());
}

} // namespace
