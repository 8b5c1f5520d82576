// race: runs several operations at once and takes the first to finish. A task argument runs as a
// child task; a branch argument is waited on in place. Every losing child is cancelled and has
// finished unwinding before race returns, so what it held is released by then.
#pragma once

#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/runtime/task.hpp"

#include <optional>
#include <variant>

#include <tuple>
#include <utility>

namespace moq_lite {

namespace detail {

// Takes no part; stands in for the join of an operation that is not a task.
struct NoBranch {
	using Output = std::monostate;
	std::optional<std::monostate> poll() { return std::nullopt; }
	void subscribe(TaskRoot &) {}
	void unsubscribe() {}
};

template <class A> class Racer {
      public:
	using Output = typename A::Output;
	explicit Racer(A branch) : branch_(std::move(branch)) {}
	A &branch() { return branch_; }
	Output finish(Output output) { return output; }
	void cancel() {}
	bool running() const { return false; }
	NoBranch join() { return {}; }

      private:
	A branch_;
};

template <class T> class Racer<Task<T>> {
      public:
	using Output = ValueOf<T>;
	explicit Racer(Task<T> task) : child_(spawn_child(std::move(task))) {}
	typename ChildTask<T>::Done branch() { return child_.done(); }
	// A child cancelled from outside means this task is going away too.
	Output finish(std::optional<Output> output)
	{
		if (!output)
			throw Cancelled();
		return std::move(*output);
	}
	void cancel() { child_.cancel(); }
	bool running() const { return !child_.finished(); }
	typename ChildTask<T>::Done join() { return child_.done(); }

      private:
	ChildTask<T> child_;
};

template <class... A, size_t... I>
auto race_wait(Order order, std::tuple<Racer<A>...> &racers, std::index_sequence<I...>)
{
	return select(order, std::get<I>(racers).branch()...);
}

template <class... A, size_t... I> auto race_join(std::tuple<Racer<A>...> &racers, std::index_sequence<I...>)
{
	return select(Order::Fixed, when(std::get<I>(racers).running(), std::get<I>(racers).join())...);
}

// Cancels every child but the winner, then waits until they all have finished.
template <class... A, size_t... I>
Task<void> stop_losers(std::tuple<Racer<A>...> &racers, size_t winner, std::index_sequence<I...> indices)
{
	((I != winner ? std::get<I>(racers).cancel() : void()), ...);
	for (;;) {
		auto joining = race_join(racers, indices);
		auto joined = co_await joining;
		if (joined.empty())
			co_return;
	}
}

template <class Result, class Racers, class Outcome, size_t I>
void take_winner(Result &result, Racers &racers, Outcome &outcome)
{
	if (outcome.index() == I)
		result = Result::template make<I>(std::get<I>(racers).finish(std::move(outcome.template get<I>())));
}

template <class Result, class Racers, class Outcome, size_t... I>
Result winner_of(Racers &racers, Outcome &outcome, std::index_sequence<I...>)
{
	Result result;
	(take_winner<Result, Racers, Outcome, I>(result, racers, outcome), ...);
	return result;
}

} // namespace detail

template <class... A> Task<Selected<typename detail::Racer<A>::Output...>> race(Order order, A... operations)
{
	using Result = Selected<typename detail::Racer<A>::Output...>;
	using Racers = std::tuple<detail::Racer<A>...>;
	const auto indices = std::index_sequence_for<A...>();
	Racers racers(detail::Racer<A>(std::move(operations))...);
	auto waiting = detail::race_wait(order, racers, indices);
	auto outcome = co_await waiting;
	auto stopping = detail::stop_losers(racers, outcome.index(), indices);
	co_await std::move(stopping);
	co_return detail::winner_of<Result>(racers, outcome, indices);
}

} // namespace moq_lite
