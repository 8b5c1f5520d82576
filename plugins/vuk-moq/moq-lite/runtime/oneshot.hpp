// One-shot channels: one value sent at most once. A sender dropped unsent is a signal of its own:
// the receiver then gets nothing.
#pragma once

#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/wait-list.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace moq_lite {

// Hands one value from a sender to a receiver through a state that both ends share by reference
// count and guard with its lock. Sending, or dropping the sender, records the outcome under the
// lock and then wakes the waiting task, whose Recv branch polls the state again. Dropping the
// receiver discards a value not yet taken and makes a later send fail.
template <class T = std::monostate> class OneshotSender;
template <class T = std::monostate> class OneshotReceiver;
template <class T = std::monostate> std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot();

namespace detail {

template <class T> struct OneshotState {
	std::mutex lock;
	// While this is empty, sender_gone tells a value still to come from one that never will.
	std::optional<T> value;
	bool sender_gone = false;
	bool receiver_gone = false;
	WaitList receiving;
};

} // namespace detail

template <class T> class OneshotSender {
      public:
	OneshotSender() = default;
	OneshotSender(OneshotSender &&other) noexcept = default;
	OneshotSender &operator=(OneshotSender &&other) noexcept
	{
		if (this != &other) {
			// Closes the channel held so far, so its receiver wakes instead of waiting for a value
			// that cannot come.
			release();
			state_ = std::move(other.state_);
		}
		return *this;
	}
	~OneshotSender() { release(); }

	explicit operator bool() const { return state_ != nullptr; }

	// Sends and gives up the sender; false when the receiver is gone (the value is dropped).
	bool send(T value)
	{
		// Leaves the destructor nothing to release, while the local reference keeps the state
		// alive through notify_all even if the receiver goes meanwhile.
		auto state = std::move(state_);
		if (!state)
			return false;
		{
			std::lock_guard guard(state->lock);
			state->sender_gone = true;
			if (state->receiver_gone)
				return false;
			state->value.emplace(std::move(value));
		}
		state->receiving.notify_all();
		return true;
	}

	// Needs a sender that still holds its state, so not one default-made, moved from or already
	// used to send.
	bool is_closed() const
	{
		std::lock_guard guard(state_->lock);
		return state_->receiver_gone;
	}

      private:
	template <class U> friend std::pair<OneshotSender<U>, OneshotReceiver<U>> oneshot();
	explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}

	void release()
	{
		auto state = std::move(state_);
		if (!state)
			return;
		{
			std::lock_guard guard(state->lock);
			state->sender_gone = true;
		}
		state->receiving.notify_all();
	}

	std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T> class OneshotReceiver {
      public:
	OneshotReceiver() = default;
	OneshotReceiver(OneshotReceiver &&other) noexcept = default;
	OneshotReceiver &operator=(OneshotReceiver &&other) noexcept
	{
		if (this != &other) {
			release();
			state_ = std::move(other.state_);
		}
		return *this;
	}
	~OneshotReceiver() { release(); }

	explicit operator bool() const { return state_ != nullptr; }

	// The value, or nothing when the sender went without sending (or it was taken already).
	class Recv : public BranchAwaitable<Recv> {
	      public:
		using Output = std::optional<T>;
		// Borrows the state without a reference of its own, so the receiver must outlive the wait.
		explicit Recv(detail::OneshotState<T> &state) : state_(&state) {}

		std::optional<Output> poll()
		{
			std::lock_guard guard(state_->lock);
			// Checked before sender_gone, since send sets both: the other order would lose a sent
			// value. A sent 7 returns an optional holding an optional of 7, a sender gone unsent
			// one holding an empty optional; a bare nullopt keeps the task waiting.
			if (state_->value)
				return Output(std::exchange(state_->value, std::nullopt));
			if (state_->sender_gone)
				return Output();
			return std::nullopt;
		}
		void subscribe(detail::TaskRoot &root) { waiter_.attach(state_->receiving, root); }
		void unsubscribe() { waiter_.detach(); }

	      private:
		detail::OneshotState<T> *state_;
		detail::TaskWaiter waiter_;
	};
	Recv recv() { return Recv(*state_); }

	// Does not wait; nothing may mean not sent yet, taken already or sender gone.
	std::optional<T> try_recv()
	{
		std::lock_guard guard(state_->lock);
		return std::exchange(state_->value, std::nullopt);
	}

      private:
	template <class U> friend std::pair<OneshotSender<U>, OneshotReceiver<U>> oneshot();
	explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}

	void release()
	{
		auto state = std::move(state_);
		if (!state)
			return;
		std::unique_lock guard(state->lock);
		state->receiver_gone = true;
		// An unreceived value is destroyed outside the lock: its destructor may take other locks.
		[[maybe_unused]] std::optional<T> dropped = std::exchange(state->value, std::nullopt);
		// Unlocked by hand because dropped, declared after guard, is destroyed before it.
		guard.unlock();
	}

	std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T> std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot()
{
	auto state = std::make_shared<detail::OneshotState<T>>();
	return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

} // namespace moq_lite
