// A wake-all notifier with tickets: take a ticket, look at the state, then wait on the ticket; a
// notification between the look and the wait is not lost, since it makes the ticket stale.
#pragma once

#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/wait-list.hpp"

#include <atomic>
#include <cstdint>
#include <optional>

namespace moq_lite {

class Notifier {
      public:
	Notifier() = default;
	Notifier(const Notifier &) = delete;
	Notifier &operator=(const Notifier &) = delete;

	uint64_t ticket() const { return epoch_.load(std::memory_order_acquire); }
	// Makes every earlier ticket stale and wakes everyone waiting; from any thread.
	void notify_all()
	{
		epoch_.fetch_add(1, std::memory_order_acq_rel);
		waiting_.notify_all();
	}
	// Registrations currently waiting.
	size_t waiting() const { return waiting_.size(); }

	// Ready once a notification came after the ticket was taken; yields the current ticket.
	class Wait : public BranchAwaitable<Wait> {
	      public:
		using Output = uint64_t;
		Wait(Notifier &notifier, uint64_t ticket) : notifier_(&notifier), ticket_(ticket) {}

		std::optional<uint64_t> poll()
		{
			const uint64_t now = notifier_->ticket();
			if (now == ticket_)
				return std::nullopt;
			return now;
		}
		void subscribe(detail::TaskRoot &root) { waiter_.attach(notifier_->waiting_, root); }
		void unsubscribe() { waiter_.detach(); }

	      private:
		Notifier *notifier_;
		uint64_t ticket_;
		detail::TaskWaiter waiter_;
	};

	Wait wait(uint64_t ticket) { return Wait(*this, ticket); }

      private:
	std::atomic<uint64_t> epoch_{0};
	WaitList waiting_;
};

} // namespace moq_lite
