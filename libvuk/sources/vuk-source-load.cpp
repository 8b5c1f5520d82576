// Rebuilding sources from their saved form: one source with its options and filters, and a whole
// collection's list, every source created before any of them loads its state.
#include "vuk-source-internal.hpp"

#include "util/bmem.h"

#include <cstring>
#include <vector>

namespace {

// Saved by a core older than 23.2.2: sources that monitor by default had no monitoring choice.
constexpr uint32_t monitoring_choice_version = 386007042;
// 63 is binary 111111, a mask with its six lowest bits set.
constexpr uint32_t all_mixers = 63;

// Leaves the fallback in the passed data as its default, then reads, so a saved value wins and
// only a missing one gives the fallback. A missing "mixers" thus reads as 63, a saved 5 as 5.
long long read_int(vuk_data *data, const char *name, long long fallback)
{
	vuk_data_set_default_int(data, name, fallback);
	return vuk_data_get_int(data, name);
}

double read_double(vuk_data *data, const char *name, double fallback)
{
	vuk_data_set_default_double(data, name, fallback);
	return vuk_data_get_double(data, name);
}

bool read_bool(vuk_data *data, const char *name, bool fallback)
{
	vuk_data_set_default_bool(data, name, fallback);
	return vuk_data_get_bool(data, name);
}

// Turns null into an empty string, so callers can compare or dereference the result without a
// test. The text is borrowed from the data and must not be freed.
const char *read_text(vuk_data *data, const char *name)
{
	const char *text = vuk_data_get_string(data, name);
	return text ? text : "";
}

// Scenes and groups go back on their canvas, else on the main one; other sources have none.
vuk_canvas *saved_canvas(vuk_data *data, const char *id)
{
	if (strcmp(id, "scene") != 0 && strcmp(id, "group") != 0)
		return nullptr;
	// Either way the caller owes one vuk_canvas_release for the canvas returned.
	vuk_canvas *canvas = vuk_get_canvas_by_uuid(read_text(data, "canvas_uuid"));
	return canvas ? canvas : vuk_get_main_canvas();
}

void apply_audio_options(vuk_source *source, vuk_data *data)
{
	vuk_source_set_volume(source, float(read_double(data, "volume", 1.0)));
	vuk_source_set_balance_value(source, float(read_double(data, "balance", 0.5)));
	vuk_source_set_sync_offset(source, vuk_data_get_int(data, "sync"));
	vuk_source_set_audio_mixers(source, uint32_t(read_int(data, "mixers", all_mixers)));
	// The fallback is the source's own default_flags, so the source must exist before its options
	// are read.
	vuk_source_set_flags(source, uint32_t(read_int(data, "flags", source->default_flags)));
	vuk_source_set_enabled(source, read_bool(data, "enabled", true));
	vuk_source_set_muted(source, read_bool(data, "muted", false));
	vuk_source_enable_push_to_mute(source, read_bool(data, "push-to-mute", false));
	vuk_source_set_push_to_mute_delay(source, uint64_t(read_int(data, "push-to-mute-delay", 0)));
	vuk_source_enable_push_to_talk(source, read_bool(data, "push-to-talk", false));
	vuk_source_set_push_to_talk_delay(source, uint64_t(read_int(data, "push-to-talk-delay", 0)));
}

void apply_video_options(vuk_source *source, vuk_data *data)
{
	vuk_source_set_deinterlace_mode(source, vuk_deinterlace_mode(vuk_data_get_int(data, "deinterlace_mode")));
	// Only a saved 0 selects the top field; any other number gives the bottom one.
	vuk_source_set_deinterlace_field_order(source, vuk_data_get_int(data, "deinterlace_field_order") == 0
							       ? VUK_DEINTERLACE_FIELD_ORDER_TOP
							       : VUK_DEINTERLACE_FIELD_ORDER_BOTTOM);
	auto monitoring = vuk_monitoring_type(vuk_data_get_int(data, "monitoring_type"));
	// The version packs major, minor and patch as 23 * 2^24 + 2 * 2^16 + 2 = 386007042. A source
	// last saved by 23.2.1 (386007041) takes this branch, one from 23.2.2 keeps its saved
	// monitoring type.
	if (source->last_vuk_ver < monitoring_choice_version &&
	    (source->info.output_flags & VUK_SOURCE_MONITOR_BY_DEFAULT)) {
		// Overrides the mixers set in apply_audio_options, so that function has to run before this
		// one.
		vuk_source_set_audio_mixers(source, all_mixers);
		monitoring = VUK_MONITORING_TYPE_MONITOR_ONLY;
	}
	vuk_source_set_monitoring_type(source, monitoring);
}

void load_filters(vuk_source *source, vuk_data_array *filters)
{
	const size_t count = vuk_data_array_count(filters);
	for (size_t i = 0; i < count; i++) {
		vuk_data *saved = vuk_data_array_item(filters, i);
		// Filters are saved like sources and loaded as private ones through the same function,
		// which also restores any filters saved inside them.
		vuk_source *filter = vuk_load_source_data(saved, true);
		if (filter) {
			vuk_source_filter_add(source, filter);
			// Drops the reference that loading returned, once the filter has been added to its
			// source.
			vuk_source_release(filter);
		}
		vuk_data_release(saved);
	}
}

} // namespace

