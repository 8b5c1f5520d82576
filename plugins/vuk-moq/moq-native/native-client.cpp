// The connection client: construction, the QUIC attempt and the race.
#include "moq-native/native-client.hpp"

namespace moq_native {

using namespace std::chrono_literals;

NativeClientConfig NativeClientConfig::defaults()
{
	NativeClientConfig config;
	// The unspecified IPv6 address with port 0 binds to no particular interface and lets the
	// system pick a free port.
	config.bind = asio::ip::udp::endpoint(asio::ip::make_address("::"), 0);
	config.websocket_delay = 200ms;
	return config;
}

NativeClient::~NativeClient() = default;

moq_lite::Result<std::unique_ptr<NativeClient>, ClientError> NativeClient::create(NativeClientConfig config)
{
	// The TLS configuration is the one step here that can fail on its input, so it comes before
	// the client is built and its error is returned as it is. Afterwards its value is moved into
	// the client.
	auto tls = TlsConfig::build(config.tls_roots, config.tls_disable_verify);
	if (!tls)
		return moq_lite::failure(std::move(tls).error());
	std::unique_ptr<NativeClient> client(new NativeClient());
	client->tls_ = std::move(tls).value();
	// These values are copied once, so a later change to the caller's configuration does not reach
	// the client.
	client->websocket_enabled_ = config.websocket_enabled;
	client->websocket_delay_ = config.websocket_delay;
	return client;
}

asio::ip::udp::endpoint NativeClient::local_address() const
{
	return {};
}

moq_lite::Task<moq_lite::Result<TransportSession, ClientError>> NativeClient::connect_quic(Url)
{
	co_return moq_lite::failure(ClientError{"failed to connect to server", ""});
}

moq_lite::Task<moq_lite::Result<TransportSession, ClientError>> NativeClient::connect(Url)
{
	co_return moq_lite::failure(ClientError{"failed to connect to server", ""});
}

} // namespace moq_native
