// The UDP socket a QUIC endpoint runs on: dual-stack when bound to the IPv6 any-address, so IPv4
// peers are reached as v4-mapped addresses.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-native/client-error.hpp"
#include "moq-native/quic/connection.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

namespace moq_native {

// "failed to bind UDP socket" with the system's error as cause.
moq_lite::Result<asio::ip::udp::socket, ClientError> bind_udp_socket(asio::io_context &io,
								     const asio::ip::udp::endpoint &address);

// An IPv4 address as the v4-mapped IPv6 address a dual-stack socket sends to; others unchanged.
asio::ip::udp::endpoint dual_stack_peer(const asio::ip::udp::endpoint &peer);

SocketAddress socket_address(const asio::ip::udp::endpoint &endpoint);

} // namespace moq_native
