// The WebSocket attempt of a connect: the server key and the process-wide memory of servers where
// WebSocket won, the head start, the WebSocket URL, and the connection up to a framing session.
#include "moq-native/websocket-connect.hpp"

namespace moq_native {

moq_lite::Result<WebSocketServerKey, ClientError> websocket_server_key(const Url &url)
{
	if (url.host.empty())
		return moq_lite::failure(ClientError{"missing hostname", ""});
	const bool plain = url.scheme == "http" || url.scheme == "ws";
	return WebSocketServerKey{url.host, url.port.value_or(plain ? 80 : 443)};
}

moq_lite::Result<Url, ClientError> websocket_url(const Url &url)
{
	Url target = url;
	if (url.scheme == "ws" || url.scheme == "wss")
		return target;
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
	static WebSocketWonSet set;
	return set;
}

moq_lite::Task<moq_lite::Result<std::shared_ptr<moq_lite::Session>, ClientError>>
connect_websocket(std::shared_ptr<const TlsConfig> tls, bool enabled, std::optional<std::chrono::milliseconds> delay,
		  Url url)
{
	(void)tls;
	(void)delay;
	(void)url;
	if (!enabled)
		co_return moq_lite::failure(ClientError{"WebSocket support is disabled", ""});
	co_return moq_lite::failure(ClientError{"failed to connect WebSocket", "not built yet"});
}

} // namespace moq_native
