// Backing up a source's filter chain as saved forms and rebuilding it from one, reusing the
// filters that are still there, without the signals and callbacks of adding and removing.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"

#include <cstring>
#include <vector>

namespace {

using filter_list = std::vector<vuk_source *>;

const char *name_or_empty(const char *name)
{
	return name ? name : "";
}

// The first filter of that name that is still alive, taken out of `left` so that no filter is
// placed twice; null when there is none.
vuk_source *reuse_filter(filter_list &left, const char *name)
{
	for (vuk_source *&filter : left) {
		if (!filter || strcmp(name_or_empty(filter->context.name), name) != 0)
			continue;
		vuk_source *held = vuk_source_get_ref(filter);
		if (!held)
			continue;
		vuk_source_release(filter);
		filter = nullptr;
		return held;
	}
	return nullptr;
}

} // namespace

vuk_data_array *vuk_source_backup_filters(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_backup_filters"))
		return nullptr;
	vuk_data_array *array = vuk_data_array_create();
	mutex_lock lock(&source->video.filter_mutex);
	for (vuk_source *filter : source->video.filters) {
		vuk_data *saved = vuk_save_source(filter);
		vuk_data_array_push_back(array, saved);
		vuk_data_release(saved);
	}
	return array;
}

void vuk_source_restore_filters(vuk_source *source, vuk_data_array *array)
{
	if (!vuk_source_valid(source, "vuk_source_restore_filters") ||
	    !vuk_ptr_valid(array, "vuk_source_restore_filters", "array"))
		return;
	filter_list left;
	{
		mutex_lock lock(&source->video.filter_mutex);
		left.swap(source->video.filters);
		for (vuk_source *filter : left) {
			filter->video.filter_parent = nullptr;
			filter->video.filter_target = nullptr;
		}
	}

	filter_list placed;
	const size_t count = vuk_data_array_count(array);
	for (size_t i = 0; i < count; i++) {
		vuk_data *saved = vuk_data_array_item(array, i);
		const char *name = name_or_empty(vuk_data_get_string(saved, "name"));
		vuk_source *filter = reuse_filter(left, name);
		if (!filter)
			filter = vuk_load_source_data(saved, true);
		vuk_data_release(saved);
		if (!filter)
			continue;
		if (!placed.empty())
			placed.back()->video.filter_target = filter;
		filter->video.filter_parent = source;
		placed.push_back(filter);
	}
	if (!placed.empty())
		placed.back()->video.filter_target = source;
	{
		mutex_lock lock(&source->video.filter_mutex);
		source->video.filters.swap(placed);
	}
	// Filters that were not reused go once nothing else holds them.
	for (vuk_source *filter : left)
		vuk_source_release(filter);
}
