// Wait lists: the registrations of whoever waits on a source (a channel, a cell, a notifier, a
// task's end). A source notifies its whole list; registrations stay until their owner removes them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace moq_lite {

class WaitList;

// One registration. Its notify function runs under the list's lock, on the notifying thread: it
// must only signal, never wait or touch a wait list.
class Waiter {
      public:
	using Notify = void (*)(Waiter &);
	explicit Waiter(Notify notify) : notify_(notify) {}
	Waiter(const Waiter &) = delete;
	Waiter &operator=(const Waiter &) = delete;
	~Waiter() { remove(); }

	bool registered() const { return list_ != nullptr; }
	// Leaves its list, if in one; only the owner of the registration calls this.
	void remove();

      private:
	friend class WaitList;
	Notify notify_;
	Waiter *previous_ = nullptr;
	Waiter *next_ = nullptr;
	WaitList *list_ = nullptr;
};

class WaitList {
      public:
	WaitList() = default;
	WaitList(const WaitList &) = delete;
	WaitList &operator=(const WaitList &) = delete;
	~WaitList();

	// A waiter is in at most one list; adding it again to the same list does nothing.
	void add(Waiter &waiter);
	void remove(Waiter &waiter);
	void notify_all();
	size_t size() const;

      private:
	mutable std::mutex lock_;
	Waiter *head_ = nullptr;
	size_t size_ = 0;
};

namespace detail {

// Lets a plain thread wait on a source.
class ThreadWaiter final : public Waiter {
      public:
	ThreadWaiter() : Waiter(&ThreadWaiter::signal) {}
	// Leaves the list before the members that a notification touches go.
	~ThreadWaiter() { remove(); }
	// Returns once notified since the last wait.
	void wait();

      private:
	static void signal(Waiter &waiter);
	std::mutex lock_;
	std::condition_variable condition_;
	bool notified_ = false;
};

} // namespace detail

} // namespace moq_lite
