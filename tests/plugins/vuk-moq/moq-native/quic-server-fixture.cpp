// A QUIC server for tests on the endpoint's server role, the client attempts that trust it, and a
// loopback relay between the two.
#include "quic-server.hpp"

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/race.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace {

// Guards latest_hello, which the handshake hook writes while a test may be reading it. There is
// one buffer for the whole process, so with two servers the latest hello wins, whichever server it
// reached.
std::mutex hello_lock;
std::vector<uint8_t> latest_hello;

// GnuTLS calls this around ClientHello messages. The bytes start at the legacy version, without
// the handshake header, which is the layout the parsers below count from. Returning 0 lets the
// handshake go on; a negative value would abort it.
int record_client_hello(gnutls_session_t, unsigned int, unsigned int, unsigned int incoming, const gnutls_datum_t *msg)
{
	if (incoming) {
		std::lock_guard guard(hello_lock);
		latest_hello.assign(msg->data, msg->data + msg->size);
	}
	return 0;
}

// Port 0 lets the system choose a free port, which port_of then reads back.
int loopback_socket(uint16_t port = 0)
{
	const int fd = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(port);
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
		throw std::runtime_error("relay socket");
	return fd;
}

uint16_t port_of(int fd)
{
	sockaddr_in address{};
	socklen_t size = sizeof address;
	getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
	return ntohs(address.sin_port);
}

} // namespace

const TestAuthority &quic_test_authority()
{
	// Made on the first call and shared by every server in the process, so the certificate data
	// that the constructor points into stays alive.
	static const TestAuthority authority = make_test_authority();
	return authority;
}

