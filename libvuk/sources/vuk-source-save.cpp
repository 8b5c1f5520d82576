// The saved form of sources: one object per source with its identity, settings, audio and video
// options, hotkey bindings and filters, in a fixed key order; and the list of every public source
// a collection keeps.
#include "video/vuk-canvas-internal.hpp"
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"

#include "util/bmem.h"

#include <vector>

namespace {

// vuk_save_source first reads the source's state, then lets the source run its save step and
// refreshes the hotkey data, and only then writes the keys. Filters are sources too, so
// write_filters calls vuk_save_source on each, and their own filters nest in the same way.
// vuk_save_sources_filtered collects references under the sources lock and saves after letting it
// go. Objects and arrays are released here once they have been handed to their container, while
// the returned ones belong to the caller.
struct saved_audio_keys {
	bool push_to_mute;
	long long push_to_mute_delay;
	bool push_to_talk;
	long long push_to_talk_delay;
};

// A type that is not registered keeps what it had, so it is written back unchanged.
uint32_t saved_mixers(vuk_source *source)
{
	// Any other source without audio is saved with a mixer value of 0, whatever it holds at the
	// time.
	const bool keeps = (source->info.output_flags & VUK_SOURCE_AUDIO) || source->owns_info_id;
	return keeps ? vuk_source_get_audio_mixers(source) : 0;
}

// Innermost first: each load adds its filter as the outermost, so the chain comes back as it was.
void write_filters(vuk_data *data, vuk_source *source)
{
	// Comes back outermost first and with a reference to each filter, which the loop gives up one
	// by one. For a chain A, B, C with A outermost, the saved array reads C, B, A.
	const std::vector<vuk_source *> held = hold_source_filters(source);
	// A source without filters gets no "filters" key at all, rather than an empty array.
	if (held.empty())
		return;
	vuk_data_array *filters = vuk_data_array_create();
	for (auto filter = held.rbegin(); filter != held.rend(); ++filter) {
		vuk_data *saved = vuk_save_source(*filter);
		vuk_data_array_push_back(filters, saved);
		vuk_data_release(saved);
		vuk_source_release(*filter);
	}
	vuk_data_set_array(data, "filters", filters);
	vuk_data_array_release(filters);
}

void store_hotkey_data(vuk_source *source)
{
	vuk_data *hotkeys = vuk_hotkeys_save_source(source);
	// With nothing to save, the previous hotkey_data stays in place and is written out again, so
	// bindings stored earlier are not lost.
	if (!hotkeys)
		return;
	// The old object is released before the pointer is replaced, as the source owns one reference
	// to whatever is stored here.
	vuk_data_release(source->context.hotkey_data);
	source->context.hotkey_data = hotkeys;
}

const char *text_or_empty(const char *text)
{
	return text ? text : "";
}

// Filters are left out because they are saved inside the source they belong to.
bool saved_in_list(vuk_source *source)
{
	return source->info.type != VUK_SOURCE_TYPE_FILTER && !source->removed && !source->hidden &&
	       !source->context.is_private;
}

} // namespace