// Creates the source and restores its options and filters, but runs no load hook; that is left to
// vuk_source_load2. The caller owns the returned reference. If creation fails the result is null,
// and the objects fetched from the data are still released.
vuk_source *vuk_load_source_data(vuk_data *data, bool is_private)
{
	vuk_data_array *filters = vuk_data_get_array(data, "filters");
	const char *name = read_text(data, "name");
	const char *uuid = read_text(data, "uuid");
	const char *id = read_text(data, "id");
	const char *versioned_id = read_text(data, "versioned_id");
	vuk_data *settings = vuk_data_get_obj(data, "settings");
	vuk_data *hotkeys = vuk_data_get_obj(data, "hotkeys");
	const uint32_t creator_version = uint32_t(vuk_data_get_int(data, "prev_ver"));
	vuk_canvas *canvas = saved_canvas(data, id);

	// An empty versioned_id falls back to the plain id.
	vuk_source *source = create_source_object(*versioned_id ? versioned_id : id, name, uuid, settings, hotkeys,
						  is_private, creator_version, canvas);
	vuk_canvas_release(canvas);
	vuk_data_release(hotkeys);
	if (source) {
		// The old id string may be freed only when the record owns it. The copy put in its place
		// comes from bstrdup, so it too can go to bfree later.
		if (source->owns_info_id) {
			bfree(const_cast<char *>(source->info.unversioned_id));
			source->info.unversioned_id = bstrdup(id);
		}
		apply_audio_options(source, data);
		apply_video_options(source, data);
		// The object already held is released before the saved one replaces it. With nothing
		// saved, an empty object is made, so the pointer isn't left null.
		vuk_data_release(source->private_settings);
		source->private_settings = vuk_data_get_obj(data, "private_settings");
		if (!source->private_settings)
			source->private_settings = vuk_data_create();
		load_filters(source, filters);
	}
	vuk_data_array_release(filters);
	vuk_data_release(settings);
	return source;
}

vuk_source *vuk_load_source(vuk_data *data)
{
	return vuk_load_source_data(data, false);
}

vuk_source *vuk_load_private_source(vuk_data *data)
{
	return vuk_load_source_data(data, true);
}

// Every source exists before any loads its state, so a scene finds its items' sources and a
// transition its side.
void vuk_load_sources(vuk_data_array *array, vuk_load_source_cb cb, void *private_data)
{
	const size_t count = vuk_data_array_count(array);
	if (!array || !count)
		return;
	// Slots keep the index of their saved item, and a failed load leaves null in its slot. If item
	// 1 of 3 fails, loaded[2] still pairs with item 2 in the second pass.
	std::vector<vuk_source *> loaded(count);
	for (size_t i = 0; i < count; i++) {
		vuk_data *saved = vuk_data_array_item(array, i);
		loaded[i] = vuk_load_source(saved);
		vuk_data_release(saved);
	}
	for (size_t i = 0; i < count; i++) {
		vuk_source *source = loaded[i];
		if (!source)
			continue;
		if (source->info.type == VUK_SOURCE_TYPE_TRANSITION) {
			vuk_data *saved = vuk_data_array_item(array, i);
			// A transition gets its saved state back before its load hook and the load signal.
			transition_load(source, saved);
			vuk_data_release(saved);
		}
		vuk_source_load2(source);
		// The callback sees a source whose state and filters are loaded. The loading reference is
		// dropped after the loop, so a callback that keeps the source needs a reference of its
		// own.
		if (cb)
			cb(private_data, source);
	}
	for (vuk_source *source : loaded)
		vuk_source_release(source);
}
