// The test relay's listeners and what they serve. Every listener and connection runs as a task on
// the relay's own runtime; the accept loops own their sockets, so cancelling them closes the port.
#include "relay/test-relay.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-native/quic/endpoint.hpp"
#include "moq-native/quic/session.hpp"
#include "moq-native/quic/udp-endpoint.hpp"
#include "moq-native/testing/websocket-server.hpp"
#include "moq-native/websocket/tls-stream.hpp"
#include "relay/relay-identity.hpp"
#include "relay/relay-offers.hpp"
#include "relay/relay-udp-gate.hpp"

#include <asio/ip/v6_only.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace moq_test_relay {

namespace {
// Runs a loopback relay that takes QUIC, WebTransport, WebSocket and TLS WebSocket clients on one
// port number and records what it saw for later queries. Starting binds the sockets, retrying when
// the port is free to choose, then spawns accept loops that give each connection a task of its
// own. Such a task works out the transport, notes the request and hands a finished session to the
// MoQ part. The tasks and the public object share one state block under a mutex; its stopped flag
// goes up once, after which new connections and sessions are turned away.
constexpr std::string_view relay_target = "moq_test_relay";
constexpr std::string_view fingerprint_path = "/certificate.sha256";
} // namespace

std::string_view transport_name(Transport transport)
{
	switch (transport) {
	case Transport::WebTransport:
		return "webtransport";
	case Transport::Quic:
		return "quic";
	case Transport::WebSocket:
		return "websocket";
	case Transport::WebSocketTls:
		return "websocket-tls";
	}
	return "unknown";
}

// State that the tasks keep alive through shared pointers. The options, identity, session handler
// and port are set before any listener is spawned and are read without the lock; the members from
// `stopped` down are read and changed under it.
struct TestRelay::Shared {
	TestRelayOptions options;
	std::unique_ptr<RelayIdentity> identity;
	std::unique_ptr<MoqRelay> moq;
	uint16_t port = 0;

	mutable std::mutex lock;
	mutable std::condition_variable stopped_changed;
	bool stopped = false;
	std::vector<moq_lite::ChildTask<void>> listeners;
	std::vector<moq_lite::ChildTask<void>> connections;
	std::vector<QuicAcceptRecord> quic_accepts;
	std::vector<moq_native::WebTransportRequest> webtransport_requests;
	std::vector<TcpAcceptRecord> tcp_accepts;
	std::vector<HttpRequestRecord> http_requests;
	std::vector<Transport> sessions;

	// Runs the task as one of the connections that stopping cancels.
	void serve(moq_lite::Task<void> task)
	{
		std::lock_guard guard(lock);
		if (stopped)
			return;
		// Handles of finished connections are dropped whenever a new one arrives, so the list
		// follows the live connections rather than all that ever came.
		std::erase_if(connections, [](const moq_lite::ChildTask<void> &child) { return child.finished(); });
		connections.push_back(moq_lite::spawn_child(std::move(task)));
	}

	void hand_over(Transport transport, std::shared_ptr<moq_lite::Session> session)
	{
		{
			// The lock covers the check and the record only; it is released before the session is
			// passed on, so the handler does not run under it.
			std::lock_guard guard(lock);
			if (stopped)
				return;
			sessions.push_back(transport);
		}
		moq->accept(std::move(session));
	}

	// On the relay's runtime.
	void shutdown()
	{
		std::vector<moq_lite::ChildTask<void>> tasks;
		{
			std::lock_guard guard(lock);
			if (stopped)
				return;
			// Set under the same lock that `serve` and `hand_over` take, so a connection either
			// got into the list before this point and is cancelled below, or finds the flag and is
			// dropped.
			stopped = true;
			tasks = std::move(listeners);
			for (auto &task : connections)
				tasks.push_back(std::move(task));
			connections.clear();
		}
		// Done on the moved-out list after the lock is gone, because connection tasks take this
		// non-recursive mutex themselves. When `end_of_life` is the caller, its own handle is in
		// this list too.
		for (auto &task : tasks)
			task.cancel();
		moq->close_sessions(0, "relay stopped");
		stopped_changed.notify_all();
	}
};

