// The MoQ transport over an established WebTransport session: streams open with their prefix
// and carry 32-bit codes mapped into HTTP/3's space; the CONNECT stream is watched for the peer's
// close capsule, FIN or reset, any of which ends the session; a close sends the capsule and FIN,
// then the connection closes once the peer has ended its side too, or after a linger of 1 s.
#pragma once

#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/transport/session.hpp"
#include "moq-native/http3/connection.hpp"
#include "moq-native/webtransport/capsule.hpp"

#include <memory>
#include <vector>

namespace moq_native {

// The core's session id is set; what the reader already took off the CONNECT stream after the
// answer comes as the early events.
std::shared_ptr<moq_lite::Session> make_webtransport_session(std::shared_ptr<Http3Core> core,
							     moq_lite::ChildTask<void> connection_task,
							     QuicBiStream connect_stream, ConnectStreamReader reader,
							     std::vector<ConnectStreamEvent> early_events);

// A stream error as the MoQ layer sees it: the peer's reset and stop codes mapped back.
moq_lite::TransportErrorPtr webtransport_stream_error(const moq_lite::TransportErrorPtr &error);

} // namespace moq_native
