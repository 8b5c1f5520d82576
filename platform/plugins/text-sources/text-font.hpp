// The font object the properties view edits ("face", "style", "size", "flags"), read into a style.
#pragma once

#include "text-style.hpp"

#include "libvuk/vuk.h"

void read_font(vuk_data *settings, text_style &style);
// The default font object of a new text source.
void set_default_font(vuk_data *settings);
