// What the MoQ library's callbacks reach an object through: a small shared context holding the
// object pointer under a mutex. Every started task holds a reference until its end value, and the
// object clears the pointer before it goes, so a late callback finds null instead of freed memory.
#pragma once

#include "libmoq/moq.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vuk_moq {

template <class Object> class CallbackContext {
      public:
	explicit CallbackContext(Object *object) : object_(object) {}

	// Runs work with the object, or with null once it is gone; the pointer cannot be cleared meanwhile.
	template <class Work> void with(Work &&work)
	{
		std::lock_guard guard(mutex_);
		work(object_);
	}

	// Waits for a callback that is running to end.
	void clear()
	{
		std::lock_guard guard(mutex_);
		object_ = nullptr;
	}

      private:
	std::mutex mutex_;
	Object *object_;
};

// Which values end a task: a session reports 0 once it is set up and ends with an error code; a
// catalog or track task hands out positive ids and ends with 0 or an error code.
enum class TaskKind { Session, Ids };

inline bool ends_task(TaskKind kind, int32_t value)
{
	return kind == TaskKind::Session ? value < 0 : value <= 0;
}

// The user pointer of one task: a reference to the context and what the object tells its tasks
// apart by (a start or a generation).
template <class Object> struct TaskTicket {
	std::shared_ptr<CallbackContext<Object>> context;
	uint32_t tag;
};

// Tickets not yet dropped: tasks whose end value has not come, so that tests can wait for them.
inline std::atomic<size_t> &live_task_tickets()
{
	static std::atomic<size_t> count{0};
	return count;
}

// Starts a task whose callback is `Callback(user, value)` with a new ticket as user. `start` gets
// the user pointer and answers the task id; a negative answer started nothing, so the ticket goes.
template <class Object, class Start>
int32_t start_with_ticket(const std::shared_ptr<CallbackContext<Object>> &context, uint32_t tag, Start &&start)
{
	auto *ticket = new TaskTicket<Object>{context, tag};
	live_task_tickets()++;
	const int32_t id = start(static_cast<void *>(ticket));
	if (id < 0) {
		delete ticket;
		live_task_tickets()--;
	}
	return id;
}

// The body of a task's callback: `handle(object, tag, value)` with the object (null once it is
// gone) under the context's mutex, then the ticket dropped at the end value.
template <class Object, class Handle> void run_ticket(void *user, int32_t value, TaskKind kind, Handle &&handle)
{
	auto *ticket = static_cast<TaskTicket<Object> *>(user);
	ticket->context->with([&](Object *object) { handle(object, ticket->tag, value); });
	if (ends_task(kind, value)) {
		delete ticket;
		live_task_tickets()--;
	}
}

} // namespace vuk_moq
