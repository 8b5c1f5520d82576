// What runs under a QUIC endpoint and its sessions: the socket's receive loop, dispatch of datagrams
// to connections by connection id or address, each connection's timer, sending, and the steps of a
// connection's life (handshake, open, closing or draining, gone). One lock guards all of it.
#pragma once

#include "moq-native/quic/connection.hpp"
#include "moq-native/quic/session.hpp"
#include "moq-native/quic/socket-poller.hpp"
#include "moq-native/quic/udp-receive-batch.hpp"

#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/wait-list.hpp"

#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace moq_native::detail {

// What the handles of one stream share with the driver.
struct QuicStreamSlot {
	moq_lite::WaitList changes;
	bool send_held = false;
	bool recv_held = false;
};

enum class LinkState {
	Handshaking,
	Open,
	Closing, // closed by either side: lingers a while, deaf to what arrives
	Gone,    // forgotten by the driver
};

struct QuicLink {
	explicit QuicLink(asio::io_context &io) : timer(io) {}

	// Usable for streams: neither closed nor gone.
	bool usable() const { return !closed && state != LinkState::Gone; }

	std::unique_ptr<QuicConnection> connection;
	asio::ip::udp::endpoint remote;
	bool server = false;
	LinkState state = LinkState::Handshaking;
	std::optional<QuicClosed> closed;
	moq_lite::TransportErrorPtr close_error;
	std::map<int64_t, std::shared_ptr<QuicStreamSlot>> slots;
	std::deque<int64_t> incoming_bi, incoming_uni;
	moq_lite::WaitList changes;
	asio::steady_timer timer;
	ngtcp2_tstamp armed = UINT64_MAX;
	ngtcp2_tstamp linger_until = 0;
	bool flush_posted = false;
	std::vector<std::string> ids; // connection ids registered for dispatch
};

class QuicDriver : public std::enable_shared_from_this<QuicDriver>, public SocketPoller::Watcher {
      public:
	// Takes the socket over from the io_context's reactor: the runtime's poller watches it.
	QuicDriver(moq_lite::Runtime &runtime, asio::ip::udp::socket socket,
		   std::optional<QuicServerIdentity> identity);
	~QuicDriver();
	QuicDriver(const QuicDriver &) = delete;
	QuicDriver &operator=(const QuicDriver &) = delete;
	// Starts receiving; false when the system refuses to watch the socket.
	bool start();

	static ngtcp2_tstamp now();

	std::mutex lock;

	// Everything below under the lock.
	std::shared_ptr<QuicLink> start_client(const asio::ip::udp::endpoint &remote, std::unique_ptr<TlsAttempt> tls,
					       const std::string &alpn, std::string &error);
	// A connect that was dropped: the connection goes without a trace.
	void abandon(const std::shared_ptr<QuicLink> &link);
	// A session for an open link; it counts as a user of the endpoint.
	std::shared_ptr<QuicSession> make_session(const std::shared_ptr<QuicLink> &link);
	// Acknowledgements and credit owed to the peer go now, or, when only they would go, may wait
	// for the connection's answer delay to share a datagram with more.
	enum class Answer { Now, MayWait };
	// Sends what the connection has, takes in its news, wakes whoever waits, re-arms its timer.
	void after_io(const std::shared_ptr<QuicLink> &link, Answer answer = Answer::Now);
	// After a read gave the peer credit: the credit goes now only if the peer may be waiting on it.
	void request_answer(const std::shared_ptr<QuicLink> &link);
	// The same soon, once for many changes.
	void request_flush(const std::shared_ptr<QuicLink> &link);
	void close_link(const std::shared_ptr<QuicLink> &link, uint64_t code, std::string_view reason);
	// The endpoint handle and every session count; the socket closes when the last goes.
	void add_user() { ++users_; }
	void remove_user();

	moq_lite::Runtime &runtime;
	asio::ip::udp::endpoint local;
	std::deque<std::shared_ptr<QuicSession>> accepted;
	moq_lite::WaitList changes;
	std::vector<std::shared_ptr<QuicLink>> links;

      private:
	void on_socket_ready(SocketPoller::Ready ready) override;
	void on_readable();
	void on_writable();
	void close_socket();
	void dispatch(const uint8_t *data, size_t size, const asio::ip::udp::endpoint &from, ngtcp2_tstamp at);
	std::shared_ptr<QuicLink> find(const uint8_t *id, size_t id_size, const asio::ip::udp::endpoint &from);
	std::shared_ptr<QuicLink> accept_link(const uint8_t *data, size_t size, const asio::ip::udp::endpoint &from,
					      ngtcp2_tstamp at);
	void flush(const std::shared_ptr<QuicLink> &link, ngtcp2_tstamp at);
	// Sends the pass's datagrams: one system call for many, each run of one connection's full-size
	// datagrams as one segmented send where the kernel takes it.
	void send_outbound();
	void block(size_t from);
	void register_ids(QuicLink &link);
	void end(QuicLink &link, QuicClosed closed);
	void forget(const std::shared_ptr<QuicLink> &link);
	void arm(const std::shared_ptr<QuicLink> &link);
	void on_timer(const std::shared_ptr<QuicLink> &link);
	void shutdown();

	// While one lives, datagrams wait in the pass's buffer (a flush over many connections sends
	// early); the last one to go sends what is left.
	class Pass {
	      public:
		explicit Pass(QuicDriver &driver) : driver_(driver) { ++driver_.passes_; }
		~Pass()
		{
			if (--driver_.passes_ == 0)
				driver_.send_outbound();
		}
		Pass(const Pass &) = delete;
		Pass &operator=(const Pass &) = delete;

	      private:
		QuicDriver &driver_;
	};

	std::optional<QuicServerIdentity> identity_;
	// Looked up by the bytes of a datagram's id, without making a string of them.
	struct IdHash {
		using is_transparent = void;
		size_t operator()(std::string_view id) const { return std::hash<std::string_view>()(id); }
	};
	std::unordered_map<std::string, QuicLink *, IdHash, std::equal_to<>> by_id_;
	// The link only names whose datagram it is; a forgotten link's last datagrams still go.
	struct Outbound {
		QuicLink *link;
		asio::ip::udp::endpoint remote;
		size_t offset;
		size_t size;
	};
	std::vector<uint8_t> send_buffer_; // one for every pass, end to end
	std::vector<Outbound> outbound_;
	size_t send_used_ = 0;
	int passes_ = 0;
	bool segmenting_ = true; // until the kernel refuses segmented sends
	std::vector<std::shared_ptr<QuicLink>> flush_waiting_;
	bool flush_posted_ = false;
	struct Outgoing {
		QuicLink *link;
		asio::ip::udp::endpoint remote;
		std::vector<uint8_t> datagram;
	};
	std::deque<Outgoing> blocked_; // waiting for the socket to take more
	bool waiting_writable_ = false;
	int socket_ = -1;
	SocketPoller &poller_;
	uint64_t poller_key_ = 0;
	size_t users_ = 0;
	bool shut_ = false;
	UdpReceiveBatch receiving_;
	std::vector<std::shared_ptr<QuicLink>> touched_; // the links a receive turn gave datagrams to
	std::vector<int64_t> changed_;                   // one connection's changed streams at a time
};

} // namespace moq_native::detail
