// Each public scene item's show and hide hotkey pair: named by the item id, described with its
// source's name, finding bindings saved under the older name-based names.
#include "vuk-scene-internal.hpp"
#include "sources/vuk-source-access.hpp"

#include "util/dstr.h"

#include <string>

namespace {

// The translated text with every "%1" replaced; empty when there is no text.
std::string describe(const char *text, const char *name)
{
	std::string description = text ? text : "";
	const std::string replacement = name ? name : "";
	for (size_t at = description.find("%1"); at != std::string::npos;
	     at = description.find("%1", at + replacement.size()))
		description.replace(at, 2, replacement);
	return description;
}

const char *or_null(const std::string &text)
{
	return text.empty() ? nullptr : text.c_str();
}

std::string item_hotkey_name(const char *format, long long value)
{
	struct dstr name = {};
	dstr_printf(&name, format, value);
	std::string result = name.array ? name.array : "";
	dstr_free(&name);
	return result;
}

// Bindings saved under the name-based names are kept under the id-based ones too.
void carry_old_bindings(vuk_data *hotkey_data, const char *old_prefix, const char *source_name,
			const std::string &new_name)
{
	if (!hotkey_data)
		return;
	const std::string old_name = std::string(old_prefix) + (source_name ? source_name : "");
	vuk_data_array *saved = vuk_data_get_array(hotkey_data, old_name.c_str());
	if (!saved)
		return;
	vuk_data_set_array(hotkey_data, new_name.c_str(), saved);
	vuk_data_array_release(saved);
}

// A press may arrive while the last reference goes: a count of 0 is never raised again.
bool try_addref(vuk_sceneitem *item)
{
	int32_t count = item->ref.load();
	while (count > 0)
		if (item->ref.compare_exchange_weak(count, count + 1))
			return true;
	return false;
}

bool toggle_item(void *data, bool pressed, bool show)
{
	vuk_sceneitem *item = static_cast<vuk_sceneitem *>(data);
	if (!try_addref(item))
		return false;
	bool acted = false;
	if (pressed && item->user_visible != show) {
		vuk_sceneitem_set_visible(item, show);
		acted = true;
	}
	vuk_sceneitem_release(item);
	return acted;
}

bool show_item_hotkey(void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed)
{
	return toggle_item(data, pressed, true);
}

bool hide_item_hotkey(void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed)
{
	return toggle_item(data, pressed, false);
}

} // namespace

void init_item_hotkeys(vuk_scene *scene, vuk_sceneitem *item, const char *name)
{
	const std::string show_name = item_hotkey_name("libvuk.show_scene_item.%lli", item->id);
	const std::string hide_name = item_hotkey_name("libvuk.hide_scene_item.%lli", item->id);
	const std::string show_description = describe(vuk->hotkeys.sceneitem_show, name);
	const std::string hide_description = describe(vuk->hotkeys.sceneitem_hide, name);
	if (!scene->source) {
		item->toggle_visibility = VUK_INVALID_HOTKEY_PAIR_ID;
		return;
	}
	vuk_data *hotkey_data = vuk_source_context(scene->source)->hotkey_data;
	carry_old_bindings(hotkey_data, "libvuk.show_scene_item.", name, show_name);
	carry_old_bindings(hotkey_data, "libvuk.hide_scene_item.", name, hide_name);
	item->toggle_visibility = vuk_hotkey_pair_register_source(
		scene->source, show_name.c_str(), or_null(show_description), hide_name.c_str(),
		or_null(hide_description), show_item_hotkey, hide_item_hotkey, item, item);
}

void on_item_source_rename(void *data, calldata *params)
{
	vuk_sceneitem *item = static_cast<vuk_sceneitem *>(data);
	const char *new_name = calldata_string(params, "new_name");
	const std::string show_description = describe(vuk->hotkeys.sceneitem_show, new_name);
	const std::string hide_description = describe(vuk->hotkeys.sceneitem_hide, new_name);
	vuk_hotkey_pair_set_descriptions(item->toggle_visibility, or_null(show_description), or_null(hide_description));
}
