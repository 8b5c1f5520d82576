// The connection client: turns a relay URL into one established transport session, racing the
// QUIC attempt (WebTransport or bare QUIC) against a delayed WebSocket attempt.
#pragma once

#include "moq-lite/stream/reader.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"
#include "moq-native/client-error.hpp"
#include "moq-native/quic/target.hpp"
#include "moq-native/tls/config.hpp"

#include <asio/ip/udp.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moq_native {

class QuicEndpoint;

struct NativeClientConfig {
	asio::ip::udp::endpoint bind;
	std::vector<std::string> tls_roots;
	std::optional<bool> tls_disable_verify;
	bool websocket_enabled = true;
	// The QUIC attempt's head start; none when unset.
	std::optional<std::chrono::milliseconds> websocket_delay;
	// The most bytes each message reader of a session over this client buffers.
	size_t max_reader_buffer = moq_lite::Reader::default_max_buffer;

	// bind "[::]:0", system roots, verification on, WebSocket after 200 ms.
	static NativeClientConfig defaults();
};

struct TransportSession {
	enum class Kind { Quic, WebSocket };
	Kind kind = Kind::Quic;
	std::shared_ptr<moq_lite::Session> session;
};

class NativeClient {
      public:
	// Needs the current runtime (call it on the runtime thread).
	static moq_lite::Result<std::unique_ptr<NativeClient>, ClientError> create(NativeClientConfig config);
	~NativeClient();
	NativeClient(const NativeClient &) = delete;
	NativeClient &operator=(const NativeClient &) = delete;

	// The first attempt to succeed gives the session; dropping the task abandons both attempts.
	// The client must outlive the task; the attempts keep what they use until they have unwound.
	moq_lite::Task<moq_lite::Result<TransportSession, ClientError>> connect(Url url);

	const std::shared_ptr<const TlsConfig> &tls() const { return tls_; }
	bool websocket_enabled() const { return websocket_enabled_; }
	std::optional<std::chrono::milliseconds> websocket_delay() const { return websocket_delay_; }
	// The local address the QUIC endpoint is bound to.
	asio::ip::udp::endpoint local_address() const;

	// Filled by the session connect task after construction.
	std::optional<moq_lite::OriginConsumer> publish;
	std::optional<moq_lite::OriginProducer> consume;

      private:
	NativeClient() = default;

	std::shared_ptr<const TlsConfig> tls_;
	std::shared_ptr<QuicEndpoint> endpoint_;
	bool websocket_enabled_ = true;
	std::optional<std::chrono::milliseconds> websocket_delay_;
};

} // namespace moq_native