namespace {

using moq_lite::Task;
using Shared = TestRelay::Shared;

std::string reason_phrase(int status)
{
	switch (status) {
	case 200:
		return "OK";
	case 400:
		return "Bad Request";
	case 404:
		return "Not Found";
	case 500:
		return "Internal Server Error";
	case 503:
		return "Service Unavailable";
	// A configured status without a phrase here still yields a well-formed line: 418 gives
	// "HTTP/1.1 418 Status".
	default:
		return "Status";
	}
}

// Extra header lines, each ending in CRLF, go after the standard ones.
Task<void> reply(moq_native::ByteStream &stream, int status, std::string body, std::string_view extra_headers = {})
{
	// The whole response is built in a local that lives in the coroutine frame, so the span given
	// to the write stays valid across the await. The blank line after the extra headers ends the
	// head, and Content-Length counts the body alone.
	const std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) +
				 "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
				 "\r\nConnection: close\r\n" + std::string(extra_headers) + "\r\n" + body;
	auto writing = stream.write_all(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
	// A failed write is ignored: the client may have gone, and the stream is closed either way.
	auto written = co_await std::move(writing);
	(void)written;
	stream.close();
}

Task<void> serve_tcp(std::shared_ptr<Shared> shared, asio::ip::tcp::socket socket)
{
	asio::error_code ignored;
	// Read before the socket is moved into the stream, since it is the key to this connection's
	// accept record.
	const auto remote = socket.remote_endpoint(ignored);
	uint8_t first = 0;
	// This read consumes the byte, so it is handed to the byte stream below as a prefix; without
	// that, the TLS handshake or the request line would lack its first byte. A client that closes
	// without sending ends the task here, and its record keeps `tls` false.
	auto peeking = socket.async_read_some(asio::buffer(&first, 1), moq_lite::use_task);
	auto [error, count] = co_await std::move(peeking);
	if (error || count == 0)
		co_return;
	// A TLS record of type handshake opens "wss"; anything else is plain HTTP.
	const bool tls = first == 0x16;
	{
		std::lock_guard guard(shared->lock);
		// The accept loop stored the record before this task was spawned, with `tls` false; only
		// now is the kind of connection known.
		for (auto &record : shared->tcp_accepts)
			if (record.remote == remote)
				record.tls = tls;
	}
	std::unique_ptr<moq_native::ByteStream> stream = moq_native::tcp_byte_stream(std::move(socket), {first});
	if (tls) {
		auto securing = moq_native::tls_server_stream(std::move(stream), shared->identity->credentials());
		auto secured = co_await std::move(securing);
		if (!secured) {
			moq_lite::log::warn(relay_target, "TLS handshake failed",
					    moq_lite::log::field("err", secured.error()));
			co_return;
		}
		// From here on the plain and the TLS case share one path, as the decrypted stream takes
		// the place of the raw one.
		stream = std::move(secured).value();
	}
	auto reading = moq_native::read_http_request(*stream);
	auto request = co_await std::move(reading);
	if (!request) {
		moq_lite::log::warn(relay_target, "bad HTTP request", moq_lite::log::field("err", request.error()));
		co_return;
	}
	{
		// Recorded before any routing, so requests answered with 404 and failed upgrades show up
		// too. The target keeps its query string.
		HttpRequestRecord record{tls, request->method, request->target, {}};
		for (const auto &[name, value] : request->head.headers)
			record.headers.push_back({name, value});
		std::lock_guard guard(shared->lock);
		shared->http_requests.push_back(std::move(record));
	}

	// Drops the query: "/certificate.sha256?x=1" becomes "/certificate.sha256". Without a '?',
	// find returns npos and substr keeps the whole target.
	const std::string path = request->target.substr(0, request->target.find('?'));
	if (request->method == "GET" && path == fingerprint_path) {
		const auto &options = shared->options;
		// The options can replace both the body and the status, which lets a test serve a wrong
		// fingerprint or an error.
		const std::string body = options.fingerprint_body.value_or(shared->identity->fingerprint());
		// A page served from another origin reads the fingerprint to pin the certificate.
		auto replying = reply(*stream, options.fingerprint_status, body, "Access-Control-Allow-Origin: *\r\n");
		co_await std::move(replying);
		co_return;
	}
	if (!moq_native::is_websocket_upgrade(request.value())) {
		auto replying = reply(*stream, 404, "not found\n");
		co_await std::move(replying);
		co_return;
	}
	// The request head has already been read off the stream, so the parsed request has to go along
	// with it.
	auto accepting = moq_native::websocket_accept(std::move(stream), std::move(request).value());
	auto accepted = co_await std::move(accepting);
	if (!accepted) {
		moq_lite::log::warn(relay_target, "WebSocket upgrade failed",
				    moq_lite::log::field("err", accepted.error()));
		co_return;
	}
	shared->hand_over(tls ? Transport::WebSocketTls : Transport::WebSocket, std::move(accepted).value());
}

Task<void> serve_quic(std::shared_ptr<Shared> shared, std::shared_ptr<moq_native::QuicSession> connection)
{
	// Copied out first, because the connection pointer is moved away in the plain QUIC branch.
	const std::string alpn = connection->alpn();
	{
		std::lock_guard guard(shared->lock);
		shared->quic_accepts.push_back(
			{alpn, connection->peer_transport_params(), connection->remote_address()});
	}
	const auto &options = shared->options;
	// The endpoints offer "h3", "moql" and "moq-00"; the latter two carry MoQ straight over QUIC
	// and skip the HTTP/3 exchange.
	if (alpn != "h3") {
		shared->hand_over(Transport::Quic, moq_native::quic_transport_session(std::move(connection)));
		co_return;
	}
	moq_native::WebTransportServerOptions server;
	server.settings_delay = options.settings_delay;
	// Captures the status by value, so the callback does not depend on the lifetime of the
	// options. Every request gets the same answer, whatever its path.
	server.answer = [status = options.connect_status](const moq_native::WebTransportRequest &) { return status; };
	auto accepting = moq_native::webtransport_accept(connection, std::move(server));
	auto accepted = co_await std::move(accepting);
	if (!accepted) {
		moq_lite::log::warn(relay_target, "WebTransport set-up failed",
				    moq_lite::log::field("err", accepted.error().text()));
		co_return;
	}
	{
		std::lock_guard guard(shared->lock);
		// Stored before the session check, so refused requests are recorded as well.
		shared->webtransport_requests.push_back(accepted->request);
	}
	if (!accepted->session) {
		// Refused: the client reads the answer and closes.
		auto closing = connection->closed();
		auto closed = co_await std::move(closing);
		(void)closed;
		co_return;
	}
	shared->hand_over(Transport::WebTransport, std::move(accepted->session));
}

// Each accepted connection gets its own task through `serve`, so a slow handshake does not hold up
// the next accept.
Task<void> quic_loop(std::shared_ptr<Shared> shared, std::unique_ptr<moq_native::QuicEndpoint> endpoint)
{
	for (;;) {
		auto accepting = endpoint->accept();
		auto connection = co_await std::move(accepting);
		shared->serve(serve_quic(shared, std::move(connection)));
	}
}

Task<void> tcp_loop(std::shared_ptr<Shared> shared, std::unique_ptr<asio::ip::tcp::acceptor> acceptor)
{
	for (;;) {
		auto accepting = acceptor->async_accept(moq_lite::use_task);
		auto [error, socket] = co_await std::move(accepting);
		if (error) {
			// Out of descriptors, say: let the system recover rather than spin.
			auto sleeping = moq_lite::sleep_for(std::chrono::milliseconds(10));
			co_await std::move(sleeping);
			continue;
		}
		asio::error_code ignored;
		{
			std::lock_guard guard(shared->lock);
			// Must come before `serve`, as `serve_tcp` looks this record up to mark it as TLS.
			shared->tcp_accepts.push_back({socket.remote_endpoint(ignored), false});
		}
		shared->serve(serve_tcp(shared, std::move(socket)));
	}
}

Task<void> end_of_life(std::shared_ptr<Shared> shared, std::chrono::milliseconds lifetime)
{
	auto sleeping = moq_lite::sleep_for(lifetime);
	co_await std::move(sleeping);
	shared->shutdown();
}

// The pause follows even if the relay had already stopped, so a caller that blocks on this waits
// at least 50 ms.
Task<void> stop_now(std::shared_ptr<Shared> shared)
{
	shared->shutdown();
	// Lets the closes reach the peers before the runtime goes.
	auto sleeping = moq_lite::sleep_for(std::chrono::milliseconds(50));
	co_await std::move(sleeping);
}

// A gate that is bound but not yet running: the socket clients send to, and the address the QUIC
// endpoint behind it really got.
struct Gate {
	asio::ip::udp::socket outside;
	asio::ip::udp::endpoint inside;
};

// Sockets bound in one attempt, with no task on them yet. Dropping this on failure closes them
// all, so the next attempt starts clean.
struct Listeners {
	uint16_t port = 0;
	std::vector<std::unique_ptr<moq_native::QuicEndpoint>> quic;
	std::vector<Gate> gates;
	std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> tcp;
};

moq_lite::Result<std::unique_ptr<asio::ip::tcp::acceptor>, std::string> listen_tcp(asio::io_context &io,
										   asio::ip::tcp::endpoint at)
{
	auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(io);
	asio::error_code error;
	acceptor->open(at.protocol(), error);
	// Each step runs only if the ones before it succeeded, so `error` keeps the first failure for
	// the message. Both options have to be set before bind to take effect on it; IPv6-only keeps
	// the "::1" acceptor apart from the IPv4 one on the same port.
	if (!error)
		acceptor->set_option(asio::socket_base::reuse_address(true), error);
	if (!error && at.address().is_v6())
		acceptor->set_option(asio::ip::v6_only(true), error);
	if (!error)
		acceptor->bind(at, error);
	if (!error)
		acceptor->listen(asio::socket_base::max_listen_connections, error);
	if (error)
		return moq_lite::failure("cannot listen on TCP [" + at.address().to_string() +
					 "]:" + std::to_string(at.port()) + ": " + error.message());
	return acceptor;
}

// Every listener on one port number; the first one bound picks it when none is given.
Task<moq_lite::Result<Listeners, std::string>> bind_listeners(Shared &shared, moq_lite::Runtime &runtime, uint16_t port)
{
	const asio::ip::address loopbacks[] = {asio::ip::make_address("127.0.0.1"), asio::ip::make_address("::1")};
	Listeners listeners;
	// With a QUIC delay the endpoints listen on ports of their own behind gates on the shared one.
	const bool gated = shared.options.quic_delay.count() > 0;
	if (shared.options.udp) {
		for (const auto &address : loopbacks) {
			std::optional<asio::ip::udp::socket> outside;
			if (gated) {
				auto bound = moq_native::bind_udp_socket(runtime.io(),
									 asio::ip::udp::endpoint(address, port));
				if (!bound)
					co_return moq_lite::failure("cannot listen on UDP [" + address.to_string() +
								    "]:" + std::to_string(port) + ": " +
								    bound.error().text());
				// The outer socket sets the shared port here, since the endpoint behind it binds
				// to port 0 and its own number must not spread to the other listeners.
				port = bound.value().local_endpoint().port();
				outside.emplace(std::move(bound).value());
			}
			moq_native::QuicServerIdentity identity{shared.identity->credentials(),
								{"h3", "moql", "moq-00"}};
			const asio::ip::udp::endpoint at(address, gated ? 0 : port);
			auto endpoint = moq_native::QuicEndpoint::server(runtime, at, std::move(identity));
			if (!endpoint)
				co_return moq_lite::failure("cannot listen on UDP [" + address.to_string() + "]:" +
							    std::to_string(at.port()) + ": " + endpoint.error().text());
			// The gate needs the address after binding: `at` still says port 0 in this case.
			if (gated)
				listeners.gates.push_back({std::move(*outside), endpoint.value()->local_address()});
			else
				port = endpoint.value()->local_address().port();
			listeners.quic.push_back(std::move(endpoint).value());
		}
	}
	for (const auto &address : loopbacks) {
		auto acceptor = listen_tcp(runtime.io(), asio::ip::tcp::endpoint(address, port));
		if (!acceptor)
			co_return moq_lite::failure(std::move(acceptor).error());
		port = acceptor.value()->local_endpoint().port();
		listeners.tcp.push_back(std::move(acceptor).value());
	}
	listeners.port = port;
	co_return listeners;
}

} // namespace

