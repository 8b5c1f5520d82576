// The key colour presets and the custom colour's picker.
#include "key-color.hpp"
#include "support/module-locale.hpp"

#include <cstring>

namespace {

// One table feeds both the list shown to the user and the lookup of the chosen colour, so a preset
// added to it appears in both. The lookup falls back to the picker's colour when no preset
// matches.
struct key_preset {
	const char *value;
	const char *text_key;
	uint32_t color;
};

// Red is the lowest byte, so blue is 0xffff0000. A colour of 0 marks the entry that has none of
// its own, and the lookup passes over it.
constexpr key_preset presets[] = {
	{"green", "Key.Green", 0xff00ff00},
	{"blue", "Key.Blue", 0xffff0000},
	{"magenta", "Key.Magenta", 0xffff00ff},
	{"custom", "Key.Custom", 0},
};

bool key_type_changed(vuk_properties *props, vuk_property *, vuk_data *settings)
{
	const bool custom = std::strcmp(vuk_data_get_string(settings, "key_color_type"), "custom") == 0;
	vuk_property_set_visible(vuk_properties_get(props, "key_color"), custom);
	return true;
}

} // namespace

uint32_t key_color_from_settings(vuk_data *settings)
{
	const char *type = vuk_data_get_string(settings, "key_color_type");
	for (const key_preset &preset : presets)
		if (preset.color && std::strcmp(type, preset.value) == 0)
			return preset.color;
	// Reached for "custom" and for an unknown name. The alpha byte is forced to opaque: 0x00332211
	// becomes 0xff332211.
	return uint32_t(vuk_data_get_int(settings, "key_color")) | 0xff000000;
}

void add_key_color_properties(vuk_properties *props)
{
	vuk_property *type = vuk_properties_add_list(props, "key_color_type", plugin_text("Key.ColorType"),
						     VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	for (const key_preset &preset : presets)
		vuk_property_list_add_string(type, plugin_text(preset.text_key), preset.value);
	vuk_property_set_modified_callback(type, key_type_changed);
	vuk_properties_add_color(props, "key_color", plugin_text("Key.Color"));
}

void set_key_color_defaults(vuk_data *settings)
{
	vuk_data_set_default_string(settings, "key_color_type", "green");
	vuk_data_set_default_int(settings, "key_color", 0xff00ff00);
}
