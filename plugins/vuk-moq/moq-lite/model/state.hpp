// What the frame, group and track states share: their outcome, how a writer sets it, and the
// reader waits. A wait is a look at the state, run on the current value first and again on every
// modification, that yields a result once it has one; when every writer went without the look
// finding anything, the reader learns Cancel.
#pragma once

#include "moq-lite/error.hpp"
#include "moq-lite/panic.hpp"
#include "moq-lite/runtime/cell.hpp"
#include "moq-lite/runtime/select.hpp"

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace moq_lite {

// How a group, frame or track ended: finished (success) or the error it was aborted with.
using Outcome = Result<void>;

// Sets the outcome, waking the readers, and gives up the writer handle. A later outcome set
// through another handle replaces this one.
template <class S> void close_state(CellWriter<S> &cell, Outcome outcome, std::string_view released_message)
{
	invariant(static_cast<bool>(cell), released_message);
	cell.modify([&](S &state) { state.closed.emplace(std::move(outcome)); });
	cell.release();
}

template <class T, class Look> class StateWait : public BranchAwaitable<StateWait<T, Look>> {
      public:
	// The look returns std::optional<Output>; Output is a Result.
	using Output = typename std::invoke_result_t<Look &, const T &>::value_type;

	StateWait(CellReader<T> &reader, Look look) : wait_(reader, std::move(look)) {}

	std::optional<Output> poll()
	{
		auto found = wait_.poll();
		if (!found)
			return std::nullopt;
		if (!*found)
			return Output(failure(Error::Cancel));
		return std::move(**found);
	}
	void subscribe(detail::TaskRoot &root) { wait_.subscribe(root); }
	void unsubscribe() { wait_.unsubscribe(); }

      private:
	typename CellReader<T>::template WaitFor<Look> wait_;
};

} // namespace moq_lite
