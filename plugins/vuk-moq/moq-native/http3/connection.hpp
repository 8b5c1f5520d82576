// The HTTP/3 side of one QUIC connection that carries a WebTransport session: our control stream
// with SETTINGS and our QPACK streams, and a task that takes every stream the peer opens and sorts
// it: the peer's control stream (its SETTINGS), QPACK streams (drained), WebTransport streams
// (their prefix read, queued for the session), request streams (queued for a server); others are
// stopped. The same record holds the session's state once there is one.
#pragma once

#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"
#include "moq-native/quic/session.hpp"
#include "moq-native/webtransport/set-up.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace moq_native {

struct Http3IncomingBi {
	uint64_t session_id;
	QuicBiStream stream;
};

struct Http3IncomingUni {
	uint64_t session_id;
	std::unique_ptr<QuicRecvStream> stream;
};

// A bidirectional stream the peer opened with an HTTP/3 frame: the bytes read to tell.
struct Http3RequestStream {
	QuicBiStream stream;
	std::vector<uint8_t> first_bytes;
};

struct Http3Core {
	Http3Core(std::shared_ptr<QuicSession> connection, bool server);

	const std::shared_ptr<QuicSession> connection;
	const bool server;
	moq_lite::Runtime *const runtime; // where lingering work after a close runs

	mutable std::mutex lock;
	// Under the lock.
	std::optional<std::vector<Http3Setting>> peer_settings;
	bool peer_control_seen = false;
	std::optional<std::string> failure; // the HTTP/3 layer broke: the connection is being closed
	std::optional<QuicClosed> closed;   // the connection ended
	std::deque<Http3IncomingBi> incoming_bi;
	std::deque<Http3IncomingUni> incoming_uni;
	std::deque<Http3RequestStream> requests;
	std::optional<uint64_t> session_id;
	moq_lite::TransportErrorPtr session_end;
	std::unique_ptr<QuicSendStream> connect_send; // until the session's close takes it
	bool connect_ended = false;                   // the peer ended its side of the CONNECT stream

	// Ours; they stay open while the connection lives. So do the peer's, which are never stopped:
	// the connection task that reads them outlives the session object, until the connection ends.
	std::unique_ptr<QuicSendStream> control, encoder, decoder;

	// Wakes whoever waits on this record; waits register on the connection's change list.
	void notify() const { connection->changes().notify_all(); }
	// A connection error of the HTTP/3 layer: recorded, and the connection closed with the code.
	void fail(uint64_t code, std::string text);
	// Why the connection can no longer be used, if it cannot: its close or our failure.
	std::optional<std::string> unusable_locked() const;
};

// Opens our control stream with the WebTransport SETTINGS and both QPACK streams.
moq_lite::Task<moq_lite::TransportResult<void>> open_http3_streams(std::shared_ptr<Http3Core> core);

// Runs until the connection ends or the task is cancelled.
moq_lite::Task<void> run_http3_connection(std::shared_ptr<Http3Core> core);

// A wait on the record: ready when the function answers, woken by the connection's changes.
template <class T> class Http3CoreWait : public moq_lite::BranchAwaitable<Http3CoreWait<T>> {
      public:
	using Output = T;
	using Look = std::optional<T> (*)(Http3Core &);
	Http3CoreWait(Http3Core &core, Look look) : core_(&core), look_(look) {}
	std::optional<Output> poll() { return look_(*core_); }
	void subscribe(moq_lite::detail::TaskRoot &root) { waiter_.attach(core_->connection->changes(), root); }
	void unsubscribe() { waiter_.detach(); }

      private:
	Http3Core *core_;
	Look look_;
	moq_lite::detail::TaskWaiter waiter_;
};

} // namespace moq_native
