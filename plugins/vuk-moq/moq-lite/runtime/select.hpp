// select: waits on several branches at once and takes the first that is ready. Readiness-based: a
// branch is polled for a result and, while none is ready, subscribed for wake-ups; nothing runs
// in the background, so a branch that loses gives up nothing. Each pass polls from a random
// starting branch (then cyclically) or in a fixed order of preference. Registrations are removed on
// every exit: a result, cancellation, or the frame going away.
#pragma once

#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/task.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace moq_lite {

enum class Order {
	Random, // a uniformly drawn first branch on every pass, then the others in cyclic order
	Fixed,  // the first ready branch in argument order
};

// Seeds this thread's draws of the random order, for repeatable tests.
void select_seed(uint64_t seed);

namespace detail {
uint64_t select_draw();
}

// A branch: poll() takes the result when one is ready and otherwise has no effect; subscribe()
// registers the task for wake-ups from the branch's sources, unsubscribe() removes that again.
template <class B>
concept Branch = requires(B &branch, detail::TaskRoot &root)
{
	typename B::Output;
	{
		branch.poll()
		} -> std::same_as<std::optional<typename B::Output>>;
	branch.subscribe(root);
	branch.unsubscribe();
};

// The outcome of a select: which branch won and its output, or no branch when none took part.
template <class... Outputs> class Selected {
      public:
	static constexpr size_t none = static_cast<size_t>(-1);

	Selected() = default;
	template <size_t I, class... A> static Selected make(A &&...arguments)
	{
		Selected selected;
		selected.state_.template emplace<I + 1>(std::forward<A>(arguments)...);
		return selected;
	}

	size_t index() const { return state_.index() == 0 ? none : state_.index() - 1; }
	bool empty() const { return state_.index() == 0; }
	template <size_t I> auto &get() { return std::get<I + 1>(state_); }
	template <size_t I> const auto &get() const { return std::get<I + 1>(state_); }

      private:
	std::variant<std::monostate, Outputs...> state_;
};

// A branch that takes part only when the condition holds at the select.
template <Branch B> class When {
      public:
	using Output = typename B::Output;
	When(bool takes_part, B branch) : takes_part_(takes_part), branch_(std::move(branch)) {}

	bool takes_part() const { return takes_part_; }
	std::optional<Output> poll() { return branch_.poll(); }
	void subscribe(detail::TaskRoot &root) { branch_.subscribe(root); }
	void unsubscribe() { branch_.unsubscribe(); }

      private:
	bool takes_part_;
	B branch_;
};

template <Branch B> When<B> when(bool takes_part, B branch)
{
	return When<B>(takes_part, std::move(branch));
}

namespace detail {

template <class B> bool takes_part(const B &branch)
{
	if constexpr (requires { branch.takes_part(); })
		return branch.takes_part();
	else
		return true;
}

template <class... Bs> class SelectAwaiter : public Suspension {
      public:
	using Result = Selected<typename std::remove_cvref_t<Bs>::Output...>;

	template <class... A>
	explicit SelectAwaiter(Order order, A &&...branches) : order_(order), branches_(std::forward<A>(branches)...)
	{
	}
	SelectAwaiter(const SelectAwaiter &) = delete;
	SelectAwaiter &operator=(const SelectAwaiter &) = delete;
	~SelectAwaiter()
	{
		unsubscribe_all();
		if (root_)
			root_->unpark(*this);
	}

	bool await_ready()
	{
		TaskRoot *root = current_root();
		if (root && root->cancel_requested()) {
			cancelled_ = true;
			return true;
		}
		return poll_all();
	}

	template <class P> bool await_suspend(std::coroutine_handle<P> coroutine)
	{
		root_ = coroutine.promise().root;
		subscribe_all();
		// Sources that changed before the registrations took hold are seen here.
		if (poll_all()) {
			unsubscribe_all();
			return false;
		}
		coroutine_ = coroutine;
		root_->park(*this);
		return true;
	}

	Result await_resume()
	{
		if (cancelled_)
			throw Cancelled();
		return std::move(*result_);
	}

	std::coroutine_handle<> on_wake() override
	{
		if (!poll_all())
			return {};
		unsubscribe_all();
		return coroutine_;
	}

	std::coroutine_handle<> on_cancel() override
	{
		unsubscribe_all();
		cancelled_ = true;
		return coroutine_;
	}

      private:
	static constexpr size_t count = sizeof...(Bs);
	using Indices = std::index_sequence_for<Bs...>;

	template <size_t... I> void participants(std::array<uint8_t, count> &list, size_t &n, std::index_sequence<I...>)
	{
		((takes_part(std::get<I>(branches_)) ? (list[n++] = I, 0) : 0), ...);
	}

	template <size_t I> bool poll_at()
	{
		auto output = std::get<I>(branches_).poll();
		if (!output)
			return false;
		result_.emplace(Result::template make<I>(std::move(*output)));
		return true;
	}

	template <size_t... I> bool poll_index(size_t index, std::index_sequence<I...>)
	{
		bool ready = false;
		((index == I ? (ready = poll_at<I>(), true) : false) || ...);
		return ready;
	}

	bool poll_all()
	{
		std::array<uint8_t, count> list{};
		size_t n = 0;
		participants(list, n, Indices());
		if (n == 0) {
			result_.emplace();
			return true;
		}
		const size_t first = order_ == Order::Random ? static_cast<size_t>(select_draw() % n) : 0;
		for (size_t k = 0; k < n; ++k)
			if (poll_index(list[(first + k) % n], Indices()))
				return true;
		return false;
	}

	template <size_t... I> void subscribe_each(std::index_sequence<I...>)
	{
		((takes_part(std::get<I>(branches_)) ? std::get<I>(branches_).subscribe(*root_) : void()), ...);
	}
	template <size_t... I> void unsubscribe_each(std::index_sequence<I...>)
	{
		(std::get<I>(branches_).unsubscribe(), ...);
	}

	void subscribe_all()
	{
		subscribe_each(Indices());
		subscribed_ = true;
	}
	void unsubscribe_all()
	{
		if (!subscribed_)
			return;
		unsubscribe_each(Indices());
		subscribed_ = false;
	}

	Order order_;
	std::tuple<Bs...> branches_;
	std::optional<Result> result_;
	TaskRoot *root_ = nullptr;
	std::coroutine_handle<> coroutine_;
	bool subscribed_ = false;
	bool cancelled_ = false;
};

// Awaiting one branch on its own gives its output directly.
template <class B> class SingleAwaiter : public SelectAwaiter<B> {
      public:
	explicit SingleAwaiter(B &&branch) : SelectAwaiter<B>(Order::Fixed, std::move(branch)) {}
	typename B::Output await_resume() { return std::move(SelectAwaiter<B>::await_resume().template get<0>()); }
};

} // namespace detail

// Branches given as lvalues are used in place; temporaries are moved into the wait.
template <class... Bs>
requires(sizeof...(Bs) > 0 && sizeof...(Bs) < 256 &&
	 (Branch<std::remove_cvref_t<Bs>> && ...)) detail::SelectAwaiter<Bs...> select(Order order, Bs &&...branches)
{
	return detail::SelectAwaiter<Bs...>(order, std::forward<Bs>(branches)...);
}

// Makes a branch awaitable on its own: co_await receiver.recv().
template <class Derived> class BranchAwaitable {
      public:
	auto operator co_await() && { return detail::SingleAwaiter<Derived>(std::move(static_cast<Derived &>(*this))); }
};

} // namespace moq_lite
