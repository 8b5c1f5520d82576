// Task<T>: a lazily started coroutine of the MoQ runtime. A task runs when awaited by another task
// or when spawned; a spawned chain of tasks shares one root that carries its runtime, its logging
// span and its cancellation. Cancellation is the only thing that unwinds: every wait of a cancelled
// task throws Cancelled, which ends the chain.
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace moq_lite {

class Cancelled final : public std::exception {
      public:
	const char *what() const noexcept override { return "task cancelled"; }
};

template <class T = void> class Task;

namespace detail {

class TaskRoot;
template <class T> class SpawnedTask;

// What a task that returns nothing yields to those who wait for it.
template <class T> using ValueOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// The wait a suspended task is parked in. The runtime calls it on its thread; each returns the
// coroutine to resume, or nothing to stay parked.
class Suspension {
      public:
	// A source the task waits on changed (or nothing did: wake-ups may be spurious).
	virtual std::coroutine_handle<> on_wake() = 0;
	// The task was cancelled; the wait is to end and its resumption to throw Cancelled.
	virtual std::coroutine_handle<> on_cancel() = 0;

      protected:
	~Suspension() = default;
};

struct PromiseBase {
	TaskRoot *root = nullptr;
	std::coroutine_handle<> continuation;
	std::exception_ptr exception;
	// The awaiting task is still starting this one: a finish now just hands control back to it.
	bool starting = false;
	bool finished_while_starting = false;

	std::suspend_always initial_suspend() noexcept { return {}; }

	// Resumes the awaiting task directly rather than by symmetric transfer, which unoptimised
	// builds do not turn into a jump: a loop over tasks that finish at once must not grow the stack.
	struct FinalAwaiter {
		bool await_ready() noexcept { return false; }
		template <class P> void await_suspend(std::coroutine_handle<P> self) noexcept
		{
			PromiseBase &promise = self.promise();
			if (promise.starting) {
				promise.finished_while_starting = true;
				return;
			}
			if (promise.continuation)
				promise.continuation.resume();
		}
		void await_resume() noexcept {}
	};
	FinalAwaiter final_suspend() noexcept { return {}; }
	void unhandled_exception() noexcept { exception = std::current_exception(); }
};

template <class T> struct Promise : PromiseBase {
	std::optional<T> value;
	Task<T> get_return_object() noexcept;
	void return_value(T result) { value.emplace(std::move(result)); }
};

template <> struct Promise<void> : PromiseBase {
	Task<void> get_return_object() noexcept;
	void return_void() noexcept {}
};

// The root of the task running on this thread right now, if any.
TaskRoot *current_root();

} // namespace detail

template <class T> class [[nodiscard]] Task {
      public:
	using promise_type = detail::Promise<T>;
	using Handle = std::coroutine_handle<promise_type>;

	Task() = default;
	Task(Task &&other) noexcept : handle_(std::exchange(other.handle_, {})) {}
	Task &operator=(Task &&other) noexcept
	{
		if (this != &other) {
			if (handle_)
				handle_.destroy();
			handle_ = std::exchange(other.handle_, {});
		}
		return *this;
	}
	~Task()
	{
		if (handle_)
			handle_.destroy();
	}

	explicit operator bool() const { return static_cast<bool>(handle_); }

	class Awaiter {
	      public:
		explicit Awaiter(Handle handle) : handle_(handle) {}
		bool await_ready() const noexcept { return false; }
		// Runs the task here; the awaiting one suspends only if the task did not finish at once.
		template <class P> bool await_suspend(std::coroutine_handle<P> parent)
		{
			auto &promise = handle_.promise();
			promise.root = parent.promise().root;
			promise.continuation = parent;
			promise.starting = true;
			handle_.resume();
			promise.starting = false;
			return !promise.finished_while_starting;
		}
		T await_resume()
		{
			auto &promise = handle_.promise();
			if (promise.exception)
				std::rethrow_exception(promise.exception);
			if constexpr (!std::is_void_v<T>)
				return std::move(*promise.value);
		}

	      private:
		Handle handle_;
	};

	// Runs the task inside the awaiting one; awaiting consumes the task.
	Awaiter operator co_await() &&noexcept { return Awaiter(handle_); }

      private:
	friend struct detail::Promise<T>;
	template <class U> friend class detail::SpawnedTask;
	explicit Task(Handle handle) : handle_(handle) {}

	Handle handle_;
};

namespace detail {

template <class T> Task<T> Promise<T>::get_return_object() noexcept
{
	return Task<T>(Task<T>::Handle::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept
{
	return Task<void>(Task<void>::Handle::from_promise(*this));
}

} // namespace detail

} // namespace moq_lite
