// A source's filter chain: index 0 is the outermost filter, each filter targets the next one
// inward and the innermost targets the source; adding, removing, moving and finding filters.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"

#include <algorithm>
#include <cstring>

namespace {

using filter_list = std::vector<vuk_source *>;

// Both signals carry the same two pointers. The global one goes first and is withheld for a
// private source; the source's own is sent in either case. Callers emit after leaving the filter
// mutex.
void emit_filter_signal(vuk_source *source, vuk_source *filter, const char *core_signal, const char *source_signal)
{
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
			     calldata_entry_size("filter", sizeof(void *)));
	calldata_set_ptr(&pack.data, "source", source);
	calldata_set_ptr(&pack.data, "filter", filter);
	if (!source->context.is_private)
		signal_handler_signal(vuk->signals, core_signal, &pack.data);
	signal_handler_signal(source->context.signals, source_signal, &pack.data);
}

// Matches by pointer, not by name, and gives the end iterator when absent. The iterator is good
// only while the caller holds the filter mutex.
filter_list::iterator find_filter(filter_list &filters, const vuk_source *filter)
{
	return std::find(filters.begin(), filters.end(), filter);
}

// Rebuilds every target from the list order, so [A, B] gives A the target B and B the source. Call
// it with the mutex held, after the list has its final order.
void relink_targets(vuk_source *source)
{
	filter_list &filters = source->video.filters;
	for (size_t i = 0; i < filters.size(); i++)
		filters[i]->video.filter_target = i + 1 < filters.size() ? filters[i + 1] : source;
}

bool is_async(const vuk_source *filter)
{
	return filter->info.output_flags & VUK_SOURCE_ASYNC;
}

// -1 when the movement leaves the filter where it is.
long destination(const filter_list &filters, size_t index, vuk_order_move movement)
{
	// Up and down look for the nearest filter of the same kind, async or not, and pass over the
	// other kind: in [async, video, async], moving index 0 up answers 2. Up means a higher index,
	// which is further inward.
	const bool async = is_async(filters[index]);
	switch (movement) {
	case VUK_ORDER_MOVE_UP:
		for (size_t i = index + 1; i < filters.size(); i++)
			if (is_async(filters[i]) == async)
				return long(i);
		return -1;
	case VUK_ORDER_MOVE_DOWN:
		// The test comes before the decrement, so the scan starts at index - 1, ends after 0 and
		// never uses a wrapped unsigned index.
		for (size_t i = index; i-- > 0;)
			if (is_async(filters[i]) == async)
				return long(i);
		return -1;
	// Top and bottom ignore the kind and go to the very ends of the chain.
	case VUK_ORDER_MOVE_TOP:
		return index + 1 == filters.size() ? -1 : long(filters.size() - 1);
	case VUK_ORDER_MOVE_BOTTOM:
		return index == 0 ? -1 : 0;
	}
	return -1;
}

// The index `to` is the filter's place in the finished list and must be below the current size.
// From 0 to 2 in [A, B, C], the erase leaves [B, C] and the insert at 2 gives [B, C, A].
void move_filter(filter_list &filters, size_t from, size_t to)
{
	vuk_source *filter = filters[from];
	filters.erase(filters.begin() + long(from));
	filters.insert(filters.begin() + long(to), filter);
}

// Moves a present filter to the index `choose` answers (-1: stays) and relinks the chain.
template <typename Choose> void reorder(vuk_source *source, vuk_source *filter, Choose choose)
{
	{
		mutex_lock lock(&source->video.filter_mutex);
		filter_list &filters = source->video.filters;
		auto found = find_filter(filters, filter);
		if (found == filters.end())
			return;
		const size_t index = size_t(found - filters.begin());
		// The choice is made under the lock, so the index and the chain's size still hold when the
		// move is done.
		const long to = choose(filters, index);
		if (to < 0)
			return;
		move_filter(filters, index, size_t(to));
		relink_targets(source);
	}
	// Reached only after a move; an absent filter or one that stays sends no signal.
	emit_source_signal(source, nullptr, "reorder_filters");
}

} // namespace

