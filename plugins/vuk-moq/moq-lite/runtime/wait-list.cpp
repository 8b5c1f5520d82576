// An intrusive, locked list of registrations.
#include "moq-lite/runtime/wait-list.hpp"

#include "moq-lite/panic.hpp"

namespace moq_lite {

void Waiter::remove()
{
	// Reads list_ without the lock: notify_all leaves it alone, so it changes only through the
	// owner's own add and remove.
	if (list_)
		list_->remove(*this);
}

WaitList::~WaitList()
{
	// A waiter still registered keeps a raw pointer to this list and would lock it from its
	// destructor, so every waiter must leave first.
	invariant(head_ == nullptr, "a wait list went away with registrations in it");
}

void WaitList::add(Waiter &waiter)
{
	std::lock_guard guard(lock_);
	if (waiter.list_ == this)
		return;
	invariant(waiter.list_ == nullptr, "a waiter registered in two wait lists");
	waiter.list_ = this;
	waiter.previous_ = nullptr;
	waiter.next_ = head_;
	if (head_)
		head_->previous_ = &waiter;
	head_ = &waiter;
	++size_;
}

void WaitList::remove(Waiter &waiter)
{
	std::lock_guard guard(lock_);
	if (waiter.list_ != this)
		return;
	if (waiter.previous_)
		waiter.previous_->next_ = waiter.next_;
	else
		head_ = waiter.next_;
	if (waiter.next_)
		waiter.next_->previous_ = waiter.previous_;
	waiter.previous_ = waiter.next_ = nullptr;
	waiter.list_ = nullptr;
	--size_;
}

void WaitList::notify_all()
{
	// Held for the whole walk, so a waiter being removed blocks until its notification is over and
	// cannot vanish under it.
	std::lock_guard guard(lock_);
	for (Waiter *waiter = head_; waiter; waiter = waiter->next_)
		waiter->notify_(*waiter);
}

size_t WaitList::size() const
{
	std::lock_guard guard(lock_);
	return size_;
}

namespace detail {

void ThreadWaiter::wait()
{
	std::unique_lock guard(lock_);
	// The flag keeps a signal that came before the wait; several signals between two waits count
	// as one.
	condition_.wait(guard, [this] { return notified_; });
	notified_ = false;
}

void ThreadWaiter::signal(Waiter &waiter)
{
	auto &self = static_cast<ThreadWaiter &>(waiter);
	std::lock_guard guard(self.lock_);
	self.notified_ = true;
	self.condition_.notify_all();
}

} // namespace detail

} // namespace moq_lite
