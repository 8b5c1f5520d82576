// Recording of profiler scopes: per-thread call trees, their merge into the root trees, snapshots.
#include "profiler-internal.hpp"
#include "base.h"
#include "dstr.h"
#include "platform.h"

#include <pthread.h>

#include <algorithm>

using namespace vuk_profiler;

namespace {

// Records nested scopes per thread and folds them into shared histograms. profile_start and
// profile_end build a tree of profile_call without locking, since the tree belongs to its thread
// until the root scope ends. merge_root then adds it to the matching profile_entry tree, under a
// mutex of that root, and keeps the call so that the next one can measure the interval between
// starts. Snapshots copy the entry trees under the same locks and are sorted afterwards. Where
// both are taken, root_mutex comes before a root's own mutex, and scope names match by pointer,
// not by text.
struct profile_call {
	const char *name;
	uint64_t start_time;
	uint64_t end_time;
	// Children are stored by value, so adding one may move its siblings. Those have already ended,
	// and parent links are followed only from open calls, so no link in use is left pointing at
	// the old place.
	DARRAY(struct profile_call) children;
	profile_call *parent;
};

struct profile_entry {
	const char *name;
	time_table times;
	// In microseconds; 0 means intervals are not recorded for this entry.
	uint64_t expected_time_between_calls;
	time_table times_between_calls;
	DARRAY(struct profile_entry) children;
};

struct profile_root {
	// Mutex and entry are allocated separately, so their addresses hold when the roots array grows
	// and moves its elements.
	pthread_mutex_t *mutex;
	const char *name;
	profile_entry *entry;
	// The last merged call of this root, owned here until the next merge replaces it or
	// profiler_free releases it.
	profile_call *prev_call;
};

// Never destroyed: a statically initialised mutex stays usable after profiler_free.
pthread_mutex_t root_mutex = PTHREAD_MUTEX_INITIALIZER;
// Read and written only under root_mutex; threads keep their own flag so that scopes need no lock.
bool enabled = false;
typedef DARRAY(profile_root) root_array;
root_array roots;

// Starts true even while the profiler is off: the thread's first finished root then finds it
// disabled and clears the flag.
thread_local bool thread_enabled = true;
// The innermost open call of this thread, or null between root scopes.
thread_local profile_call *thread_context = nullptr;

void entry_init(profile_entry &entry, const char *name)
{
	// Overwrites without freeing, so it must be given raw memory or an entry that owns nothing.
	entry = {};
	entry.name = name;
	table_init(entry.times);
	table_init(entry.times_between_calls);
}

void entry_free(profile_entry &entry)
{
	table_free(entry.times);
	table_free(entry.times_between_calls);
	for (size_t i = 0; i < entry.children.num; i++)
		entry_free(entry.children.array[i]);
	da_free(entry.children);
}

void call_free_children(profile_call &call)
{
	// Frees only what lies below the call: the call itself sits in its parent's array or, for a
	// root, in a block freed by root_call_free.
	for (size_t i = 0; i < call.children.num; i++)
		call_free_children(call.children.array[i]);
	da_free(call.children);
}

void root_call_free(profile_call *call)
{
	if (!call)
		return;
	call_free_children(*call);
	bfree(call);
}

// Called with the global mutex held.
profile_root *get_root(const char *name)
{
	for (size_t i = 0; i < roots.num; i++)
		if (roots.array[i].name == name)
			return &roots.array[i];

	profile_root root = {};
	root.name = name;
	root.mutex = static_cast<pthread_mutex_t *>(bmalloc(sizeof(pthread_mutex_t)));
	pthread_mutex_init(root.mutex, nullptr);
	root.entry = static_cast<profile_entry *>(bmalloc(sizeof(profile_entry)));
	entry_init(*root.entry, name);
	size_t index = da_push_back(roots, &root);
	// Valid only until the array grows, so callers use it or copy its pointers out before they
	// release the mutex.
	return &roots.array[index];
}

// The pointer returned holds until the next child is added to the same entry. merge_call finishes
// with it before asking for another, and its recursion adds only to deeper arrays.
profile_entry *get_child(profile_entry &entry, const char *name)
{
	for (size_t i = 0; i < entry.children.num; i++)
		if (entry.children.array[i].name == name)
			return &entry.children.array[i];
	profile_entry child;
	entry_init(child, name);
	size_t index = da_push_back(entry.children, &child);
	return &entry.children.array[index];
}

void merge_call(profile_entry &entry, const profile_call &call, const profile_call *prev_call)
{
	for (size_t i = 0; i < call.children.num; i++) {
		const profile_call &child = call.children.array[i];
		merge_call(*get_child(entry, child.name), child, nullptr);
	}
	// Children are merged with a null prev_call, so only roots collect intervals. The first call
	// of a root has no predecessor and adds none.
	if (entry.expected_time_between_calls && prev_call)
		table_insert(entry.times_between_calls, usec_from_ns(call.start_time - prev_call->start_time), 1);
	table_insert(entry.times, usec_from_ns(call.end_time - call.start_time), 1);
}

void merge_root(profile_call *call)
{
	pthread_mutex_lock(&root_mutex);
	// The profiler was stopped while this tree was being recorded: the tree is discarded and the
	// thread stops recording until profile_reenable_thread.
	if (!enabled) {
		pthread_mutex_unlock(&root_mutex);
		thread_enabled = false;
		root_call_free(call);
		return;
	}

	profile_root *root = get_root(call->name);
	profile_call *prev_call = root->prev_call;
	// Swapped while root_mutex is held, so each call is handed to exactly one successor as its
	// predecessor.
	root->prev_call = call;
	pthread_mutex_t *mutex = root->mutex;
	profile_entry *entry = root->entry;
	// Taken before root_mutex is released: a later merge of the same root must wait, and so cannot
	// free this call while it is still being read. It also lets profiler_free detect a merge in
	// progress.
	pthread_mutex_lock(mutex);
	// Released before the merge, so roots merge in parallel.
	pthread_mutex_unlock(&root_mutex);

	merge_call(*entry, *call, prev_call);
	pthread_mutex_unlock(mutex);
	// The predecessor was needed only for its start time, and no other thread can reach it any
	// more.
	root_call_free(prev_call);
}

void copy_table(time_table &table, profiler_time_counts &out, uint64_t &min_time, uint64_t &max_time, uint64_t &overall)
{
	// Entries still waiting in the old slot array would be missed by the scan below. This changes
	// the table, so the root's mutex must be held even for a copy.
	table_migrate_all(table);
	// An empty table leaves the minimum at UINT64_MAX, so readers check the overall count first.
	min_time = UINT64_MAX;
	max_time = 0;
	overall = 0;
	da_ensure_capacity(out, table.occupied);
	for (size_t i = 0; i < table.size; i++) {
		const time_slot &slot = table.slots[i];
		if (!slot.probes)
			continue;
		profiler_time_count entry = {slot.time_delta, slot.count};
		da_push_back(out, &entry);
		min_time = std::min(min_time, slot.time_delta);
		max_time = std::max(max_time, slot.time_delta);
		overall += slot.count;
	}
}

void copy_entry(profiler_snapshot_entry &out, profile_entry &entry)
{
	out = {};
	// Copies the pointer, not the text: the name must outlive the snapshot.
	out.name = entry.name;
	copy_table(entry.times, out.times, out.min_time, out.max_time, out.overall_count);
	// Without an expected interval the table is not copied, so the minimum gets the same empty
	// value copy_table would give.
	out.min_time_between_calls = UINT64_MAX;
	out.expected_time_between_calls = entry.expected_time_between_calls;
	if (out.expected_time_between_calls)
		copy_table(entry.times_between_calls, out.times_between_calls, out.min_time_between_calls,
			   out.max_time_between_calls, out.overall_between_calls_count);
	da_resize(out.children, entry.children.num);
	for (size_t i = 0; i < entry.children.num; i++)
		copy_entry(out.children.array[i], entry.children.array[i]);
}

void sort_times(profiler_time_counts &times)
{
	std::sort(times.array, times.array + times.num, [](const profiler_time_count &a, const profiler_time_count &b) {
		// Largest first, the order in which the reports look for percentiles and bands.
		return a.time_delta > b.time_delta;
	});
}

void sort_entry(profiler_snapshot_entry &entry)
{
	sort_times(entry.times);
	sort_times(entry.times_between_calls);
	for (size_t i = 0; i < entry.children.num; i++)
		sort_entry(entry.children.array[i]);
}

void free_snapshot_entry(profiler_snapshot_entry &entry)
{
	for (size_t i = 0; i < entry.children.num; i++)
		free_snapshot_entry(entry.children.array[i]);
	da_free(entry.children);
	da_free(entry.times);
	da_free(entry.times_between_calls);
}

void enumerate(profiler_snapshot_entry *entries, size_t count, profiler_entry_enum_func func, void *context)
{
	for (size_t i = 0; i < count; i++)
		if (!func(context, &entries[i]))
			break;
}

} // namespace

