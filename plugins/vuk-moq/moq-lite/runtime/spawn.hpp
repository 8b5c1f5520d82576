// Starting tasks: detached ones that nothing waits for, and child tasks whose handle can wait for
// the end, cancel, or both; dropping a child's handle cancels the child. Every spawned task runs
// within the logging span it is given, by default the one current at the spawn.
#pragma once

#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/task.hpp"

#include <memory>
#include <optional>

namespace moq_lite {

namespace detail {
// The runtime of the running task or thread, else the library's.
Runtime &spawn_target();
} // namespace detail

template <class T> class ChildTask {
      public:
	using Value = detail::ValueOf<T>;

	ChildTask() = default;
	explicit ChildTask(std::shared_ptr<detail::SpawnedTask<T>> task) : task_(std::move(task)) {}
	ChildTask(ChildTask &&other) noexcept = default;
	ChildTask &operator=(ChildTask &&other) noexcept
	{
		if (this != &other) {
			cancel();
			task_ = std::move(other.task_);
		}
		return *this;
	}
	~ChildTask() { cancel(); }

	explicit operator bool() const { return task_ != nullptr; }
	bool finished() const { return !task_ || task_->finished(); }

	// Requests cancellation; the child unwinds at its next wait (or never starts).
	void cancel()
	{
		if (task_)
			task_->request_cancel();
	}
	// Lets the child run on with nobody waiting for it.
	void detach() { task_.reset(); }

	// Ready when the child has finished: its result, or nothing when it was cancelled. The result
	// is handed out once.
	class Done : public BranchAwaitable<Done> {
	      public:
		using Output = std::optional<Value>;
		explicit Done(detail::SpawnedTask<T> *task) : task_(task) {}

		std::optional<Output> poll()
		{
			if (!task_)
				return Output();
			if (!task_->finished())
				return std::nullopt;
			return Output(task_->take_outcome());
		}
		void subscribe(detail::TaskRoot &root)
		{
			if (task_)
				waiter_.attach(task_->completion(), root);
		}
		void unsubscribe() { waiter_.detach(); }

	      private:
		detail::SpawnedTask<T> *task_;
		detail::TaskWaiter waiter_;
	};

	Done done() { return Done(task_.get()); }
	Done join() { return done(); }
	// Cancels, then waits until the child has gone through its unwinding.
	Done stop()
	{
		cancel();
		return done();
	}

      private:
	std::shared_ptr<detail::SpawnedTask<T>> task_;
};

template <class T> ChildTask<T> spawn_child_on(Runtime &runtime, Task<T> task, log::Span span = log::Span::current())
{
	auto root = std::make_shared<detail::SpawnedTask<T>>(runtime, std::move(span), std::move(task));
	runtime.launch(root);
	return ChildTask<T>(std::move(root));
}

template <class T> ChildTask<T> spawn_child(Task<T> task, log::Span span = log::Span::current())
{
	return spawn_child_on(detail::spawn_target(), std::move(task), std::move(span));
}

// Starts a task that nobody joins; it ends on its own.
inline void spawn_on(Runtime &runtime, Task<void> task, log::Span span = log::Span::current())
{
	runtime.launch(std::make_shared<detail::SpawnedTask<void>>(runtime, std::move(span), std::move(task)));
}

inline void spawn(Task<void> task, log::Span span = log::Span::current())
{
	spawn_on(detail::spawn_target(), std::move(task), std::move(span));
}

} // namespace moq_lite
