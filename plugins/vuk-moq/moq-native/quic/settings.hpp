// The QUIC transport settings every connection of the client (and the test server) starts from.
#pragma once

#include <ngtcp2/ngtcp2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace moq_native {

inline constexpr std::chrono::seconds quic_idle_timeout{10};
// Well inside the idle timeout, so a quiet but healthy session stays open.
inline constexpr std::chrono::seconds quic_keep_alive{4};
// With path MTU discovery off, no datagram grows past the initial size.
inline constexpr size_t quic_max_payload = 1200;
inline constexpr uint64_t quic_max_streams = 100;
inline constexpr uint64_t quic_stream_window = 1'250'000;
// What a stream sends out of its priority's turn so that streams start in the order they were
// opened: room for a group stream's type and header.
inline constexpr size_t quic_opening_bytes = 64;
inline constexpr uint64_t quic_connection_window = (uint64_t(1) << 62) - 1;
inline constexpr size_t quic_datagram_buffer = 1'250'000;
// Acknowledgements and credit owed to a peer wait this long at most, or for this many datagrams, to
// go out together: inside the 25 ms max_ack_delay we advertise. Fewer datagrams each way cost both
// ends less: a relay fanning a stream out to many subscribers reads every one of their answers.
inline constexpr std::chrono::milliseconds quic_answer_delay{20};
inline constexpr size_t quic_answer_batch = 25;
// The largest DATAGRAM frame we accept, advertised so that the peer may send them at all.
inline constexpr uint64_t quic_max_datagram_frame = 65535;

// Defaults with our changes. `now` is the connection's start in the clock ngtcp2 is driven by.
void quic_settings(ngtcp2_settings &settings, ngtcp2_tstamp now);
void quic_transport_params(ngtcp2_transport_params &params);

} // namespace moq_native
