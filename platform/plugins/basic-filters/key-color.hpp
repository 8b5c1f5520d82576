// The key colour the chroma and colour keys share: a preset (green, blue, magenta) or a custom
// colour, its properties and its value.
#pragma once

#include "libvuk/vuk.h"

#include <cstdint>

// The colour (0xAABBGGRR) the settings' "key_color_type" names, or "key_color" for a custom one.
uint32_t key_color_from_settings(vuk_data *settings);

// The preset list, with the custom colour's picker shown only for "custom".
void add_key_color_properties(vuk_properties *props);

void set_key_color_defaults(vuk_data *settings);
