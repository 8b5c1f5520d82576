// The labels' font object and their creation as private "text_gdiplus" sources.
#include "common/text-label.hpp"

#include "libvuk/vuk.h"

namespace {

// Builds the font settings and the source in two separate steps, so that the caller can fill in
// the text between them.
constexpr char label_type[] = "text_gdiplus";

} // namespace

VUKDataAutoRelease TextLabelSettings(int fontSize)
{
	VUKDataAutoRelease settings(vuk_data_create());
	VUKDataAutoRelease font(vuk_data_create());
	vuk_data_set_string(font, "face", "Arial");
	vuk_data_set_int(font, "flags", 1);
	vuk_data_set_int(font, "size", fontSize);
	vuk_data_set_obj(settings, "font", font);
	return settings;
}

vuk_source *CreateTextLabel(const char *name, vuk_data *settings)
{
	// Asking for the display name tests for the type before any source is made.
	if (!vuk_source_get_display_name(label_type))
		return nullptr;
	return vuk_source_create_private(label_type, name, settings);
}
