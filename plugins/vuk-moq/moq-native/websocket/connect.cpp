// The WebSocket attempt of a connect: the server key and the process-wide memory of servers where
// WebSocket won, the head start, the WebSocket URL, and the connection up to a framing session.
#include "moq-native/websocket/connect.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-native/log-targets.hpp"
#include "moq-native/websocket/byte-stream.hpp"
#include "moq-native/websocket/handshake.hpp"
#include "moq-native/websocket/session.hpp"
#include "moq-native/websocket/tls-stream.hpp"

namespace moq_native {

// Runs the WebSocket side of a connect as one sequence: connect_websocket derives the server key,
// may wait, rewrites the URL and lets open_websocket stack TCP, TLS and the HTTP upgrade into a
// session. A success puts the key into the shared set behind websocket_won, and later attempts to
// that server skip the wait. Inner errors are plain text until connect_websocket wraps them in a
// ClientError.
moq_lite::Result<WebSocketServerKey, ClientError> websocket_server_key(const Url &url)
{
	if (url.host.empty())
		return moq_lite::failure(ClientError{"missing hostname", ""});
	// The scheme only picks the default port and is not in the key: "https" without a port and
	// "wss" with port 443 give the same key for one host.
	const bool plain = url.scheme == "http" || url.scheme == "ws";
	return WebSocketServerKey{url.host, url.port.value_or(plain ? 80 : 443)};
}

moq_lite::Result<Url, ClientError> websocket_url(const Url &url)
{
	Url target = url;
	if (url.scheme == "ws" || url.scheme == "wss")
		return target;
	// A missing port stays missing. The default survives the rewrite, since open_websocket again
	// takes 80 for "ws" and 443 for "wss".
	if (url.scheme == "http") {
		target.scheme = "ws";
	} else if (url.scheme == "https") {
		target.scheme = "wss";
	} else if (url.scheme == "moql" || url.scheme == "moqt") {
		// Built anew from scheme, host, port, path and query.
		target = Url{"wss", url.host, url.port, url.path, url.query, ""};
	} else {
		return moq_lite::failure(ClientError{"unsupported URL scheme for WebSocket: " + url.scheme, ""});
	}
	return target;
}

bool WebSocketWonSet::contains(const WebSocketServerKey &key) const
{
	// The lock covers this lookup alone. Another task may insert right afterwards, which costs the
	// caller no more than an unneeded wait.
	std::lock_guard guard(lock_);
	return keys_.count(key) > 0;
}

void WebSocketWonSet::insert(WebSocketServerKey key)
{
	std::lock_guard guard(lock_);
	keys_.insert(std::move(key));
}

WebSocketWonSet &websocket_won()
{
	// C++ makes the first initialisation of a local static thread-safe, so concurrent first calls
	// get the same set.
	static WebSocketWonSet set;
	return set;
}

namespace {

// The connection and its handshakes; the error is the WebSocket client's.
moq_lite::Task<moq_lite::Result<std::shared_ptr<moq_lite::Session>, std::string>>
open_websocket(std::shared_ptr<const TlsConfig> tls, Url target)
{
	const bool secure = target.scheme == "wss";
	auto connecting = tcp_connect(target.host, target.port.value_or(secure ? 443 : 80));
	auto connected = co_await std::move(connecting);
	if (!connected)
		co_return moq_lite::failure(std::move(connected).error());
	std::unique_ptr<ByteStream> stream = std::move(connected).value();
	// For "wss" the TLS stream takes over the TCP stream and then replaces it here, so the steps
	// below work the same for both schemes.
	if (secure) {
		if (!tls)
			co_return moq_lite::failure(std::string("no TLS configuration"));
		// An unchanged copy of the base configuration.
		auto securing = tls_client_stream(std::move(stream), std::move(tls), target.host);
		auto secured = co_await std::move(securing);
		if (!secured)
			co_return moq_lite::failure(std::move(secured).error());
		stream = std::move(secured).value();
	}
	// The handshake borrows the stream and the URL, both held in this frame; the session gets
	// ownership only after it succeeds.
	auto shaking = websocket_client_handshake(*stream, target);
	auto rest = co_await std::move(shaking);
	if (!rest)
		co_return moq_lite::failure(std::move(rest).error());
	// The rest holds bytes that arrived behind the HTTP head. They may already be frames and would
	// be lost if not passed on.
	co_return websocket_session(std::move(stream), WebSocketRole::Client, std::move(rest).value());
}

} // namespace

moq_lite::Task<moq_lite::Result<std::shared_ptr<moq_lite::Session>, ClientError>>
connect_websocket(std::shared_ptr<const TlsConfig> tls, bool enabled, std::optional<std::chrono::milliseconds> delay,
		  Url url)
{
	namespace log = moq_lite::log;
	if (!enabled)
		co_return moq_lite::failure(ClientError{"WebSocket support is disabled", ""});
	// Comes before the wait, so a URL without a host fails at once.
	auto key = websocket_server_key(url);
	if (!key)
		co_return moq_lite::failure(std::move(key).error());

	// With a delay of 200 ms, the first attempt to a server sleeps 200 ms; once one has succeeded,
	// the next starts at once. Without a delay nobody waits.
	if (delay && !websocket_won().contains(key.value())) {
		auto sleeping = moq_lite::sleep_for(*delay);
		co_await std::move(sleeping);
		const std::string url_text = url.text();
		const int64_t delay_ms = delay->count();
		log::debug(targets::client, "QUIC not yet connected, attempting WebSocket fallback",
			   log::field("url", url_text), log::field("delay_ms", delay_ms));
	}

	auto target = websocket_url(url);
	if (!target)
		co_return moq_lite::failure(std::move(target).error());
	const std::string target_text = target.value().text();
	log::debug(targets::client, "connecting via WebSocket", log::field("url", target_text));

	auto opening = open_websocket(std::move(tls), target.value());
	auto opened = co_await std::move(opening);
	if (!opened)
		co_return moq_lite::failure(ClientError{"failed to connect WebSocket", std::move(opened).error()});

	log::warn(targets::client, "using WebSocket fallback", log::field("url", target_text));
	// Reached only after the full handshake, so a failed attempt leaves the set as it was and the
	// next one waits again.
	websocket_won().insert(std::move(key).value());
	co_return std::move(opened).value();
}

} // namespace moq_native