moq_lite::Result<std::unique_ptr<TestRelay>, std::string> TestRelay::start(TestRelayOptions options)
{
	auto shared = std::make_shared<Shared>();
	shared->options = std::move(options);
	try {
		shared->identity = std::make_unique<RelayIdentity>(shared->options.wrong_certificate);
	} catch (const std::exception &error) {
		return moq_lite::failure(std::string(error.what()));
	}
	// Has to exist before the relay object: if binding fails, the destructor runs `stop`, and
	// `shutdown` then closes sessions through this pointer.
	shared->moq = std::make_unique<MoqRelay>(shared->options.moq);

	std::unique_ptr<TestRelay> relay(new TestRelay(shared));
	relay->runtime_->start("moq-test-relay");
	moq_lite::Runtime &runtime = *relay->runtime_;

	// A free port for one protocol may be taken for another: try a few.
	const int attempts = shared->options.port == 0 ? 20 : 1;
	moq_lite::Result<Listeners, std::string> bound = moq_lite::failure(std::string("not bound"));
	for (int attempt = 0; attempt < attempts; ++attempt) {
		bound = runtime.block_on(bind_listeners(*shared, runtime, shared->options.port));
		if (bound)
			break;
	}
	if (!bound)
		return moq_lite::failure(std::move(bound).error());
	shared->port = bound->port;

	// Held until all listeners are stored. The tasks may already be running on the runtime, but
	// `serve` and `shutdown` wait for this lock, so even a very short lifetime cannot stop the
	// relay while a listener is still missing from the list.
	std::lock_guard guard(shared->lock);
	for (auto &endpoint : bound->quic)
		shared->listeners.push_back(moq_lite::spawn_child_on(runtime, quic_loop(shared, std::move(endpoint))));
	for (auto &gate : bound->gates)
		shared->listeners.push_back(moq_lite::spawn_child_on(
			runtime, udp_gate(std::move(gate.outside), gate.inside, shared->options.quic_delay)));
	for (auto &acceptor : bound->tcp)
		shared->listeners.push_back(moq_lite::spawn_child_on(runtime, tcp_loop(shared, std::move(acceptor))));
	// The optional offers count as listeners too, so stopping cancels them with the accept loops.
	const auto &chosen = shared->options;
	if (chosen.malformed_catalog)
		shared->listeners.push_back(moq_lite::spawn_child_on(
			runtime, offer_malformed_catalog(shared->moq->origin(), *chosen.malformed_catalog)));
	if (chosen.slow_groups)
		shared->listeners.push_back(moq_lite::spawn_child_on(
			runtime, offer_slow_groups(shared->moq->origin(), *chosen.slow_groups)));
	if (chosen.lifetime)
		shared->listeners.push_back(moq_lite::spawn_child_on(runtime, end_of_life(shared, *chosen.lifetime)));
	return relay;
}

