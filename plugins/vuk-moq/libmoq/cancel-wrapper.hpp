// Running a task of the C interface under its cancel handle: the work raced against the cancel
// signal, one final callback with no lock held, then the task's own entry removed.
#pragma once

#include "libmoq/entry-frame.hpp"
#include "libmoq/error.hpp"
#include "libmoq/moq.h"
#include "libmoq/state.hpp"
#include "moq-lite/runtime/task.hpp"

#include <optional>

namespace moq {

// What a task's work ends with: nothing after a normal end (the final value 0), else its error.
using TaskEnd = std::optional<Error>;

// The callback and user pointer that a task reports through.
struct Callback {
	moq_callback function = nullptr;
	void *user = nullptr;

	void operator()(int32_t value) const
	{
		if (function)
			function(user, value);
	}
};

// Under the state lock: inserts a cancel handle into the table and starts the work on the library
// runtime under it. `cancelled` is what the task ends with when its handle is dropped. Answers the
// new id, or InvalidCode with nothing inserted or started.
Outcome start_task(State &state, IdTable<TaskEntry> State::*table, moq_lite::Task<TaskEnd> work, TaskEnd cancelled,
		   Callback callback);

} // namespace moq
