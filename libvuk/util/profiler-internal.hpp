// The profiler's histogram table and snapshot records, shared by its recording, report and dump
// sources.
#pragma once

#include "profiler.h"
#include "bmem.h"

#include <cstddef>
#include <cstdint>

namespace vuk_profiler {

// Nanoseconds to whole microseconds, rounding half up.
inline uint64_t usec_from_ns(uint64_t ns)
{
	return (ns + 500) / 1000;
}

struct time_slot {
	size_t probes; // 0 marks a free slot
	uint64_t time_delta;
	uint64_t count;
};

// Open addressing with Robin Hood displacement; growth moves old slots a few per insertion.
struct time_table {
	size_t size;
	size_t occupied;
	size_t max_probe_count;
	time_slot *slots;
	size_t old_start_index;
	size_t old_occupied;
	size_t old_size;
	time_slot *old_slots;
};

constexpr size_t kMigrationsPerInsert = 8;

inline void table_init(time_table &table)
{
	table = {};
	table.size = 1;
	table.slots = static_cast<time_slot *>(bzalloc(sizeof(time_slot)));
}

inline void table_free(time_table &table)
{
	bfree(table.slots);
	bfree(table.old_slots);
	table = {};
}

inline void table_insert_current(time_table &table, uint64_t time, uint64_t count);

inline void table_migrate(time_table &table, size_t limit)
{
	if (!table.old_slots)
		return;
	if (!table.old_occupied || table.old_start_index >= table.old_size) {
		bfree(table.old_slots);
		table.old_slots = nullptr;
		table.old_size = 0;
		table.old_occupied = 0;
		return;
	}
	// Fields are read afresh each round: an insertion may grow the table and replace the old
	// array.
	while (limit && table.old_slots && table.old_occupied && table.old_start_index < table.old_size) {
		time_slot slot = table.old_slots[table.old_start_index++];
		if (!slot.probes)
			continue;
		table.old_occupied--;
		limit--;
		table_insert_current(table, slot.time_delta, slot.count);
	}
}

inline void table_migrate_all(time_table &table)
{
	while (table.old_slots)
		table_migrate(table, SIZE_MAX);
}

inline void table_grow(time_table &table)
{
	table_migrate_all(table);
	table.old_slots = table.slots;
	table.old_size = table.size;
	table.old_occupied = table.occupied;
	table.old_start_index = 0;

	table.size = table.size * 2 > 16 ? table.size * 2 : 16;
	table.slots = static_cast<time_slot *>(bzalloc(sizeof(time_slot) * table.size));
	table.occupied = 0;
	table.max_probe_count = 0;
}

inline void table_insert_current(time_table &table, uint64_t time, uint64_t count)
{
	size_t start = time % table.size;
	size_t probe = 1;
	for (;;) {
		time_slot &slot = table.slots[(start + probe) % table.size];
		if (!slot.probes) {
			slot = {probe, time, count};
			table.occupied++;
			if (probe > table.max_probe_count)
				table.max_probe_count = probe;
			return;
		}
		if (slot.time_delta == time) {
			slot.count += count;
			return;
		}
		if (slot.probes >= probe) {
			probe++;
			continue;
		}
		if (static_cast<double>(table.occupied) / static_cast<double>(table.size) > 0.7) {
			table_grow(table);
			start = time % table.size;
			probe = 1;
			continue;
		}
		// The resident is nearer its home than the newcomer: the newcomer takes its place.
		time_slot displaced = slot;
		slot = {probe, time, count};
		if (probe > table.max_probe_count)
			table.max_probe_count = probe;
		time = displaced.time_delta;
		count = displaced.count;
		probe = displaced.probes + 1;
		start = time % table.size;
	}
}

inline void table_insert(time_table &table, uint64_t time, uint64_t count)
{
	table_migrate(table, kMigrationsPerInsert);
	table_insert_current(table, time, count);
}

} // namespace vuk_profiler

struct profiler_snapshot_entry {
	const char *name;
	profiler_time_counts times;
	uint64_t min_time;
	uint64_t max_time;
	uint64_t overall_count;
	profiler_time_counts times_between_calls;
	uint64_t expected_time_between_calls;
	uint64_t min_time_between_calls;
	uint64_t max_time_between_calls;
	uint64_t overall_between_calls_count;
	DARRAY(struct profiler_snapshot_entry) children;
};

struct profiler_snapshot {
	DARRAY(profiler_snapshot_entry) roots;
};