QuicTestServer::QuicTestServer(moq_lite::Runtime &runtime, const std::string &bind, std::vector<std::string> alpns)
{
	const TestAuthority &authority = quic_test_authority();
	// With the process id this keeps root file names apart, both between servers in one test and
	// between test processes running at once: serials run 0, 1, 2 and so on.
	static std::atomic<int> serial{0};
	root_file_ = (std::filesystem::temp_directory_path() /
		      ("moq-native-quic-server-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".pem"))
			     .string();
	// The temporary stream closes at the end of this statement, so the file is complete before
	// attempt() hands its path to TlsConfig.
	std::ofstream(root_file_) << authority.ca.certificate_pem;
	gnutls_certificate_allocate_credentials(&credentials_);
	gnutls_datum_t chain{
		reinterpret_cast<unsigned char *>(const_cast<char *>(authority.leaf.certificate_pem.data())),
		static_cast<unsigned>(authority.leaf.certificate_pem.size())};
	gnutls_datum_t key{reinterpret_cast<unsigned char *>(const_cast<char *>(authority.leaf.key_pem.data())),
			   static_cast<unsigned>(authority.leaf.key_pem.size())};
	if (gnutls_certificate_set_x509_key_mem(credentials_, &chain, &key, GNUTLS_X509_FMT_PEM) != 0)
		throw std::runtime_error("server credentials");
	// The hook is set on each session and runs before GnuTLS processes the hello, so the hello is
	// recorded even when the handshake is then refused.
	moq_native::QuicServerIdentity identity{credentials_, std::move(alpns), [](gnutls_session_t session) {
							gnutls_handshake_set_hook_function(
								session, GNUTLS_HANDSHAKE_CLIENT_HELLO, GNUTLS_HOOK_PRE,
								&record_client_hello);
						}};
	auto endpoint = moq_native::QuicEndpoint::server(
		runtime, asio::ip::udp::endpoint(asio::ip::make_address(bind), 0), std::move(identity));
	if (!endpoint)
		throw std::runtime_error(endpoint.error().text());
	endpoint_ = std::move(endpoint).value();
}

QuicTestServer::~QuicTestServer()
{
	// The endpoint goes first because its identity holds the raw credentials pointer; freeing the
	// credentials earlier would leave it dangling.
	endpoint_.reset();
	gnutls_certificate_free_credentials(credentials_);
	std::filesystem::remove(root_file_);
}

// Call this while the server is alive: the config is built from the root file, which the
// destructor removes.
std::unique_ptr<moq_native::TlsAttempt> QuicTestServer::attempt(std::optional<std::vector<uint8_t>> pin,
								const std::string &host) const
{
	auto config = moq_native::TlsConfig::build({root_file_}, std::nullopt);
	if (!config)
		throw std::runtime_error(config.error().text());
	return std::make_unique<moq_native::TlsAttempt>(config.value(), host, std::move(pin), false);
}

std::vector<uint8_t> QuicTestServer::client_hello() const
{
	std::lock_guard guard(hello_lock);
	return latest_hello;
}

// Ends when the condition holds or the deadline passes, and does not tell which, so callers check
// the state themselves. The condition is tried before the first pause, so one that already holds
// returns at once.
moq_lite::Task<void> until(std::function<bool()> condition)
{
	const auto end = std::chrono::steady_clock::now() + vuk_test::wait_deadline;
	while (!condition() && std::chrono::steady_clock::now() < end) {
		auto pausing = moq_lite::sleep_for(std::chrono::milliseconds(1));
		co_await std::move(pausing);
	}
}

moq_lite::Task<QuicPair> connect_pair(moq_native::QuicEndpoint &client, QuicTestServer &server, std::string alpn,
				      std::optional<asio::ip::udp::endpoint> via,
				      std::optional<std::vector<uint8_t>> pin)
{
	QuicPair pair;
	// Index 0 is the connect and index 1 the deadline. A relay address in via changes only where
	// the datagrams go; the TLS attempt still comes from the server itself.
	auto connecting =
		moq_lite::race(moq_lite::Order::Fixed,
			       client.connect(via.value_or(server.address()), server.attempt(std::move(pin)), alpn),
			       moq_lite::sleep_for(vuk_test::wait_deadline));
	auto connected = co_await std::move(connecting);
	if (connected.index() != 0) {
		pair.error = "connect took too long";
		co_return pair;
	}
	auto &result = connected.get<0>();
	if (!result) {
		pair.error = result.error().text();
		co_return pair;
	}
	pair.client = result.value();
	auto accepting = moq_lite::race(moq_lite::Order::Fixed, server.endpoint().accept(),
					moq_lite::sleep_for(vuk_test::wait_deadline));
	auto accepted = co_await std::move(accepting);
	// The client session stays set when the accept times out, which is why tests check both
	// pointers before using the pair.
	if (accepted.index() != 0)
		pair.error = "no connection accepted";
	else
		pair.server = std::move(accepted.get<0>());
	co_return pair;
}

// Takes the bytes by value so that the coroutine owns them while it is suspended. Empty text means
// success.
moq_lite::Task<std::string> write_all(moq_native::QuicSendStream &stream, std::string bytes, bool finish)
{
	size_t written = 0;
	while (written < bytes.size()) {
		auto writable = stream.write(
			std::span(reinterpret_cast<const uint8_t *>(bytes.data()) + written, bytes.size() - written));
		auto taken = co_await std::move(writable);
		if (!taken)
			co_return taken.error()->text();
		// A write may take only part of the span. If 65,536 of 200,000 bytes are taken, the next
		// span starts there and covers the remaining 134,464.
		written += taken.value();
	}
	if (finish)
		if (auto finished = stream.finish(); !finished)
			co_return finished.error()->text();
	co_return "";
}

moq_lite::Task<ReadOutcome> read_all(moq_native::QuicRecvStream &stream)
{
	ReadOutcome outcome;
	for (;;) {
		auto readable = stream.read(65536);
		auto chunk = co_await std::move(readable);
		if (!chunk) {
			outcome.error = chunk.error()->text();
			co_return outcome;
		}
		// An empty chunk marks the end of the stream. On an error, the bytes read so far stay in
		// the outcome beside its text.
		if (chunk.value().empty())
			co_return outcome;
		outcome.bytes += chunk.value().text();
	}
}

moq_lite::Task<std::string> wait_closed(moq_native::QuicSendStream &stream)
{
	auto closing = stream.closed();
	auto closed = co_await std::move(closing);
	co_return closed ? "" : closed.error()->text();
}

// The first bytes are written before the accept because they are what shows the stream to the
// acceptor, so they must not be empty. They are left unread on the accepted side.
moq_lite::Task<BiPair> bi_pair(moq_native::QuicSession &opener, moq_native::QuicSession &acceptor, std::string first)
{
	BiPair pair;
	auto opening = opener.open_bi();
	auto opened = co_await std::move(opening);
	if (!opened) {
		pair.error = opened.error()->text();
		co_return pair;
	}
	pair.ours = std::move(opened).value();
	auto writing = write_all(*pair.ours.send, std::move(first), false);
	pair.error = co_await std::move(writing);
	if (!pair.error.empty())
		co_return pair;
	auto accepting = acceptor.accept_bi();
	auto accepted = co_await std::move(accepting);
	if (!accepted)
		pair.error = accepted.error()->text();
	else
		pair.theirs = std::move(accepted).value();
	co_return pair;
}

moq_lite::Task<UniPair> uni_pair(moq_native::QuicSession &opener, moq_native::QuicSession &acceptor, std::string first)
{
	UniPair pair;
	auto opening = opener.open_uni();
	auto opened = co_await std::move(opening);
	if (!opened) {
		pair.error = opened.error()->text();
		co_return pair;
	}
	pair.send = std::move(opened).value();
	auto writing = write_all(*pair.send, std::move(first), false);
	pair.error = co_await std::move(writing);
	if (!pair.error.empty())
		co_return pair;
	auto accepting = acceptor.accept_uni();
	auto accepted = co_await std::move(accepting);
	if (!accepted)
		pair.error = accepted.error()->text();
	else
		pair.recv = std::move(accepted).value();
	co_return pair;
}

// The stream is finished before reading, since read_all returns only at the end or on an error. An
// error is appended to whatever arrived, so a broken transfer fails the caller's comparison and
// shows why.
moq_lite::Task<std::string> carry_uni(moq_native::QuicSession &from, moq_native::QuicSession &to, std::string bytes)
{
	auto opening = uni_pair(from, to, std::move(bytes));
	auto pair = co_await std::move(opening);
	if (!pair.error.empty())
		co_return pair.error;
	if (auto finished = pair.send->finish(); !finished)
		co_return finished.error()->text();
	auto reading = read_all(*pair.recv);
	auto read = co_await std::move(reading);
	co_return read.bytes + read.error;
}

void expect_our_transport_params(const ngtcp2_transport_params &seen, const std::string &side)
{
	struct Case {
		const char *name;
		uint64_t value;
		uint64_t expected;
	};
	// ngtcp2 keeps the idle timeout in nanoseconds, so the first expectation is 10 s. The one for
	// initial_max_data is the largest value a QUIC variable-length integer can hold.
	const Case cases[] = {
		{"max_idle_timeout", seen.max_idle_timeout, 10 * NGTCP2_SECONDS},
		{"initial_max_streams_bidi", seen.initial_max_streams_bidi, 100},
		{"initial_max_streams_uni", seen.initial_max_streams_uni, 100},
		{"initial_max_stream_data_bidi_local", seen.initial_max_stream_data_bidi_local, 1'250'000},
		{"initial_max_stream_data_bidi_remote", seen.initial_max_stream_data_bidi_remote, 1'250'000},
		{"initial_max_stream_data_uni", seen.initial_max_stream_data_uni, 1'250'000},
		{"initial_max_data", seen.initial_max_data, (uint64_t(1) << 62) - 1},
		{"max_datagram_frame_size", seen.max_datagram_frame_size, 65535},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.value, c.expected) << side << ": " << c.name;
}

std::unique_ptr<moq_native::QuicEndpoint> dual_stack_client(moq_lite::Runtime &runtime)
{
	auto endpoint =
		moq_native::QuicEndpoint::client(runtime, asio::ip::udp::endpoint(asio::ip::make_address("::"), 0));
	if (!endpoint)
		throw std::runtime_error(endpoint.error().text());
	return std::move(endpoint).value();
}

// With an empty session id, hello[34] is 0 and the suite length sits at 35. Bytes 00 06 13 02 13
// 01 13 03 from there give 0x1302, 0x1301, 0x1303 in the order offered. A hello cut off before the
// list gives an empty result.
std::vector<uint16_t> offered_suites(const std::vector<uint8_t> &hello)
{
	size_t at = 2 + 32; // legacy version, random
	if (hello.size() < at + 1)
		return {};
	at += 1 + hello[at]; // session id
	if (hello.size() < at + 2)
		return {};
	const size_t length = size_t(hello[at]) << 8 | hello[at + 1];
	at += 2;
	std::vector<uint16_t> suites;
	// Stops at the shorter of the stated length and the real data, and skips an odd last byte.
	for (size_t i = 0; i + 1 < length && at + i + 1 < hello.size(); i += 2)
		suites.push_back(static_cast<uint16_t>(hello[at + i] << 8 | hello[at + i + 1]));
	return suites;
}

// Returns the body of the first extension of this type, without its type and length. Empty can
// mean absent, present with no body, or cut short.
std::vector<uint8_t> hello_extension(const std::vector<uint8_t> &hello, uint16_t type)
{
	size_t at = 2 + 32;
	if (hello.size() < at + 1)
		return {};
	at += 1 + hello[at];
	if (hello.size() < at + 2)
		return {};
	at += 2 + (size_t(hello[at]) << 8 | hello[at + 1]); // suites
	if (hello.size() < at + 1)
		return {};
	at += 1 + hello[at]; // compression methods
	at += 2;             // extensions length
	// Each step needs a whole four-byte header. 00 10 00 05 is type 16 with five bytes of body;
	// any other type is skipped by its length. The walk is bounded by the data, not by the
	// extensions length passed over above.
	while (at + 4 <= hello.size()) {
		const uint16_t found = static_cast<uint16_t>(hello[at] << 8 | hello[at + 1]);
		const size_t length = size_t(hello[at + 2]) << 8 | hello[at + 3];
		at += 4;
		if (at + length > hello.size())
			return {};
		if (found == type)
			return {hello.begin() + static_cast<std::ptrdiff_t>(at),
				hello.begin() + static_cast<std::ptrdiff_t>(at + length)};
		at += length;
	}
	return {};
}

UdpRelay::UdpRelay(const asio::ip::udp::endpoint &server)
{
	client_side_ = loopback_socket();
	server_side_ = loopback_socket();
	// Only the port is taken from the server's address; the target is always 127.0.0.1. Connecting
	// the socket lets run() use plain send and recv, and the kernel passes on only datagrams from
	// that server.
	sockaddr_in target{};
	target.sin_family = AF_INET;
	target.sin_port = htons(server.port());
	target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (connect(server_side_, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0 || pipe(wake_) != 0)
		throw std::runtime_error("relay set-up");
	address_ = asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), port_of(client_side_));
	// Started last, because run() uses both sockets and the pipe straight away.
	thread_ = std::thread([this] { run(); });
}

UdpRelay::~UdpRelay()
{
	// The byte wakes a poll that has no timeout. The join comes before the closes so that the
	// thread never uses a closed descriptor.
	const char stop = 0;
	(void)!write(wake_[1], &stop, 1);
	thread_.join();
	for (int fd : {client_side_, server_side_, wake_[0], wake_[1]})
		close(fd);
}

void UdpRelay::run()
{
	sockaddr_storage client{};
	// Zero until the client's first datagram; before that there is nowhere to send what the server
	// says, and it is dropped uncounted.
	socklen_t client_size = 0;
	uint8_t buffer[65536];
	for (;;) {
		pollfd fds[3] = {{client_side_, POLLIN, 0}, {server_side_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
		if (poll(fds, 3, -1) < 0)
			continue;
		if (fds[2].revents)
			return;
		if (fds[0].revents & POLLIN) {
			sockaddr_storage from{};
			socklen_t from_size = sizeof from;
			const ssize_t n = recvfrom(client_side_, buffer, sizeof buffer, 0,
						   reinterpret_cast<sockaddr *>(&from), &from_size);
			if (n > 0) {
				// Replies go to whoever sent last, so a relay serves one client address at a time.
				client = from;
				client_size = from_size;
				largest = std::max(largest.load(), size_t(n));
				// Counted before the cut is looked at, so tests can watch retransmissions that
				// never reach the server.
				++to_server;
				if (!cut_to_server)
					send(server_side_, buffer, size_t(n), 0);
			}
		}
		if (fds[1].revents & POLLIN) {
			const ssize_t n = recv(server_side_, buffer, sizeof buffer, 0);
			if (n > 0 && client_size > 0) {
				largest = std::max(largest.load(), size_t(n));
				++to_client;
				if (!cut_to_client) {
					sendto(client_side_, buffer, size_t(n), 0,
					       reinterpret_cast<sockaddr *>(&client), client_size);
					// Stamped only for datagrams passed on, so time spent cut off does not move
					// it.
					last_to_client_ = std::chrono::steady_clock::now().time_since_epoch().count();
				}
			}
		}
	}
}