TestRelay::TestRelay(std::shared_ptr<Shared> shared)
    : shared_(std::move(shared)), runtime_(std::make_unique<moq_lite::Runtime>())
{
}

// Stopping first gives peers the closes while the runtime still runs. `stop` does nothing if the
// relay has already stopped.
TestRelay::~TestRelay()
{
	stop();
	// The tasks go with the runtime, then what they shared: the sessions' credentials last.
	runtime_.reset();
}

uint16_t TestRelay::port() const
{
	return shared_->port;
}

std::string TestRelay::url(std::string_view scheme, std::string_view path, std::string_view host) const
{
	std::string text(scheme);
	text += "://";
	if (host.find(':') != std::string_view::npos)
		text += "[" + std::string(host) + "]";
	else
		text += host;
	text += ":" + std::to_string(shared_->port);
	text += path;
	return text;
}

const std::string &TestRelay::roots_file() const
{
	return shared_->identity->roots_file();
}

const std::vector<uint8_t> &TestRelay::certificate_der() const
{
	return shared_->identity->certificate_der();
}

// The identity's real fingerprint, even when the options make the HTTP answer carry another body.
const std::string &TestRelay::fingerprint() const
{
	return shared_->identity->fingerprint();
}

MoqRelay &TestRelay::moq()
{
	return *shared_->moq;
}

