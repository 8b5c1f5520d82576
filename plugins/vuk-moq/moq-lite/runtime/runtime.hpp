// The MoQ runtime: one Asio io_context that runs every task of the library, on a thread of its own
// or on the thread that calls block_on. Tasks are spawned onto it (spawn.hpp); this header holds
// the runtime and the root that each spawned task runs under.
#pragma once

#include "moq-lite/log/log.hpp"
#include "moq-lite/panic.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/runtime/wait-list.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace moq_lite {

class Runtime;

namespace detail {

// A spawned task: its frames, its span, its cancellation, and the list of those who wait for its end.
class TaskRoot : public std::enable_shared_from_this<TaskRoot> {
      public:
	TaskRoot(Runtime &runtime, log::Span span) : runtime_(&runtime), span_(std::move(span)) {}
	TaskRoot(const TaskRoot &) = delete;
	TaskRoot &operator=(const TaskRoot &) = delete;
	virtual ~TaskRoot() = default;

	Runtime &runtime() const { return *runtime_; }

	// From any thread: the task re-checks what it waits on, on its own thread, soon (within the
	// runtime's open turn, at its end).
	void wake() { schedule_wake(true); }
	// The same, behind everything already queued, whatever turn is open: a yield.
	void wake_behind_queue() { schedule_wake(false); }
	// From any thread: every wait of the task throws Cancelled from now on; one that has not
	// started never runs.
	void request_cancel();
	bool cancel_requested() const { return cancel_requested_.load(std::memory_order_acquire); }
	bool finished() const { return finished_.load(std::memory_order_acquire); }
	WaitList &completion() { return completion_; }

	// On the runtime thread, by the awaiters of the kit.
	void park(Suspension &suspension) { suspension_ = &suspension; }
	void unpark(Suspension &suspension)
	{
		if (suspension_ == &suspension)
			suspension_ = nullptr;
	}
	// Resumes a coroutine of this task and collects the outcome once the top frame is done.
	void resume(std::coroutine_handle<> coroutine);
	// The same, ending the wait the task was parked in (an operation completing on its own).
	void resume_from(Suspension &suspension, std::coroutine_handle<> coroutine)
	{
		unpark(suspension);
		resume(coroutine);
	}

	void start();
	// Runtime shutdown: the frames go without running on.
	void abandon();

      protected:
	void set_top(std::coroutine_handle<> top) { top_ = top; }
	// Takes the outcome out of the finished top frame (nothing when cancelled) and frees the frames.
	virtual void collect(bool cancelled) = 0;

      private:
	friend class moq_lite::Runtime;
	void schedule_wake(bool may_join_turn);
	void poke();
	// A wake-up arriving: the next one is scheduled again.
	void take_wake();
	void finish(bool cancelled);

	Runtime *runtime_;
	log::Span span_;
	std::coroutine_handle<> top_;
	std::atomic<bool> cancel_requested_{false};
	std::atomic<bool> wake_posted_{false};
	std::atomic<bool> finished_{false};
	bool started_ = false;
	Suspension *suspension_ = nullptr;
	WaitList completion_;
	std::list<std::shared_ptr<TaskRoot>>::iterator registration_;
};

// A registration that wakes a task.
class TaskWaiter final : public Waiter {
      public:
	TaskWaiter() : Waiter(&TaskWaiter::fire) {}
	// Registrations do not move with their branch; a branch only moves before it subscribes.
	TaskWaiter(TaskWaiter &&) noexcept : Waiter(&TaskWaiter::fire) {}
	~TaskWaiter() { remove(); }

	void attach(WaitList &list, TaskRoot &root)
	{
		root_ = &root;
		list.add(*this);
	}
	void detach() { remove(); }

      private:
	static void fire(Waiter &waiter) { static_cast<TaskWaiter &>(waiter).root_->wake(); }
	TaskRoot *root_ = nullptr;
};

// Something large to free a part at a time.
class Reclaimable {
      public:
	virtual ~Reclaimable() = default;
	// Frees up to `count` of its items: the count freed, fewer only once none is left.
	virtual size_t free_some(size_t count) = 0;
};

// Any exception other than Cancelled leaving a task is a fault: it stops the program.
void check_cancelled(std::exception_ptr exception);

template <class T> class SpawnedTask final : public TaskRoot {
      public:
	SpawnedTask(Runtime &runtime, log::Span span, Task<T> task)
	    : TaskRoot(runtime, std::move(span)), task_(std::move(task))
	{
		invariant(static_cast<bool>(task_), "spawning an empty task");
		task_.handle_.promise().root = this;
		set_top(task_.handle_);
	}

	// The task's result; nothing when it was cancelled or the result was taken already.
	std::optional<ValueOf<T>> take_outcome() { return std::exchange(outcome_, std::nullopt); }

      private:
	void collect(bool cancelled) override
	{
		if (!cancelled && task_) {
			auto &promise = task_.handle_.promise();
			if (promise.exception)
				check_cancelled(promise.exception);
			else if constexpr (std::is_void_v<T>)
				outcome_.emplace();
			else
				outcome_.emplace(std::move(*promise.value));
		}
		task_ = Task<T>();
	}

	Task<T> task_;
	std::optional<ValueOf<T>> outcome_;
};

} // namespace detail

