// The frame every entry of the C interface runs in: the runtime started, the interface lock held
// for the whole call, faults turned into "panic", errors logged before their code is returned.
#pragma once

#include "libmoq/error.hpp"
#include "libmoq/state.hpp"
#include "moq-lite/result.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>

namespace moq {

// 0, a new id, or the error to answer.
using Outcome = moq_lite::Result<int32_t, Error>;

namespace detail {
int32_t run_entry(Outcome (*work)(void *context), void *context);
}

// Runs the entry's own work (checks, then table work under the state lock) in the frame.
template <class Work> int32_t run_entry(Work &&work)
{
	return detail::run_entry(
		[](void *context) -> Outcome { return (*static_cast<std::remove_reference_t<Work> *>(context))(); },
		&work);
}

// The checks that need no state, in the order each entry lists them.
std::optional<Error> check_id(int32_t id);
// A null pointer stands for nothing only with length 0.
std::optional<Error> check_pointer(const void *pointer, size_t length);
// The pointer check, then UTF-8; the text is set when both pass.
std::optional<Error> check_text(const char *pointer, size_t length, std::string_view &text);

// Under the state lock, just after the insert: the id as a positive int, or InvalidCode with the
// new object removed again, so that no entry is left that nobody can name.
template <class T> Outcome checked_id(IdTable<T> &table, uint32_t id)
{
	if (id <= id_limit())
		return static_cast<int32_t>(id);
	table.remove(id);
	return Error{ErrorKind::InvalidCode, {}};
}

// An id argument as the tables know it; negative ids name nothing.
inline uint32_t table_id(int32_t id)
{
	return static_cast<uint32_t>(id);
}

// A close entry: -7 for 0, -8 for an id that names nothing; the object is dropped after the state
// lock is released.
template <class T> int32_t close_entry(int32_t id, IdTable<T> State::*table)
{
	return run_entry([&]() -> Outcome {
		if (auto error = check_id(id))
			return *error;
		std::optional<T> removed;
		{
			State &shared = state();
			std::lock_guard guard(shared.lock);
			removed = (shared.*table).remove(table_id(id));
		}
		if (!removed)
			return Error{ErrorKind::NotFound, {}};
		return 0;
	});
}

// An entry that fills *out from the object one id names: -7 for 0, InvalidPointer for a null out,
// -8 for an id that names nothing, else what `read` answers; it reads under the state lock.
template <class T, class Read> int32_t read_entry(int32_t id, IdTable<T> State::*table, const void *out, Read &&read)
{
	return run_entry([&]() -> Outcome {
		if (auto error = check_id(id))
			return *error;
		if (!out)
			return Error{ErrorKind::InvalidPointer, {}};
		State &shared = state();
		std::lock_guard guard(shared.lock);
		T *object = (shared.*table).get(table_id(id));
		if (!object)
			return Error{ErrorKind::NotFound, {}};
		return read(*object);
	});
}

// The next entry call fails inside its work as a broken invariant would; for tests.
void inject_fault();

} // namespace moq