vuk_data *vuk_save_source(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_save_source"))
		return nullptr;
	vuk_data *data = vuk_data_create();
	// This is the live settings object with an added reference, not a snapshot, so what the save
	// step below changes in it is still saved. The reference is released at the end.
	vuk_data *settings = vuk_source_get_settings(source);
	// The values from here to the field order are read before the save step runs, so changes that
	// step makes to them do not show in this save.
	const float volume = vuk_source_get_volume(source);
	const float balance = vuk_source_get_balance_value(source);
	const uint32_t mixers = saved_mixers(source);
	const int64_t sync = vuk_source_get_sync_offset(source);
	const uint32_t flags = source->flags;
	const bool enabled = vuk_source_enabled(source);
	const bool muted = vuk_source_muted(source);
	const saved_audio_keys keys = {
		vuk_source_push_to_mute_enabled(source), (long long)vuk_source_get_push_to_mute_delay(source),
		vuk_source_push_to_talk_enabled(source), (long long)vuk_source_get_push_to_talk_delay(source)};
	vuk_canvas *canvas = vuk_source_get_canvas(source);
	const vuk_monitoring_type monitoring = vuk_source_get_monitoring_type(source);
	const vuk_deinterlace_mode deinterlace = vuk_source_get_deinterlace_mode(source);
	// Saved as 0 for top field first and as 1 for anything else, independent of the enum's own
	// values.
	const int field_order =
		vuk_source_get_deinterlace_field_order(source) == VUK_DEINTERLACE_FIELD_ORDER_TOP ? 0 : 1;

	vuk_source_save(source);
	// Must come before the "hotkeys" key is written, which reads the hotkey_data refreshed here.
	store_hotkey_data(source);

	vuk_data_set_int(data, "prev_ver", LIBVUK_API_VER);
	vuk_data_set_string(data, "name", text_or_empty(source->context.name));
	vuk_data_set_string(data, "uuid", text_or_empty(source->context.uuid));
	vuk_data_set_string(data, "id", text_or_empty(source->info.unversioned_id));
	vuk_data_set_string(data, "versioned_id", text_or_empty(source->info.id));
	vuk_data_set_obj(data, "settings", settings);
	vuk_data_set_int(data, "mixers", mixers);
	vuk_data_set_int(data, "sync", sync);
	vuk_data_set_int(data, "flags", flags);
	vuk_data_set_double(data, "volume", volume);
	vuk_data_set_double(data, "balance", balance);
	vuk_data_set_bool(data, "enabled", enabled);
	vuk_data_set_bool(data, "muted", muted);
	vuk_data_set_bool(data, "push-to-mute", keys.push_to_mute);
	vuk_data_set_int(data, "push-to-mute-delay", keys.push_to_mute_delay);
	vuk_data_set_bool(data, "push-to-talk", keys.push_to_talk);
	vuk_data_set_int(data, "push-to-talk-delay", keys.push_to_talk_delay);
	vuk_data_set_obj(data, "hotkeys", source->context.hotkey_data);
	vuk_data_set_int(data, "deinterlace_mode", deinterlace);
	vuk_data_set_int(data, "deinterlace_field_order", field_order);
	vuk_data_set_int(data, "monitoring_type", monitoring);
	// The getter returned a strong reference, released once the uuid has been written. Without a
	// canvas the key is missing instead of empty.
	if (canvas) {
		vuk_data_set_string(data, "canvas_uuid", text_or_empty(canvas->context.uuid));
		vuk_canvas_release(canvas);
	}
	vuk_data_set_obj(data, "private_settings", source->private_settings);
	if (source->info.type == VUK_SOURCE_TYPE_TRANSITION)
		transition_save(source, data);
	write_filters(data, source);
	vuk_data_release(settings);
	return data;
}

// The sources are held, not locked, while they save: a save callback that looks sources up would
// otherwise wait for the sources lock this thread holds.
vuk_data_array *vuk_save_sources_filtered(vuk_save_source_filter_cb cb, void *data)
{
	if (!vuk)
		return nullptr;
	std::vector<vuk_source *> held;
	{
		// Held only while walking the list. The casts between context and source rely on the
		// context lying at the very start of vuk_source. A source that no longer yields a
		// reference is skipped.
		mutex_lock lock(&vuk->data.sources_mutex);
		for (vuk_context_data *context = vuk->data.sources; context;
		     context = static_cast<vuk_context_data *>(context->uuid_link.next))
			if (saved_in_list(reinterpret_cast<vuk_source *>(context)))
				if (vuk_source *source = vuk_source_get_ref(reinterpret_cast<vuk_source *>(context)))
					held.push_back(source);
	}
	vuk_data_array *array = vuk_data_array_create();
	for (vuk_source *source : held) {
		// Checked a second time because the lock is gone: a source may have been removed or hidden
		// since, for instance by the callback of one saved earlier. A null callback keeps every
		// source that passes.
		if (saved_in_list(source) && (!cb || cb(data, source))) {
			vuk_data *saved = vuk_save_source(source);
			vuk_data_array_push_back(array, saved);
			vuk_data_release(saved);
		}
		// Outside the condition, so sources that were skipped give back their reference too.
		vuk_source_release(source);
	}
	return array;
}
