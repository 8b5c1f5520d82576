// A gate in front of the relay's QUIC endpoint that holds each new client's datagrams back for a
// while, so the client's handshake takes at least that long; after that it passes datagrams both
// ways at once. Each client reaches the endpoint from a socket of its own on the gate.
#pragma once

#include "moq-lite/runtime/task.hpp"

#include <asio/ip/udp.hpp>

#include <chrono>

namespace moq_test_relay {

// Runs until cancelled; `outside` is the socket clients send to, `inside` the endpoint's address.
moq_lite::Task<void> udp_gate(asio::ip::udp::socket outside, asio::ip::udp::endpoint inside,
			      std::chrono::milliseconds delay);

} // namespace moq_test_relay