// The source must have every flag that the filter has within the mask; extra flags on the source
// do no harm. With required bits 011, a source with 111 fits and one with 001 does not. An
// audio-only filter is held to the narrower mask, and a filter with no masked flags fits any
// source.
bool source_filter_compatible(const vuk_source *source, const vuk_source *filter)
{
	const uint32_t flags = filter->info.output_flags;
	const bool audio_only = (flags & (VUK_SOURCE_VIDEO | VUK_SOURCE_AUDIO)) == VUK_SOURCE_AUDIO;
	const uint32_t required = flags & (audio_only ? 0x3u : 0x7u);
	return (source->info.output_flags & required) == required;
}

void vuk_source_filter_add(vuk_source *source, vuk_source *filter)
{
	if (!vuk_source_valid(source, "vuk_source_filter_add") ||
	    !vuk_ptr_valid(filter, "vuk_source_filter_add", "filter"))
		return;
	{
		mutex_lock lock(&source->video.filter_mutex);
		filter_list &filters = source->video.filters;
		// Duplicates are turned away before a reference is taken, so this return has nothing to
		// release.
		if (find_filter(filters, filter) != filters.end()) {
			blog(LOG_WARNING, "Tried to add a filter that was already present on the source");
			return;
		}
		if (!source->owns_info_id && !source_filter_compatible(source, filter))
			return;
		// This reference belongs to the chain and is given back in vuk_source_filter_remove. If it
		// can't be had, the chain is left untouched.
		if (!vuk_source_get_ref(filter)) {
			vuk_ptr_valid(nullptr, "vuk_source_filter_add", "filter");
			return;
		}
		filter->video.filter_parent = source;
		// Going in at the front leaves the other filters' targets correct, so no relinking is
		// needed. Adding A and then B gives [B, A], with B targeting A and A the source.
		filter->video.filter_target = filters.empty() ? source : filters.front();
		filters.insert(filters.begin(), filter);
	}
	emit_filter_signal(source, filter, "source_filter_add", "filter_add");
	blog(LOG_DEBUG, "- filter '%s' (%s) added to source '%s'", filter->context.name, filter->info.id,
	     source->context.name);
	if (filter->info.filter_add)
		filter->info.filter_add(filter->context.data, source);
}

// Unlinks the filter but keeps the chain's reference, which passes to the caller when this returns
// true. False means the filter was not on this source and nothing changed.
bool source_filter_detach(vuk_source *source, vuk_source *filter)
{
	{
		mutex_lock lock(&source->video.filter_mutex);
		filter_list &filters = source->video.filters;
		auto found = find_filter(filters, filter);
		if (found == filters.end())
			return false;
		// The filter just outside takes over the removed one's target: taking B from [A, B, C]
		// makes A target C. The outermost has no such neighbour, so nothing is relinked.
		if (found != filters.begin())
			(*(found - 1))->video.filter_target = filter->video.filter_target;
		filters.erase(found);
	}
	emit_filter_signal(source, filter, "source_filter_remove", "filter_remove");
	blog(LOG_DEBUG, "- filter '%s' (%s) removed from source '%s'", filter->context.name, filter->info.id,
	     source->context.name);
	if (filter->info.filter_remove)
		filter->info.filter_remove(filter->context.data, source);
	// Cleared last, so signal handlers and the filter's own callback can still read its parent and
	// target.
	filter->video.filter_parent = nullptr;
	filter->video.filter_target = nullptr;
	return true;
}

// Gives a snapshot, outermost first, that can be walked without the mutex. The caller must release
// each entry; a filter whose reference can't be taken is left out.
std::vector<vuk_source *> hold_source_filters(vuk_source *source)
{
	std::vector<vuk_source *> held;
	mutex_lock lock(&source->video.filter_mutex);
	for (vuk_source *filter : source->video.filters)
		if (vuk_source *ref = vuk_source_get_ref(filter))
			held.push_back(ref);
	return held;
}

