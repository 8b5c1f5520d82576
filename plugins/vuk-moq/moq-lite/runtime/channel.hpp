// Unbounded channels: sending never waits. A channel closes when its last sender goes (receivers
// drain what is queued, then get nothing) or its last receiver goes (sends are refused and the
// queue is dropped); a receiver can also close it while draining. channel() has one receiver,
// multi_channel() receivers that can be copied, each item reaching exactly one of them.
#pragma once

#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/wait-list.hpp"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace moq_lite {

template <class T> class Sender;
template <class T> class Receiver;
template <class T> class MultiReceiver;
template <class T> std::pair<Sender<T>, Receiver<T>> channel();
template <class T> std::pair<Sender<T>, MultiReceiver<T>> multi_channel();

namespace detail {

template <class T> struct ChannelState {
	std::mutex lock;
	std::deque<T> items;
	size_t senders = 1;
	size_t receivers = 1;
	bool closed = false; // no further sends accepted
	WaitList receiving;
};

template <class T> class ReceiverBase {
      public:
	// The next item; nothing once the channel is closed and empty.
	class Recv : public BranchAwaitable<Recv> {
	      public:
		using Output = std::optional<T>;
		explicit Recv(ChannelState<T> &state) : state_(&state) {}

		std::optional<Output> poll()
		{
			std::lock_guard guard(state_->lock);
			if (!state_->items.empty()) {
				Output item(std::move(state_->items.front()));
				state_->items.pop_front();
				return item;
			}
			if (state_->closed || state_->senders == 0)
				return Output();
			return std::nullopt;
		}
		void subscribe(TaskRoot &root) { waiter_.attach(state_->receiving, root); }
		void unsubscribe() { waiter_.detach(); }

	      private:
		ChannelState<T> *state_;
		TaskWaiter waiter_;
	};

	Recv recv() { return Recv(*state_); }

	// The next item if one is queued, without waiting.
	std::optional<T> try_recv()
	{
		std::lock_guard guard(state_->lock);
		if (state_->items.empty())
			return std::nullopt;
		std::optional<T> item(std::move(state_->items.front()));
		state_->items.pop_front();
		return item;
	}

	// Refuses further sends; what is queued can still be received.
	void close()
	{
		{
			std::lock_guard guard(state_->lock);
			state_->closed = true;
		}
		state_->receiving.notify_all();
	}

	explicit operator bool() const { return state_ != nullptr; }

      protected:
	ReceiverBase() = default;
	explicit ReceiverBase(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
	ReceiverBase(ReceiverBase &&) noexcept = default;
	ReceiverBase &operator=(ReceiverBase &&other) noexcept
	{
		if (this != &other) {
			release();
			state_ = std::move(other.state_);
		}
		return *this;
	}
	~ReceiverBase() { release(); }

	void share_from(const ReceiverBase &other)
	{
		state_ = other.state_;
		if (state_) {
			std::lock_guard guard(state_->lock);
			++state_->receivers;
		}
	}

	void release()
	{
		auto state = std::move(state_);
		if (!state)
			return;
		std::deque<T> dropped;
		{
			std::lock_guard guard(state->lock);
			if (--state->receivers != 0)
				return;
			state->closed = true;
			dropped.swap(state->items);
		}
		// The items go outside the lock: their own releases may use channels too.
	}

	std::shared_ptr<ChannelState<T>> state_;
};

} // namespace detail

template <class T> class Sender {
      public:
	Sender() = default;
	Sender(const Sender &other) : state_(other.state_)
	{
		if (state_) {
			std::lock_guard guard(state_->lock);
			++state_->senders;
		}
	}
	Sender(Sender &&other) noexcept = default;
	Sender &operator=(Sender other) noexcept
	{
		release();
		state_ = std::move(other.state_);
		return *this;
	}
	~Sender() { release(); }

	explicit operator bool() const { return state_ != nullptr; }

	// Queues the item without waiting; false (and the item dropped) when the channel is closed.
	bool send(T item)
	{
		{
			std::lock_guard guard(state_->lock);
			if (state_->closed)
				return false;
			state_->items.push_back(std::move(item));
		}
		state_->receiving.notify_all();
		return true;
	}

	bool is_closed() const
	{
		std::lock_guard guard(state_->lock);
		return state_->closed;
	}

	void release()
	{
		auto state = std::move(state_);
		if (!state)
			return;
		{
			std::lock_guard guard(state->lock);
			if (--state->senders != 0)
				return;
		}
		state->receiving.notify_all();
	}

      private:
	template <class U> friend std::pair<Sender<U>, Receiver<U>> channel();
	template <class U> friend std::pair<Sender<U>, MultiReceiver<U>> multi_channel();
	explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

	std::shared_ptr<detail::ChannelState<T>> state_;
};

// The one receiver of a channel.
template <class T> class Receiver : public detail::ReceiverBase<T> {
      public:
	Receiver() = default;
	Receiver(Receiver &&) noexcept = default;
	Receiver &operator=(Receiver &&) noexcept = default;

      private:
	template <class U> friend std::pair<Sender<U>, Receiver<U>> channel();
	using detail::ReceiverBase<T>::ReceiverBase;
};

// A receiver whose copies share the channel.
template <class T> class MultiReceiver : public detail::ReceiverBase<T> {
      public:
	MultiReceiver() = default;
	MultiReceiver(const MultiReceiver &other) : detail::ReceiverBase<T>() { this->share_from(other); }
	MultiReceiver(MultiReceiver &&) noexcept = default;
	MultiReceiver &operator=(MultiReceiver &&) noexcept = default;
	MultiReceiver &operator=(const MultiReceiver &other)
	{
		if (this != &other) {
			this->release();
			this->share_from(other);
		}
		return *this;
	}

      private:
	template <class U> friend std::pair<Sender<U>, MultiReceiver<U>> multi_channel();
	using detail::ReceiverBase<T>::ReceiverBase;
};

template <class T> std::pair<Sender<T>, Receiver<T>> channel()
{
	auto state = std::make_shared<detail::ChannelState<T>>();
	return {Sender<T>(state), Receiver<T>(state)};
}

template <class T> std::pair<Sender<T>, MultiReceiver<T>> multi_channel()
{
	auto state = std::make_shared<detail::ChannelState<T>>();
	return {Sender<T>(state), MultiReceiver<T>(state)};
}

} // namespace moq_lite
