// WebTransport set-up on both sides; not wired to the QUIC driver yet.
#include "moq-native/webtransport.hpp"

namespace moq_native {

moq_lite::Task<moq_lite::Result<std::shared_ptr<moq_lite::Session>, ClientError>>
webtransport_connect(std::shared_ptr<QuicSession>, Url)
{
	co_return ClientError{"WebTransport is not available", ""};
}

moq_lite::Task<moq_lite::Result<WebTransportAccepted, ClientError>>
webtransport_accept(std::shared_ptr<QuicSession>, WebTransportServerOptions)
{
	co_return ClientError{"WebTransport is not available", ""};
}

} // namespace moq_native
