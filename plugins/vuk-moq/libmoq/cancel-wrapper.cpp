// The cancel wrapper of the session, catalog and track tasks.
#include "libmoq/cancel-wrapper.hpp"

#include "libmoq/runtime-start.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/runtime/spawn.hpp"

namespace moq {
namespace {

struct OwnEntry {
	IdTable<TaskEntry> State::*table;
	uint32_t id;
	uint64_t serial;
};

moq_lite::Task<void> cancel_wrapper(moq_lite::Task<TaskEnd> work, moq_lite::OneshotReceiver<> cancel, TaskEnd cancelled,
				    Callback callback, OwnEntry own)
{
	// Random order: a cancel that comes together with the end may win either way.
	auto racing = moq_lite::race(moq_lite::Order::Random, std::move(work), cancel.recv());
	auto outcome = co_await std::move(racing);
	TaskEnd end = outcome.index() == 0 ? std::move(outcome.get<0>()) : std::move(cancelled);
	callback(end ? report(*end) : 0);

	std::optional<TaskEntry> removed;
	State &shared = state();
	{
		std::lock_guard guard(shared.lock);
		auto &table = shared.*own.table;
		// A close entry may have removed it, and the slot may since hold another task's entry.
		if (TaskEntry *entry = table.get(own.id); entry && entry->serial == own.serial)
			removed = table.remove(own.id);
	}
}

} // namespace

Outcome start_task(State &state, IdTable<TaskEntry> State::*table, moq_lite::Task<TaskEnd> work, TaskEnd cancelled,
		   Callback callback)
{
	auto [sender, receiver] = moq_lite::oneshot<>();
	const uint64_t serial = state.next_serial++;
	const uint32_t id = (state.*table).insert(TaskEntry{std::move(sender), serial});
	Outcome checked = checked_id(state.*table, id);
	if (!checked.ok())
		return checked;
	moq_lite::spawn_on(library_runtime(), cancel_wrapper(std::move(work), std::move(receiver), std::move(cancelled),
							     callback, OwnEntry{table, id, serial}));
	return checked;
}

} // namespace moq
