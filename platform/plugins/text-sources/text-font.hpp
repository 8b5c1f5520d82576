// The font object the properties view edits ("face", "style", "size", "flags"), read into a style,
// with the other settings both text types name alike.
#pragma once

#include "text-style.hpp"

#include "libvuk/vuk.h"

#include <string>

// The family a stored face names: "P052 [urw]" is the family "P052" of the foundry "urw".
std::string font_family_of(const std::string &face);
void read_font(vuk_data *settings, text_style &style);
// A style with what both text types read alike: "text", the font object and the "outline" switch.
text_style read_shared_style(vuk_data *settings);
// The default font object of a new text source.
void set_default_font(vuk_data *settings);