// Returns a copy made under the lock, as do the other record getters, so the caller can walk it
// while connection tasks go on adding entries.
std::vector<QuicAcceptRecord> TestRelay::quic_accepts() const
{
	std::lock_guard guard(shared_->lock);
	return shared_->quic_accepts;
}

std::vector<moq_native::WebTransportRequest> TestRelay::webtransport_requests() const
{
	std::lock_guard guard(shared_->lock);
	return shared_->webtransport_requests;
}

std::vector<TcpAcceptRecord> TestRelay::tcp_accepts() const
{
	std::lock_guard guard(shared_->lock);
	return shared_->tcp_accepts;
}

std::vector<HttpRequestRecord> TestRelay::http_requests() const
{
	std::lock_guard guard(shared_->lock);
	return shared_->http_requests;
}

// One entry per session handed over, in that order; connections that failed or were refused
// earlier leave none.
std::vector<Transport> TestRelay::sessions() const
{
	std::lock_guard guard(shared_->lock);
	return shared_->sessions;
}

// Blocks the calling thread while the shutdown runs on the runtime. A relay whose lifetime has run
// out is already stopped, so the call returns at once.
void TestRelay::stop()
{
	if (!runtime_ || stopped())
		return;
	runtime_->block_on(stop_now(shared_));
}

bool TestRelay::stopped() const
{
	std::lock_guard guard(shared_->lock);
	return shared_->stopped;
}

// The predicate covers a relay that stopped before the call as well as spurious wake-ups; false
// means the timeout passed first. True says that the flag is set, which `shutdown` does before it
// cancels tasks and closes sessions.
bool TestRelay::wait_stopped(std::chrono::milliseconds timeout) const
{
	std::unique_lock guard(shared_->lock);
	return shared_->stopped_changed.wait_for(guard, timeout, [&] { return shared_->stopped; });
}

} // namespace moq_test_relay
