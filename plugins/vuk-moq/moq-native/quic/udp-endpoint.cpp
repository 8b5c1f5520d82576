// The UDP socket a QUIC endpoint runs on: dual-stack when bound to the IPv6 any-address, so IPv4
// peers are reached as v4-mapped addresses.
#include "moq-native/quic/udp-endpoint.hpp"

#include <asio/ip/v6_only.hpp>

#include <cstring>

namespace moq_native {

moq_lite::Result<asio::ip::udp::socket, ClientError> bind_udp_socket(asio::io_context &io,
								     const asio::ip::udp::endpoint &address)
{
	asio::ip::udp::socket socket(io);
	asio::error_code error;
	socket.open(address.protocol(), error);
	if (!error && address.address().is_v6())
		socket.set_option(asio::ip::v6_only(false), error);
	if (!error)
		socket.bind(address, error);
	if (error)
		return moq_lite::failure(ClientError{"failed to bind UDP socket", error.message()});
	return socket;
}

asio::ip::udp::endpoint dual_stack_peer(const asio::ip::udp::endpoint &peer)
{
	if (!peer.address().is_v4())
		return peer;
	return {asio::ip::make_address_v6(asio::ip::v4_mapped, peer.address().to_v4()), peer.port()};
}

SocketAddress socket_address(const asio::ip::udp::endpoint &endpoint)
{
	SocketAddress address;
	address.size = static_cast<socklen_t>(endpoint.size());
	std::memcpy(&address.storage, endpoint.data(), endpoint.size());
	return address;
}

} // namespace moq_native
