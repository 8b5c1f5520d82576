// An in-memory transport for tests: two connected sessions in one process. Every stream direction
// records what was done to it (writes, finish, reset, stop, priorities, releases), sizes of writes
// and reads and the flow-control window are settable, failures can be injected, and a test can act
// as the peer through raw access to the bytes of either side.
#pragma once

#include "moq-lite/transport/session.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace moq_lite {

namespace detail {
struct MemoryLink;
struct MemoryPipeState;
} // namespace detail

// When a finished send stream counts as closed.
enum class MemoryAcknowledge {
	OnArrival, // at once: what was written has reached the peer's transport
	OnRead,    // once the receiving side has taken every byte, or released its stream after the end
	Late,      // only when the test says so (MemoryPipe::acknowledge): a peer slow to acknowledge
};

// Settings of one side; each stream takes them when it is opened.
struct MemoryOptions {
	static constexpr size_t unlimited = std::numeric_limits<size_t>::max();
	size_t write_size = unlimited; // the most bytes one write takes on this side's send streams
	size_t read_size = unlimited;  // the most bytes one read delivers on this side's receive streams
	size_t window = unlimited;     // unread bytes this side's receive streams hold before writes wait
	MemoryAcknowledge acknowledge = MemoryAcknowledge::OnArrival; // of this side's receive streams
	bool one_order = false; // this side's session says it carries every stream in one order
};

// One entry in the history of a stream direction.
struct MemoryEvent {
	enum class Kind {
		Write,            // value: bytes taken
		Read,             // value: bytes delivered
		Priority,         // value: the priority
		Finish,           //
		Reset,            // value: the code
		Stop,             // value: the code
		SenderReleased,   // the send stream went away (an open one is reset with 0)
		ReceiverReleased, // the receive stream went away (an unfinished one is stopped with 0)
	};
	Kind kind;
	uint64_t value = 0;
	// False for a reset or stop that came after the direction had closed: nothing reached the wire.
	bool effective = true;

	friend bool operator==(const MemoryEvent &, const MemoryEvent &) = default;
};

std::string to_string(const MemoryEvent &event);

// Raw access to one direction of a stream: its record, and the sender's or the receiver's part
// for a test that plays the peer. Copies refer to the same direction; safe from any thread.
class MemoryPipe {
      public:
	uint64_t stream_id() const;

	// The sender's side as the wire saw it.
	std::vector<uint8_t> written() const; // every byte written, in order
	std::vector<size_t> write_sizes() const;
	bool finished() const;
	std::optional<uint32_t> reset_code() const; // a reset that took effect, explicit or on release
	std::vector<uint8_t> priorities() const;    // every priority set, in order
	bool sender_released() const;
	// The receiver's side.
	std::vector<size_t> read_sizes() const;
	std::optional<uint32_t> stop_code() const; // the first explicit stop
	bool receiver_released() const;
	size_t unread() const;
	// Everything, in order.
	std::vector<MemoryEvent> events() const;

	// Playing the sender: pushes bytes past the write size and the window; false once the direction
	// takes no more (finished, reset, stopped, the session gone).
	bool push(std::span<const uint8_t> bytes);
	bool push(std::string_view text);
	bool finish();
	void reset(uint32_t code);
	// Playing the receiver: takes every unread byte.
	std::vector<uint8_t> take();
	// The sender finished and every byte was taken.
	bool at_end() const;
	void stop(uint32_t code);
	// A finished direction with late acknowledgement counts as closed from now on.
	void acknowledge();

	// The next write, read or finish on this direction fails with the text, and the direction
	// with it.
	void fail_next_write(std::string text);
	void fail_next_read(std::string text);
	void fail_next_finish(std::string text);
	// For writes and reads from now on.
	void set_write_size(size_t size);
	void set_read_size(size_t size);
	void set_window(size_t size);

      private:
	friend struct detail::MemoryLink;
	MemoryPipe(std::shared_ptr<detail::MemoryLink> link, detail::MemoryPipeState *pipe)
	    : link_(std::move(link)), pipe_(pipe)
	{
	}
	template <class F> auto look(F look_at) const;

	std::shared_ptr<detail::MemoryLink> link_;
	detail::MemoryPipeState *pipe_;
};

// A stream as one side sees it: the direction it sends on and the one it receives on.
struct MemoryStream {
	uint64_t id;
	bool bidirectional;
	bool opened_here;
	std::optional<MemoryPipe> send;
	std::optional<MemoryPipe> recv;
};

struct MemoryPair;

enum class MemoryOperation { OpenBi, OpenUni, AcceptBi, AcceptUni };

struct MemoryClose {
	uint32_t code;
	std::string reason;
	bool by_release = false; // the session object went away without a close

	friend bool operator==(const MemoryClose &, const MemoryClose &) = default;
};

class MemorySession final : public Session {
      public:
	~MemorySession() override;
	MemorySession(const MemorySession &) = delete;
	MemorySession &operator=(const MemorySession &) = delete;

	std::optional<TransportResult<BiStream>> poll_open_bi() override;
	std::optional<TransportResult<std::unique_ptr<SendStream>>> poll_open_uni() override;
	std::optional<TransportResult<BiStream>> poll_accept_bi() override;
	std::optional<TransportResult<std::unique_ptr<RecvStream>>> poll_accept_uni() override;
	void close(uint32_t code, std::string_view reason) override;
	std::optional<TransportErrorPtr> poll_closed() override;
	WaitList &changes() override;
	bool one_ordered_connection() const override;

	// For streams opened from now on.
	void set_options(MemoryOptions options);

	// Every stream of the connection, in the order they were opened.
	std::vector<MemoryStream> streams() const;
	MemoryStream stream(uint64_t id) const;
	// Streams the peer opened that were not yet accepted.
	size_t pending_bi() const;
	size_t pending_uni() const;

	// Playing this side by hand: take a stream the peer opened without a task, or open one.
	std::optional<MemoryStream> take_bi();
	std::optional<MemoryStream> take_uni();
	MemoryStream open_bi_raw();
	MemoryStream open_uni_raw();

	// The close this side sent, once it sent one; every call of close, in order.
	std::optional<MemoryClose> sent_close() const;
	std::vector<MemoryClose> close_calls() const;
	bool ended() const;

	// The next call of the operation fails with the text; the session carries on.
	void fail_next(MemoryOperation operation, std::string text);
	// The connection is lost: both sides end with this text, and no close code is sent.
	void lose_connection(std::string text);

      private:
	friend MemoryPair memory_session_pair(MemoryOptions client, MemoryOptions server);
	MemorySession(std::shared_ptr<detail::MemoryLink> link, int side) : link_(std::move(link)), side_(side) {}

	std::shared_ptr<detail::MemoryLink> link_;
	int side_;
};

// The client opens the first streams of a MoQ session; the two sides are otherwise alike.
struct MemoryPair {
	std::shared_ptr<MemorySession> client;
	std::shared_ptr<MemorySession> server;
};

MemoryPair memory_session_pair(MemoryOptions client = {}, MemoryOptions server = {});

// One bidirectional stream for a test of a single stream: the library's halves on the client side,
// opened by the server, and the server's raw view of it. The pair keeps the connection open.
struct MemoryTestStream {
	MemoryPair pair;
	BiStream local;
	MemoryStream peer;
};

MemoryTestStream memory_test_stream(MemoryOptions local = {}, MemoryOptions peer = {});

} // namespace moq_lite
