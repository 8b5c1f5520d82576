// Request ids within the peer's limit, and the queuing of encoded control messages.
#include "moq-lite/ietf/control.hpp"

#include "moq-lite/log/debug-text.hpp"
#include "moq-lite/runtime/select.hpp"

namespace moq_lite::ietf {

// Builds both ends together. The Control returned here and its copies share one sender and one
// ControlState, while the ControlQueue holds the receiver and the sender whose release fires
// writer_gone.
std::pair<Control, ControlQueue> Control::open(uint64_t max_request_id, bool client)
{
	auto [sender, receiver] = channel<EncodedMessage>();
	auto [gone_sender, gone_receiver] = oneshot<>();
	auto state = std::make_shared<ControlState>();
	// Stepping by 2 from here gives the client 0, 2, 4 and the server 1, 3, 5, so the two sides
	// never pick the same id.
	state->next_request_id = client ? 0 : 1;
	state->max_request_id = max_request_id;
	state->writer_gone = std::move(gone_receiver);
	return {Control(std::move(sender), std::move(state)),
		ControlQueue(std::move(receiver), std::move(gone_sender))};
}

void Control::set_max_request_id(uint64_t max)
{
	std::lock_guard guard(state_->lock);
	state_->max_request_id = max;
	// A waiter that took its ticket before this change is woken by it, and one that takes the lock
	// afterwards already reads the new limit.
	state_->notify->notify_all();
}

Task<Result<uint64_t>> Control::next_request_id()
{
	// The coroutine holds its own reference, so the state outlives a Control that is destroyed
	// while this waits.
	const std::shared_ptr<ControlState> state = state_;
	for (;;) {
		std::shared_ptr<Notifier> notify;
		uint64_t ticket = 0;
		{
			std::lock_guard guard(state->lock);
			// The limit is exclusive: with a limit of 4 the client gets 0 and 2, then waits. An id
			// within the limit is handed out without looking at writer_gone.
			if (state->next_request_id < state->max_request_id) {
				const uint64_t id = state->next_request_id;
				state->next_request_id += 2;
				co_return id;
			}
			// The ticket is taken under the lock, so a raise right after it is not missed.
			notify = state->notify;
			ticket = notify->ticket();
		}
		// Reached with the lock released, so set_max_request_id can run meanwhile. A wake promises
		// no id, since another waiter may take it first, hence the loop back to the check.
		auto woken = co_await select(Order::Random, notify->wait(ticket), state->writer_gone.recv());
		if (woken.index() == 1)
			co_return Error::Cancel;
	}
}

bool Control::debug_enabled()
{
	return log::enabled(log::targets::ietf_control, log::Level::Debug);
}

void Control::log_sending(const std::string &rendering)
{
	log::debug(log::targets::ietf_control, "sending control message", log::field("message", rendering));
}

Result<void> Control::refuse_too_large(uint64_t id, size_t body_size)
{
	log::warn(log::targets::ietf_control, "message too large", log::field("id", id), log::field("size", body_size));
	return Error::TooLarge;
}

Result<void> Control::queue(uint64_t id, EncodedMessage frame)
{
	// Checked up front because hex() renders the whole frame, which would otherwise be done for
	// every message sent.
	if (log::enabled(log::targets::ietf_control, log::Level::Trace))
		log::trace(log::targets::ietf_control, "encoded control message", log::field("id", id),
			   log::field("size", frame.size()), log::field("hex", hex(frame)));
	if (!outgoing_.send(std::move(frame)))
		return channel_closed();
	return {};
}

// Turns TooLarge into success, for by then the message has been logged and dropped. Any other
// error, such as a closed channel, passes through unchanged.
Result<void> keep_session(Result<void> sent)
{
	if (!sent.ok() && sent.error() == Error::TooLarge)
		return {};
	return sent;
}

Error channel_closed()
{
	return Error::Transport(transport_error("channel closed"));
}

} // namespace moq_lite::ietf