struct profiler_name_store {
	pthread_mutex_t mutex;
	DARRAY(char *) names;
};

extern "C" {

void profiler_start(void)
{
	pthread_mutex_lock(&root_mutex);
	enabled = true;
	pthread_mutex_unlock(&root_mutex);
}

void profiler_stop(void)
{
	// Open scopes keep recording; their trees are discarded when the root ends and merge_root sees
	// the flag.
	pthread_mutex_lock(&root_mutex);
	enabled = false;
	pthread_mutex_unlock(&root_mutex);
}

void profile_register_root(const char *name, uint64_t expected_time_between_calls)
{
	pthread_mutex_lock(&root_mutex);
	// The interval arrives in nanoseconds and is stored in microseconds: 16666667 becomes 16667. A
	// root that has not run yet is created here.
	if (enabled)
		get_root(name)->entry->expected_time_between_calls = usec_from_ns(expected_time_between_calls);
	else
		thread_enabled = false;
	pthread_mutex_unlock(&root_mutex);
}

void profile_reenable_thread(void)
{
	// A thread that is already recording returns without touching the global lock.
	if (thread_enabled)
		return;
	pthread_mutex_lock(&root_mutex);
	thread_enabled = enabled;
	pthread_mutex_unlock(&root_mutex);
}

void profile_start(const char *name)
{
	if (!thread_enabled)
		return;

	profile_call call = {};
	call.name = name;
	if (thread_context) {
		call.parent = thread_context;
		size_t index = da_push_back(thread_context->children, &call);
		thread_context = &thread_context->children.array[index];
	} else {
		// A root call gets its own block, because its ownership later passes to the profile_root.
		auto *root = static_cast<profile_call *>(bmalloc(sizeof(profile_call)));
		*root = call;
		thread_context = root;
	}
	// Read last, so the bookkeeping above does not count towards the scope; profile_end reads the
	// clock first for the same reason.
	thread_context->start_time = os_gettime_ns();
}

void profile_end(const char *name)
{
	uint64_t end_time = os_gettime_ns();
	if (!thread_enabled)
		return;

	profile_call *call = thread_context;
	if (!call) {
		blog(LOG_ERROR, "Called profile end with no active profile");
		return;
	}
	// A scope started with a null name takes the name it is ended with.
	if (!call->name)
		call->name = name;
	if (call->name != name) {
		blog(LOG_ERROR,
		     "Called profile end with mismatching name: start(\"%s\"[%p]) <-> "
		     "end(\"%s\"[%p])",
		     call->name, static_cast<const void *>(call->name), name, static_cast<const void *>(name));
		// Looks for an enclosing scope of that name. If there is none, the call is ignored and the
		// open scopes stay as they are.
		profile_call *open = call->parent;
		while (open && open->name != name)
			open = open->parent;
		if (!open)
			return;
		// Closes the inner scopes left open, each under its own name so that the nested call
		// matches. With A, B and C open, ending A closes C, then B, and then A below.
		while (thread_context->name != name)
			profile_end(thread_context->name);
		call = thread_context;
	}

	call->end_time = end_time;
	thread_context = call->parent;
	// Only the end of a root touches shared state; inner scopes wait in the tree until then.
	if (!call->parent)
		merge_root(call);
}

void profiler_free(void)
{
	pthread_mutex_lock(&root_mutex);
	// Detaches the whole array under the lock, so later merges cannot find these roots and the
	// cleanup can run without root_mutex.
	root_array old_roots = roots;
	da_init(roots);
	enabled = false;
	pthread_mutex_unlock(&root_mutex);

	for (size_t i = 0; i < old_roots.num; i++) {
		profile_root &root = old_roots.array[i];
		// Waits for a merge still running on another thread.
		pthread_mutex_lock(root.mutex);
		pthread_mutex_unlock(root.mutex);
		pthread_mutex_destroy(root.mutex);
		bfree(root.mutex);
		root_call_free(root.prev_call);
		entry_free(*root.entry);
		bfree(root.entry);
	}
	da_free(old_roots);
}

// ---- name store ----

profiler_name_store *profiler_name_store_create(void)
{
	auto *store = static_cast<profiler_name_store *>(bzalloc(sizeof(profiler_name_store)));
	if (pthread_mutex_init(&store->mutex, nullptr) != 0) {
		bfree(store);
		return nullptr;
	}
	return store;
}

void profiler_name_store_free(profiler_name_store *store)
{
	if (!store)
		return;
	// Every pointer handed out by profile_store_name dies here, so profiler data that still refers
	// to such a name must no longer be used.
	for (size_t i = 0; i < store->names.num; i++)
		bfree(store->names.array[i]);
	da_free(store->names);
	pthread_mutex_destroy(&store->mutex);
	bfree(store);
}

// Each call stores a new string, even for text seen before. As scopes match by pointer, callers
// keep the result and reuse it rather than format the name again.
const char *profile_store_name(profiler_name_store *store, const char *format, ...)
{
	struct dstr name;
	dstr_init(&name);
	va_list args;
	va_start(args, format);
	dstr_vprintf(&name, format, args);
	va_end(args);
	if (!name.array)
		dstr_copy(&name, "");

	pthread_mutex_lock(&store->mutex);
	// Ownership of the buffer passes to the store, so the dstr is not freed. The array may move as
	// it grows, but the strings do not.
	da_push_back(store->names, &name.array);
	pthread_mutex_unlock(&store->mutex);
	return name.array;
}

// ---- snapshots ----

profiler_snapshot *profile_snapshot_create(void)
{
	auto *snap = static_cast<profiler_snapshot *>(bzalloc(sizeof(profiler_snapshot)));
	pthread_mutex_lock(&root_mutex);
	// The new elements need no set-up here, since copy_entry resets each one before filling it.
	da_resize(snap->roots, roots.num);
	for (size_t i = 0; i < roots.num; i++) {
		// Waits for a merge in progress on this root, so a call tree is copied either entirely or
		// not at all.
		pthread_mutex_lock(roots.array[i].mutex);
		copy_entry(snap->roots.array[i], *roots.array[i].entry);
		pthread_mutex_unlock(roots.array[i].mutex);
	}
	pthread_mutex_unlock(&root_mutex);

	// Sorting touches only the copy, so it runs after the locks are released and does not hold up
	// recording threads.
	for (size_t i = 0; i < snap->roots.num; i++)
		sort_entry(snap->roots.array[i]);
	return snap;
}

void profile_snapshot_free(profiler_snapshot *snap)
{
	if (!snap)
		return;
	for (size_t i = 0; i < snap->roots.num; i++)
		free_snapshot_entry(snap->roots.array[i]);
	da_free(snap->roots);
	bfree(snap);
}

size_t profiler_snapshot_num_roots(profiler_snapshot *snap)
{
	return snap ? snap->roots.num : 0;
}

void profiler_snapshot_enumerate_roots(profiler_snapshot *snap, profiler_entry_enum_func func, void *context)
{
	if (snap && func)
		enumerate(snap->roots.array, snap->roots.num, func, context);
}

void profiler_snapshot_filter_roots(profiler_snapshot *snap, profiler_entry_filter_func func, void *context)
{
	if (!snap || !func)
		return;
	// The index stays put after a removal, because the next root moves into the freed place. A
	// removal is carried out even when the callback also asks to stop.
	for (size_t i = 0; i < snap->roots.num;) {
		bool remove = false;
		bool more = func(context, &snap->roots.array[i], &remove);
		if (remove) {
			free_snapshot_entry(snap->roots.array[i]);
			da_erase(snap->roots, i);
		} else {
			i++;
		}
		if (!more)
			break;
	}
}

size_t profiler_snapshot_num_children(profiler_snapshot_entry *entry)
{
	return entry ? entry->children.num : 0;
}

void profiler_snapshot_enumerate_children(profiler_snapshot_entry *entry, profiler_entry_enum_func func, void *context)
{
	if (entry && func)
		enumerate(entry->children.array, entry->children.num, func, context);
}

const char *profiler_snapshot_entry_name(profiler_snapshot_entry *entry)
{
	return entry ? entry->name : nullptr;
}

profiler_time_counts *profiler_snapshot_entry_times(profiler_snapshot_entry *entry)
{
	return entry ? &entry->times : nullptr;
}

profiler_time_counts *profiler_snapshot_entry_times_between_calls(profiler_snapshot_entry *entry)
{
	return entry ? &entry->times_between_calls : nullptr;
}

// Defines one getter per field, its name built from the field's. A null entry yields 0, while an
// entry without samples yields UINT64_MAX for its minimum.
#define ENTRY_FIELD(field)                                                                                             \
	uint64_t profiler_snapshot_entry_##field(profiler_snapshot_entry *entry)                                       \
	{                                                                                                              \
		return entry ? entry->field : 0;                                                                       \
	}

ENTRY_FIELD(min_time)
ENTRY_FIELD(max_time)
ENTRY_FIELD(overall_count)
ENTRY_FIELD(expected_time_between_calls)
ENTRY_FIELD(min_time_between_calls)
ENTRY_FIELD(max_time_between_calls)
ENTRY_FIELD(overall_between_calls_count)
}
