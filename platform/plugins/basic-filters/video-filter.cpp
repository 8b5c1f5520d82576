// The effect files, colour conversion, one-pass draw and type record the video filters share.
#include "video-filter.hpp"
#include "support/module-locale.hpp"

#include "libvuk/graphics/effect.h"
#include "libvuk/util/bmem.h"

// Loads an effect file, keeps it for the object's life and draws a filter's input through one of
// its techniques. A failed load leaves the effect null instead of throwing, and the draw then
// passes the input on unfiltered. Creation and destruction both enter the graphics context
// themselves. The remaining helpers turn a packed colour into a shader vector, read the target's
// size, and fill in the properties warning and the type record.
filter_effect::filter_effect(const char *file_name)
{
	char *file = vuk_find_module_file(vuk_current_module(), file_name);
	if (!file) {
		blog(LOG_ERROR, "basic-filters: Could not find the effect file '%s'", file_name);
		return;
	}
	char *errors = nullptr;
	vuk_enter_graphics();
	effect = gs_effect_create_from_file(file, &errors);
	vuk_leave_graphics();
	if (!effect)
		blog(LOG_ERROR, "basic-filters: Could not load the effect file '%s': %s", file_name,
		     errors ? errors : "(no message)");
	bfree(errors);
	bfree(file);
}

filter_effect::~filter_effect()
{
	if (!effect)
		return;
	vuk_enter_graphics();
	gs_effect_destroy(effect);
	vuk_leave_graphics();
}

vec4 color_from_setting(uint32_t abgr)
{
	// Red sits in the lowest byte, so 0xff0000ff becomes (1, 0, 0, 1).
	vec4 color;
	vec4_set(&color, float(abgr & 0xff) / 255.0f, float((abgr >> 8) & 0xff) / 255.0f,
		 float((abgr >> 16) & 0xff) / 255.0f, float(abgr >> 24) / 255.0f);
	return color;
}

uint32_t filter_input_width(vuk_source *filter)
{
	vuk_source *target = vuk_filter_get_target(filter);
	return target ? vuk_source_get_base_width(target) : 0;
}

uint32_t filter_input_height(vuk_source *filter)
{
	vuk_source *target = vuk_filter_get_target(filter);
	return target ? vuk_source_get_base_height(target) : 0;
}

void draw_filtered(vuk_source *filter, const filter_effect &effect, const char *technique,
		   vuk_allow_direct_render allow_direct, const std::function<void(const filter_effect &)> &set_params,
		   uint32_t width, uint32_t height)
{
	if (!effect.loaded()) {
		vuk_source_skip_video_filter(filter);
		return;
	}
	// When the begin call fails there is no input to draw, so neither the parameters nor the
	// closing call may follow.
	if (!vuk_source_process_filter_begin(filter, GS_RGBA, allow_direct))
		return;
	set_params(effect);
	// Width and height fall back separately: a caller may fix one and leave the other at 0 to take
	// the target's.
	vuk_source_process_filter_tech_end(filter, effect.get(), width ? width : filter_input_width(filter),
					   height ? height : filter_input_height(filter), technique);
}

void add_warning_text(vuk_properties *props, const std::string &warning)
{
	if (warning.empty())
		return;
	vuk_property *p = vuk_properties_add_text(props, "warning", warning.c_str(), VUK_TEXT_INFO);
	vuk_property_text_set_info_type(p, VUK_TEXT_INFO_WARNING);
	vuk_property_text_set_info_word_wrap(p, true);
}

vuk_source_info video_filter_info(const char *id, const char *(*get_name)(void *), bool still_picture)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_FILTER;
	info.output_flags = VUK_SOURCE_VIDEO | (still_picture ? VUK_SOURCE_STILL_PICTURE : 0);
	info.get_name = get_name;
	return info;
}
