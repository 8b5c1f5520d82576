/* Process-wide profiler of named scopes: per-thread call trees merged into per-root histograms,
 * snapshots, the two log reports and CSV (plain or gzip) dumps. */
#pragma once

#include "c99defs.h"
#include "darray.h"

VUK_C_BEGIN

typedef struct profiler_snapshot profiler_snapshot;
typedef struct profiler_snapshot_entry profiler_snapshot_entry;
typedef struct profiler_name_store profiler_name_store;

/* One histogram bucket: a duration or interval in whole microseconds and how often it occurred. */
struct profiler_time_count {
	uint64_t time_delta;
	uint64_t count;
};
typedef struct profiler_time_count profiler_time_count;

/* Sorted by time, largest first. */
typedef DARRAY(profiler_time_count) profiler_time_counts;

/* ---- Recording; names are matched by pointer, so pass literals or stored names ---- */

EXPORT void profiler_start(void);
EXPORT void profiler_stop(void);
EXPORT void profile_register_root(const char *name, uint64_t expected_time_between_calls);
EXPORT void profile_reenable_thread(void);
EXPORT void profile_start(const char *name);
EXPORT void profile_end(const char *name);

/* Log the reports of snap, or of a snapshot taken for the purpose when snap is null. */
EXPORT void profiler_print(profiler_snapshot *snap);
EXPORT void profiler_print_time_between_calls(profiler_snapshot *snap);

EXPORT void profiler_free(void);

/* ---- Name store: formatted names that live until the store is freed ---- */

/* A new store: free it, with every name in it, with profiler_name_store_free. */
EXPORT profiler_name_store *profiler_name_store_create(void);
EXPORT void profiler_name_store_free(profiler_name_store *store);
/* The formatted name, owned by the store. */
EXPORT const char *profile_store_name(profiler_name_store *store, const char *format, ...) PRINTFATTR(2, 3);

/* ---- Snapshots ---- */

typedef bool (*profiler_entry_enum_func)(void *context, profiler_snapshot_entry *entry);
/* Sets *remove to drop the root; answers false to stop. */
typedef bool (*profiler_entry_filter_func)(void *context, profiler_snapshot_entry *entry, bool *remove);

/* A copy of every root's figures as they are now: free it with profile_snapshot_free. Entries and
 * their names belong to the snapshot. */
EXPORT profiler_snapshot *profile_snapshot_create(void);
EXPORT void profile_snapshot_free(profiler_snapshot *snap);

/* False when the file cannot be opened or a write fails. */
EXPORT bool profiler_snapshot_dump_csv(const profiler_snapshot *snap, const char *filename);
EXPORT bool profiler_snapshot_dump_csv_gz(const profiler_snapshot *snap, const char *filename);

EXPORT size_t profiler_snapshot_num_roots(profiler_snapshot *snap);
EXPORT void profiler_snapshot_enumerate_roots(profiler_snapshot *snap, profiler_entry_enum_func func, void *context);
EXPORT void profiler_snapshot_filter_roots(profiler_snapshot *snap, profiler_entry_filter_func func, void *context);

EXPORT size_t profiler_snapshot_num_children(profiler_snapshot_entry *entry);
EXPORT void profiler_snapshot_enumerate_children(profiler_snapshot_entry *entry, profiler_entry_enum_func func,
						 void *context);

EXPORT const char *profiler_snapshot_entry_name(profiler_snapshot_entry *entry);
EXPORT profiler_time_counts *profiler_snapshot_entry_times(profiler_snapshot_entry *entry);
EXPORT uint64_t profiler_snapshot_entry_min_time(profiler_snapshot_entry *entry);
EXPORT uint64_t profiler_snapshot_entry_max_time(profiler_snapshot_entry *entry);
EXPORT uint64_t profiler_snapshot_entry_overall_count(profiler_snapshot_entry *entry);
EXPORT profiler_time_counts *profiler_snapshot_entry_times_between_calls(profiler_snapshot_entry *entry);
EXPORT uint64_t profiler_snapshot_entry_expected_time_between_calls(profiler_snapshot_entry *entry);
EXPORT uint64_t profiler_snapshot_entry_min_time_between_calls(profiler_snapshot_entry *entry);
EXPORT uint64_t profiler_snapshot_entry_max_time_between_calls(profiler_snapshot_entry *entry);
EXPORT uint64_t profiler_snapshot_entry_overall_between_calls_count(profiler_snapshot_entry *entry);

VUK_C_END
