// Control: the handle through which every part of a session queues control messages for the
// control stream and takes request ids within the peer's limit. Copies share the queue and the
// request-id state.
#pragma once

#include "moq-lite/error.hpp"
#include "moq-lite/ietf/message.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/log/targets.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/channel.hpp"
#include "moq-lite/runtime/notifier.hpp"
#include "moq-lite/runtime/oneshot.hpp"
#include "moq-lite/runtime/task.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace moq_lite::ietf {

// One encoded frame: type, 16-bit length, body.
using EncodedMessage = std::vector<uint8_t>;

struct ControlState {
	std::mutex lock;
	std::shared_ptr<Notifier> notify = std::make_shared<Notifier>();
	uint64_t next_request_id = 0;
	uint64_t max_request_id = 0;
	// Its sender belongs to the queue's receiving end: released, the session is over.
	OneshotReceiver<> writer_gone;
};

// The control writer's end of the queue. Releasing it closes the queue for every Control copy
// and ends every wait for a request id.
class ControlQueue {
      public:
	ControlQueue() = default;
	ControlQueue(ControlQueue &&) noexcept = default;
	ControlQueue &operator=(ControlQueue &&) noexcept = default;

	// The next frame in queuing order; nothing once every Control copy is gone and the queue drained.
	Receiver<EncodedMessage>::Recv recv() { return receiver_.recv(); }

      private:
	friend class Control;
	ControlQueue(Receiver<EncodedMessage> receiver, OneshotSender<> gone)
	    : gone_(std::move(gone)), receiver_(std::move(receiver))
	{
	}

	// Declared first so that it goes last: the queue is closed before the waiters learn of it.
	OneshotSender<> gone_;
	Receiver<EncodedMessage> receiver_;
};

class Control {
      public:
	// The control state of a new session, with its queue; the client's ids are even, the server's odd.
	static std::pair<Control, ControlQueue> open(uint64_t max_request_id, bool client);

	uint64_t version() const { return version_; }

	// Stores the peer's new limit, whatever its size, and wakes every waiter to look again.
	void set_max_request_id(uint64_t max);
	// The id for one new request; waits while the peer's limit is used up. Cancel once the session
	// is over.
	Task<Result<uint64_t>> next_request_id();

	// Encodes the message and queues it without waiting. Transport "channel closed" once the control
	// writer has ended; TooLarge, with nothing queued, for a body over 65535 bytes.
	template <class M> Result<void> send(const M &message);

      private:
	Control(Sender<EncodedMessage> outgoing, std::shared_ptr<ControlState> state)
	    : outgoing_(std::move(outgoing)), state_(std::move(state))
	{
	}

	static bool debug_enabled();
	static void log_sending(const std::string &rendering);
	static Result<void> refuse_too_large(uint64_t id, size_t body_size);
	Result<void> queue(uint64_t id, EncodedMessage frame);

	uint64_t version_ = draft_14;
	Sender<EncodedMessage> outgoing_;
	std::shared_ptr<ControlState> state_;
};

// The error of every send after the control writer has ended.
Error channel_closed();

// A message that cannot be queued for its size fails only its own request: the session goes on.
Result<void> keep_session(Result<void> sent);

template <class M> Result<void> Control::send(const M &message)
{
	if (debug_enabled())
		log_sending(debug_string(message));
	EncodedMessage frame;
	varint_encode_u64(M::id, frame);
	if (!message.encode(frame, version_))
		return refuse_too_large(M::id, message.body_size());
	return queue(M::id, std::move(frame));
}

} // namespace moq_lite::ietf
