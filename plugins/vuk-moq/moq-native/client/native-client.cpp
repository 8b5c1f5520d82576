// The connection client: construction, the QUIC attempt and the race against the WebSocket one.
#include "moq-native/client/native-client.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-native/client/fingerprint-fetch.hpp"
#include "moq-native/log-targets.hpp"
#include "moq-native/client/name-lookup.hpp"
#include "moq-native/quic/endpoint.hpp"
#include "moq-native/quic/session.hpp"
#include "moq-native/tls/attempt.hpp"
#include "moq-native/quic/udp-endpoint.hpp"
#include "moq-native/websocket/connect.hpp"
#include "moq-native/webtransport/set-up.hpp"

#include <unistd.h>

#include <sstream>

namespace moq_native {

using namespace std::chrono_literals;

namespace {

using Connected = moq_lite::Result<TransportSession, ClientError>;

std::string address_text(const asio::ip::udp::endpoint &address)
{
	std::ostringstream text;
	text << address;
	return text.str();
}

// Wraps the WebSocket session in the same result type as connect_quic, so that the race can treat
// both outcomes alike. The delay is handed on to connect_websocket, not waited for here.
moq_lite::Task<Connected> websocket_attempt(std::shared_ptr<const TlsConfig> tls,
					    std::optional<std::chrono::milliseconds> delay, Url url)
{
	auto connecting = connect_websocket(std::move(tls), true, delay, std::move(url));
	auto connected = co_await std::move(connecting);
	if (!connected)
		co_return moq_lite::failure(std::move(connected).error());
	co_return TransportSession{TransportSession::Kind::WebSocket, std::move(connected).value()};
}

} // namespace

NativeClientConfig NativeClientConfig::defaults()
{
	NativeClientConfig config;
	// The unspecified IPv6 address with port 0: the system picks a free port when the socket is
	// bound.
	config.bind = asio::ip::udp::endpoint(asio::ip::make_address("::"), 0);
	config.websocket_delay = 200ms;
	return config;
}

NativeClient::~NativeClient() = default;

// Must be called where Runtime::current() finds a runtime. Each step that can fail returns its own
// error, and a bad TLS setting or bind address is reported before a missing runtime.
moq_lite::Result<std::unique_ptr<NativeClient>, ClientError> NativeClient::create(NativeClientConfig config)
{
	auto tls = TlsConfig::build(config.tls_roots, config.tls_disable_verify);
	if (!tls)
		return moq_lite::failure(std::move(tls).error());

	// The socket is bound before the runtime is looked for; it moves onto the runtime's reactor after.
	asio::io_context binding;
	auto bound = bind_udp_socket(binding, config.bind);
	if (!bound)
		return moq_lite::failure(std::move(bound).error());
	moq_lite::Runtime *runtime = moq_lite::Runtime::current();
	if (!runtime)
		return moq_lite::failure(ClientError{"no async runtime", ""});
	asio::error_code error;
	asio::ip::udp::socket socket(runtime->io());
	// release() gives up ownership without closing, so until assign() succeeds nothing else would
	// close this handle; hence the explicit close below when assign() fails.
	const auto handle = bound.value().release(error);
	if (!error) {
		socket.assign(config.bind.protocol(), handle, error);
		if (error)
			::close(handle);
	}
	// Reached by both failures, of release() and of assign(), through the one error variable.
	if (error)
		return moq_lite::failure(ClientError{"failed to create QUIC endpoint", error.message()});
	auto endpoint = QuicEndpoint::client(*runtime, std::move(socket));
	if (!endpoint)
		return moq_lite::failure(std::move(endpoint).error());

	// Built only after everything fallible has succeeded, so no caller ever sees a half-filled
	// client.
	std::unique_ptr<NativeClient> client(new NativeClient());
	client->tls_ = std::move(tls).value();
	client->endpoint_ = std::move(endpoint).value();
	client->websocket_enabled_ = config.websocket_enabled;
	client->websocket_delay_ = config.websocket_delay;
	return client;
}

asio::ip::udp::endpoint NativeClient::local_address() const
{
	return endpoint_->local_address();
}

namespace {

// Holds the configuration and the endpoint itself: a dropped attempt unwinds a turn later, when
// the client may be gone.
moq_lite::Task<Connected> connect_quic(std::shared_ptr<const TlsConfig> base_tls,
				       std::shared_ptr<QuicEndpoint> endpoint, Url url)
{
	// Host and port are taken while the URL still has its original scheme, before "http" is
	// rewritten below.
	auto host = quic_host(url);
	if (!host)
		co_return moq_lite::failure(std::move(host).error());
	const uint16_t port = quic_port(url);

	auto looking_up = lookup_first_address(host.value(), port);
	auto address = co_await std::move(looking_up);
	if (!address)
		co_return moq_lite::failure(std::move(address).error());

	// Stays empty unless the scheme is "http"; TlsAttempt then gets no pin.
	std::optional<std::vector<uint8_t>> pin;
	if (url.scheme == "http") {
		auto fetching = fetch_fingerprint(url);
		auto fetched = co_await std::move(fetching);
		if (!fetched)
			co_return moq_lite::failure(std::move(fetched).error());
		pin = std::move(fetched).value();
		// Changed only after the fetch, which looks at the original scheme. From here on the ALPN
		// choice, the log and the WebTransport set-up see "https". The URL is this task's own
		// copy, so the WebSocket attempt still sees "http".
		url.scheme = "https";
	}

	auto alpn = quic_alpn(url.scheme);
	if (!alpn)
		co_return moq_lite::failure(std::move(alpn).error());
	// Takes the host from the URL, not the looked-up address, which serves only to reach the
	// server.
	auto tls = std::make_unique<TlsAttempt>(base_tls, host.value(), std::move(pin), true);

	moq_lite::log::debug(targets::client, "connecting", moq_lite::log::field("url", url.text()),
			     moq_lite::log::field("ip", address_text(address.value())),
			     moq_lite::log::field("alpn", alpn.value()));
	auto handshaking = endpoint->connect(address.value(), std::move(tls), alpn.value());
	auto connection = co_await std::move(handshaking);
	if (!connection)
		co_return moq_lite::failure(std::move(connection).error());

	// Any ALPN but "h3" carries the session directly on the QUIC connection; "h3" first needs the
	// WebTransport set-up below.
	if (alpn.value() != "h3")
		co_return TransportSession{TransportSession::Kind::Quic,
					   quic_transport_session(std::move(connection).value())};
	auto establishing = webtransport_connect(std::move(connection).value(), url);
	auto session = co_await std::move(establishing);
	if (!session)
		co_return moq_lite::failure(std::move(session).error());
	co_return TransportSession{TransportSession::Kind::Quic, std::move(session).value()};
}

} // namespace

// The first attempt to succeed wins. A failed one only clears its flag and the loop waits for the
// other: if QUIC fails and WebSocket then connects, the second pass returns the WebSocket session.
moq_lite::Task<Connected> NativeClient::connect(Url url)
{
	// Both attempts run as children from the start; dropping this task cancels them.
	auto quic = moq_lite::spawn_child(connect_quic(tls_, endpoint_, url));
	// Stays empty when WebSocket is disabled; its flag then keeps that branch out of the select.
	moq_lite::ChildTask<Connected> websocket;
	if (websocket_enabled_)
		websocket = moq_lite::spawn_child(websocket_attempt(tls_, websocket_delay_, url));
	bool quic_racing = true;
	bool websocket_racing = websocket_enabled_;

	while (quic_racing || websocket_racing) {
		auto waiting = moq_lite::select(moq_lite::Order::Random, moq_lite::when(quic_racing, quic.done()),
						moq_lite::when(websocket_racing, websocket.done()));
		auto woken = co_await waiting;
		// The index follows the order of the branches in the select above: 0 is QUIC, 1 is
		// WebSocket.
		const bool quic_done = woken.index() == 0;
		auto &outcome = quic_done ? woken.template get<0>() : woken.template get<1>();
		// An attempt cancelled from outside means this task is going away too.
		if (!outcome)
			throw moq_lite::Cancelled();
		if (outcome->ok()) {
			auto &loser = quic_done ? websocket : quic;
			// The loser may still be running, have failed earlier or, with WebSocket disabled,
			// never have started; stop() is called in each case and awaited before the session is
			// handed over.
			auto stopping = loser.stop();
			co_await std::move(stopping);
			co_return std::move(*outcome).value();
		}
		(quic_done ? quic_racing : websocket_racing) = false;
		// The final error below is a general one, so this warning is where the cause of each
		// failure is kept.
		moq_lite::log::warn(targets::client,
				    quic_done ? "QUIC connection failed" : "WebSocket connection failed",
				    moq_lite::log::field("err", outcome->error().text()));
		// A server that failed its certificate or pin is not who the address names: no other
		// transport, least of all an unauthenticated one, may carry the session to it.
		if (quic_done && outcome->error().peer_refused) {
			// WebSocket may have failed in an earlier pass, and then there is nothing left to
			// stop.
			if (websocket_racing) {
				auto stopping = websocket.stop();
				co_await std::move(stopping);
			}
			co_return moq_lite::failure(std::move(*outcome).error());
		}
	}
	// Both attempts failed, or QUIC alone with WebSocket disabled.
	co_return moq_lite::failure(ClientError{"failed to connect to server", ""});
}

} // namespace moq_native