class Runtime {
      public:
	using Executor = asio::io_context::executor_type;

	// A turn of the runtime's thread: what it wakes or starts of this runtime's tasks runs at its
	// end, ahead of the queue. A frame's way from its datagram to the reader of its track is a
	// chain of hand-overs (the stream's task, the group's, the track reader); through the queue
	// each one waits behind the work of every other connection, in one turn they follow at once.
	// Nested turns join the outermost. Handlers that may wake tasks open one outside their locks,
	// since the woken tasks run where it closes.
	class Turn {
	      public:
		explicit Turn(Runtime &runtime);
		~Turn();
		Turn(const Turn &) = delete;
		Turn &operator=(const Turn &) = delete;

	      private:
		Runtime *outermost_ = nullptr;
	};

	Runtime();
	// Stops the thread and frees every task still alive, without running it on.
	~Runtime();
	Runtime(const Runtime &) = delete;
	Runtime &operator=(const Runtime &) = delete;

	Executor executor() { return io_.get_executor(); }
	asio::io_context &io() { return io_; }

	// Runs the runtime on a thread of its own from now on.
	void start(std::string thread_name = "moq-runtime");
	bool started() const { return thread_.joinable(); }
	bool in_runtime_thread() const;

	// Runs the task to its end and returns its result. Without a thread of its own the runtime
	// runs on the calling thread meanwhile; never call it from a task of this runtime.
	template <class T> T block_on(Task<T> task);
	// Without a thread of its own: runs whatever is ready on the calling thread; the handlers run.
	size_t run_pending();

	// Tasks started and not yet finished (read it on the runtime's thread).
	size_t live_tasks() const { return live_.size(); }

	// The library's process-wide runtime, started on first use on its own thread "libmoq".
	static Runtime &library();
	// The runtime of the running task, or of the thread running a runtime; null elsewhere.
	static Runtime *current();

	// Queues a root to start; used by the spawn functions.
	void launch(std::shared_ptr<detail::TaskRoot> root);

	// On the runtime's thread: frees the item a part at a time, at a pace that leaves the thread
	// to its live work. Many large things dropped at one moment (every subscriber of a track
	// moving to its next group) would otherwise stall delivery for as long as all of them take.
	void reclaim(std::unique_ptr<detail::Reclaimable> item);

      private:
	friend class detail::TaskRoot;
	struct TurnEntry {
		std::shared_ptr<detail::TaskRoot> root;
		bool start;
	};
	bool accepting() const { return accepting_.load(std::memory_order_acquire); }
	// Within a turn of this runtime on this thread: takes the root, which runs at the turn's end.
	// False, with the root left as it was, when there is no such turn or it has run its share.
	bool join_turn(std::shared_ptr<detail::TaskRoot> &root, bool start);
	void run_turn();
	void adopt(std::shared_ptr<detail::TaskRoot> root);
	void forget(detail::TaskRoot &root);
	void wait_finished(detail::TaskRoot &root);
	void arm_reclaim();
	void reclaim_next();

	asio::io_context io_;
	std::atomic<bool> accepting_{true};
	std::optional<asio::executor_work_guard<Executor>> work_;
	std::thread thread_;
	std::list<std::shared_ptr<detail::TaskRoot>> live_;
	// The roots the open turn runs at its end, in the order they were woken.
	std::vector<TurnEntry> turn_ready_;
	std::deque<std::unique_ptr<detail::Reclaimable>> reclaiming_;
	asio::steady_timer reclaim_timer_{io_};
	bool reclaim_armed_ = false;
};

template <class T> T Runtime::block_on(Task<T> task)
{
	auto root = std::make_shared<detail::SpawnedTask<T>>(*this, log::Span::current(), std::move(task));
	launch(root);
	wait_finished(*root);
	auto outcome = root->take_outcome();
	invariant(outcome.has_value(), "a task run by block_on was cancelled");
	if constexpr (!std::is_void_v<T>)
		return std::move(*outcome);
}

} // namespace moq_lite
