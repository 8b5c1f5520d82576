// Asio operations awaited from tasks: pass use_task as the completion token. The operation's
// completion values come back (nothing, the one value, or a tuple); cancelling the task cancels the
// operation where Asio can, and the wait then throws Cancelled. Also sleep_for and yield_now.
#pragma once

#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/task.hpp"

#include <asio/async_result.hpp>
#include <asio/bind_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

namespace moq_lite {

struct UseTask {};
inline constexpr UseTask use_task{};

namespace detail {

// Shared by the awaiter and the completion handler, since either may go first: the handler's
// reference keeps the results, the cancellation signal and the task root alive until the operation
// has completed.
template <class... Args> struct AsioOperation {
	std::optional<std::tuple<std::decay_t<Args>...>> results;
	std::shared_ptr<TaskRoot> root;
	Suspension *suspension = nullptr;
	std::coroutine_handle<> coroutine;
	// Set when the awaiter goes before the completion; from then on suspension and coroutine may
	// dangle and must not be used.
	bool abandoned = false;
	asio::cancellation_signal signal;
};

template <class... Args> class AsioHandler {
      public:
	using cancellation_slot_type = asio::cancellation_slot;
	using executor_type = Runtime::Executor;

	explicit AsioHandler(std::shared_ptr<AsioOperation<Args...>> operation) : operation_(std::move(operation)) {}

	cancellation_slot_type get_cancellation_slot() const noexcept { return operation_->signal.slot(); }
	executor_type get_executor() const noexcept { return operation_->root->runtime().executor(); }

	void operator()(Args... args)
	{
		// Held locally because resuming the coroutine can destroy the awaiter and with it the
		// other reference.
		auto operation = std::move(operation_);
		operation->results.emplace(std::move(args)...);
		if (operation->abandoned)
			return;
		operation->root->resume_from(*operation->suspension, operation->coroutine);
	}

      private:
	std::shared_ptr<AsioOperation<Args...>> operation_;
};

template <class Initiation, class Arguments, class... Args> class AsioAwaiter final : public Suspension {
      public:
	AsioAwaiter(Initiation initiation, Arguments arguments)
	    : initiation_(std::move(initiation)), arguments_(std::move(arguments))
	{
	}
	AsioAwaiter(AsioAwaiter &&) = default;
	~AsioAwaiter()
	{
		// await_resume resets operation_ when it hands out results, so it is still set here only
		// if the coroutine was destroyed during the wait or left it by Cancelled.
		if (operation_) {
			operation_->abandoned = true;
			operation_->root->unpark(*this);
		}
	}

	bool await_ready()
	{
		TaskRoot *root = current_root();
		// A task already cancelled does not suspend, so the operation is never started and
		// await_resume throws at once.
		cancelled_ = root && root->cancel_requested();
		return cancelled_;
	}

	template <class P> void await_suspend(std::coroutine_handle<P> coroutine)
	{
		operation_ = std::make_shared<AsioOperation<Args...>>();
		operation_->root = coroutine.promise().root->shared_from_this();
		operation_->suspension = this;
		operation_->coroutine = coroutine;
		// Parked before the initiation runs, so that the suspension is in place by the time the
		// operation can complete.
		operation_->root->park(*this);
		std::apply(
			[&](auto &&...arguments) {
				std::move(initiation_)(AsioHandler<Args...>(operation_), std::move(arguments)...);
			},
			std::move(arguments_));
	}

	auto await_resume()
	{
		// cancelled_ is tested first: when it is set, await_suspend never ran and operation_ is
		// null. A cancel request also wins over an operation that completed, whose results are
		// then dropped.
		if (cancelled_ || operation_->root->cancel_requested())
			throw Cancelled();
		auto results = std::move(*operation_->results);
		operation_.reset();
		// Errors come back as values, not exceptions: a timer's async_wait completes with one
		// error_code, so awaiting it returns that error_code.
		if constexpr (sizeof...(Args) == 0)
			return;
		else if constexpr (sizeof...(Args) == 1)
			return std::get<0>(std::move(results));
		else
			return results;
	}

	// The operation completes on its own; a wake-up changes nothing.
	std::coroutine_handle<> on_wake() override { return {}; }
	// Only asks Asio to stop and gives no coroutine to resume. The task goes on when the handler
	// runs, and await_resume then throws.
	std::coroutine_handle<> on_cancel() override
	{
		operation_->signal.emit(asio::cancellation_type::terminal);
		return {};
	}

      private:
	Initiation initiation_;
	Arguments arguments_;
	std::shared_ptr<AsioOperation<Args...>> operation_;
	bool cancelled_ = false;
};

// Parks the task and requests its wake-up in the same step; on_wake then hands back the coroutine
// to resume. A cancel resumes it the same way, and await_resume turns that into Cancelled.
class YieldAwaiter final : public Suspension {
      public:
	bool await_ready() const noexcept { return false; }
	template <class P> void await_suspend(std::coroutine_handle<P> coroutine)
	{
		root_ = coroutine.promise().root;
		coroutine_ = coroutine;
		root_->park(*this);
		root_->wake_behind_queue();
	}
	void await_resume() const
	{
		if (root_->cancel_requested())
			throw Cancelled();
	}
	~YieldAwaiter()
	{
		// Null if the awaiter was never awaited, so nothing was parked.
		if (root_)
			root_->unpark(*this);
	}

	std::coroutine_handle<> on_wake() override { return coroutine_; }
	std::coroutine_handle<> on_cancel() override { return coroutine_; }

      private:
	TaskRoot *root_ = nullptr;
	std::coroutine_handle<> coroutine_;
};

} // namespace detail

// Lets everything else that is ready run first.
inline detail::YieldAwaiter yield_now()
{
	return {};
}

// Waits for the duration on the task's runtime.
Task<void> sleep_for(std::chrono::steady_clock::duration duration);

} // namespace moq_lite

template <class R, class... Args> struct asio::async_result<moq_lite::UseTask, R(Args...)> {
	template <class Initiation, class... InitArgs>
	static auto initiate(Initiation &&initiation, moq_lite::UseTask, InitArgs &&...arguments)
	{
		// Nothing starts here: the initiation and decayed copies of its arguments wait in the
		// awaiter until it is awaited. An object they refer to, such as the timer in sleep_for,
		// must outlive the wait.
		return moq_lite::detail::AsioAwaiter<std::decay_t<Initiation>, std::tuple<std::decay_t<InitArgs>...>,
						     Args...>(std::forward<Initiation>(initiation),
							      std::make_tuple(std::forward<InitArgs>(arguments)...));
	}
};