void vuk_source_filter_remove(vuk_source *source, vuk_source *filter)
{
	if (!vuk_source_valid(source, "vuk_source_filter_remove") ||
	    !vuk_ptr_valid(filter, "vuk_source_filter_remove", "filter"))
		return;
	// Releases only what the chain held: for a filter that was not on this source, the reference
	// would be someone else's.
	if (source_filter_detach(source, filter))
		vuk_source_release(filter);
}

void vuk_source_filter_set_order(vuk_source *source, vuk_source *filter, vuk_order_move movement)
{
	if (!vuk_source_valid(source, "vuk_source_filter_set_order") ||
	    !vuk_ptr_valid(filter, "vuk_source_filter_set_order", "filter"))
		return;
	reorder(source, filter,
		[movement](const filter_list &filters, size_t index) { return destination(filters, index, movement); });
}

// An invalid argument and a filter that is not on this source both answer -1.
int vuk_source_filter_get_index(vuk_source *source, vuk_source *filter)
{
	if (!vuk_source_valid(source, "vuk_source_filter_get_index") ||
	    !vuk_ptr_valid(filter, "vuk_source_filter_get_index", "filter"))
		return -1;
	mutex_lock lock(&source->video.filter_mutex);
	filter_list &filters = source->video.filters;
	auto found = find_filter(filters, filter);
	return found == filters.end() ? -1 : int(found - filters.begin());
}

void vuk_source_filter_set_index(vuk_source *source, vuk_source *filter, size_t index)
{
	if (!vuk_source_valid(source, "vuk_source_filter_set_index") ||
	    !vuk_ptr_valid(filter, "vuk_source_filter_set_index", "filter"))
		return;
	// An index past the chain would move the filter out of its list; any other index is a move,
	// even to where the filter already is.
	reorder(source, filter,
		[index](const filter_list &filters, size_t) { return index < filters.size() ? long(index) : -1; });
}

vuk_source *vuk_source_get_filter_by_name(vuk_source *source, const char *name)
{
	if (!vuk_source_valid(source, "vuk_source_get_filter_by_name") ||
	    !vuk_ptr_valid(name, "vuk_source_get_filter_by_name", "name"))
		return nullptr;
	mutex_lock lock(&source->video.filter_mutex);
	// With repeated names the outermost match wins. It comes back with a reference for the caller
	// to release, or as null if that reference can't be taken.
	for (vuk_source *filter : source->video.filters)
		if (filter->context.name && strcmp(filter->context.name, name) == 0)
			return vuk_source_get_ref(filter);
	return nullptr;
}

size_t vuk_source_filter_count(const vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_filter_count"))
		return 0;
	return source->video.filters.size();
}

void vuk_source_enum_filters(vuk_source *source, vuk_source_enum_filter_proc_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_enum_filters") ||
	    !vuk_ptr_valid(reinterpret_cast<void *>(callback), "vuk_source_enum_filters", "callback"))
		return;
	mutex_lock lock(&source->video.filter_mutex);
	const filter_list &filters = source->video.filters;
	// Runs from the innermost filter outward, against the list order. The callback is called with
	// the filter mutex held and gets a borrowed pointer, so it must take its own reference to keep
	// the filter.
	for (size_t i = filters.size(); i-- > 0;)
		callback(source, filters[i], param);
}

// The pointer is borrowed, with no reference added, and is null once the filter has been detached.
vuk_source *vuk_filter_get_parent(const vuk_source *filter)
{
	return vuk_ptr_valid(filter, "vuk_filter_get_parent", "filter") ? filter->video.filter_parent : nullptr;
}

// Also borrowed: the next filter inward, or the source itself for the innermost.
vuk_source *vuk_filter_get_target(const vuk_source *filter)
{
	return vuk_ptr_valid(filter, "vuk_filter_get_target", "filter") ? filter->video.filter_target : nullptr;
}
