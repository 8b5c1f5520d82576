// A source's settings reaching its plug-in (video sources on the next tick, others at once), its
// properties, its private settings and the mouse and key events of interactive sources.
#include "vuk-source-internal.hpp"

namespace {

// New settings are merged into the source's own object by vuk_source_update, which either calls
// the plug-in directly or raises defer_update_count for source_apply_deferred_update to act on
// later. Both ways end in call_update, which expects its caller to have checked that the plug-in
// has data and an update callback. It marks the picture as changed and signals only after the
// plug-in has taken the settings, so handlers see a source already updated. Input events go
// straight to the plug-in's callbacks and are dropped when it does not take them.
void call_update(vuk_source *source)
{
	source->info.update(source->context.data, source->context.settings);
	vuk_source_picture_changed(source);
	emit_source_signal(source, "source_update", "update");
}

// Dereferences the source without checking it, so callers run vuk_source_valid first in the same
// condition.
bool interacts(const vuk_source *source)
{
	return source->context.data && (source->info.output_flags & VUK_SOURCE_INTERACTION);
}

} // namespace

vuk_data *vuk_source_get_settings(const vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_get_settings"))
		return nullptr;
	// The caller gets a reference to the live object and must release it; changing the object
	// changes the source's settings without telling the plug-in.
	vuk_data_addref(source->context.settings);
	return source->context.settings;
}

void vuk_source_update(vuk_source *source, vuk_data *settings)
{
	if (!vuk_source_valid(source, "vuk_source_update"))
		return;
	// Null, or the source's own object, merges nothing but still triggers an update, which is how
	// a caller that edited the live settings gets them to the plug-in.
	if (settings && settings != source->context.settings)
		vuk_data_apply(source->context.settings, settings);
	// Updates between two ticks reach the plug-in once, with the merged settings.
	if (source->info.output_flags & VUK_SOURCE_VIDEO)
		source->defer_update_count.fetch_add(1);
	else if (source->context.data && source->info.update)
		call_update(source);
}

void source_apply_deferred_update(vuk_source *source)
{
	// The count seen here is the one cleared afterwards. If it is 2 and a request during the
	// update raises it to 3, the exchange fails, 3 stays, and the next tick updates again.
	int32_t count = source->defer_update_count.load();
	// With no plug-in data yet, the count is left as it is, so the update happens once the data
	// exists.
	if (count <= 0 || !source->context.data || !source->info.update)
		return;
	call_update(source);
	// A request made while the plug-in updated stays pending for the next tick.
	source->defer_update_count.compare_exchange_strong(count, 0);
}

void vuk_source_reset_settings(vuk_source *source, vuk_data *settings)
{
	if (!vuk_source_valid(source, "vuk_source_reset_settings"))
		return;
	// Clearing first turns the merge into a replacement: values missing from the new settings do
	// not survive. Delivery then follows the same direct or deferred path as any update.
	vuk_data_clear(source->context.settings);
	vuk_source_update(source, settings);
}

void vuk_source_update_properties(vuk_source *source)
{
	// The null core signal keeps this event on the source's own handler.
	if (vuk_source_valid(source, "vuk_source_update_properties"))
		emit_source_signal(source, nullptr, "update_properties");
}

vuk_properties *vuk_source_properties(const vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_properties") || !source->context.data)
		return nullptr;
	vuk_properties *properties = nullptr;
	// The newer callback wins when a plug-in has both, and it also receives the type's data.
	if (source->info.get_properties2)
		properties = source->info.get_properties2(source->context.data, source->info.type_data);
	else if (source->info.get_properties)
		properties = source->info.get_properties(source->context.data);
	// Applied so that the properties reflect the current settings from the start, not only after
	// the first change.
	if (properties)
		vuk_properties_apply_settings(properties, source->context.settings);
	return properties;
}

bool vuk_source_configurable(const vuk_source *source)
{
	// Needs plug-in data as well as a callback, matching the conditions under which
	// vuk_source_properties can return anything.
	return vuk_source_valid(source, "vuk_source_configurable") && source->context.data &&
	       (source->info.get_properties || source->info.get_properties2);
}

vuk_data *vuk_source_get_private_settings(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_get_private_settings"))
		return nullptr;
	// Adds a reference for the caller to release, as with the ordinary settings.
	vuk_data_addref(source->private_settings);
	return source->private_settings;
}

void vuk_source_send_mouse_click(vuk_source *source, const struct vuk_mouse_event *event, int32_t type, bool mouse_up,
				 uint32_t click_count)
{
	// The order matters: validity first, because interacts reads the source, then the flag and
	// data, then this one callback, since a plug-in may take interaction without handling clicks.
	if (vuk_source_valid(source, "vuk_source_send_mouse_click") && interacts(source) && source->info.mouse_click)
		source->info.mouse_click(source->context.data, event, type, mouse_up, click_count);
}

void vuk_source_send_mouse_move(vuk_source *source, const struct vuk_mouse_event *event, bool mouse_leave)
{
	if (vuk_source_valid(source, "vuk_source_send_mouse_move") && interacts(source) && source->info.mouse_move)
		source->info.mouse_move(source->context.data, event, mouse_leave);
}

void vuk_source_send_mouse_wheel(vuk_source *source, const struct vuk_mouse_event *event, int x_delta, int y_delta)
{
	if (vuk_source_valid(source, "vuk_source_send_mouse_wheel") && interacts(source) && source->info.mouse_wheel)
		source->info.mouse_wheel(source->context.data, event, x_delta, y_delta);
}

void vuk_source_send_focus(vuk_source *source, bool focus)
{
	// Focus passes the same gate as the mouse events, so a source without the interaction flag is
	// never told about it.
	if (vuk_source_valid(source, "vuk_source_send_focus") && interacts(source) && source->info.focus)
		source->info.focus(source->context.data, focus);
}

void vuk_source_send_key_click(vuk_source *source, const struct vuk_key_event *event, bool key_up)
{
	if (vuk_source_valid(source, "vuk_source_send_key_click") && interacts(source) && source->info.key_click)
		source->info.key_click(source->context.data, event, key_up);
}
