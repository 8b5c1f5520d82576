// A text source type: how its settings read into a style and where its text file is named; both
// text types share the source that keeps, re-reads and draws it.
#pragma once

#include "text-style.hpp"

#include "libvuk/vuk.h"

#include <string>

struct text_type {
	const char *id;
	const char *name_key;
	// The style of the settings, with the text from the settings (the file's text is set later).
	text_style (*read_style)(vuk_data *settings);
	// The text file to show instead of the settings' text, or empty.
	std::string (*text_file)(vuk_data *settings);
	// The settings key that names the text file, set when the user picks a replacement for it.
	const char *file_key;
	void (*defaults)(vuk_data *settings);
	// Adds the type's own properties, after any notice the shared source puts first.
	void (*add_properties)(vuk_properties *props);
};

void register_text_type(const text_type &type);

// The text types of this module.
extern const text_type text_gdiplus_type;
extern const text_type text_freetype_type;
