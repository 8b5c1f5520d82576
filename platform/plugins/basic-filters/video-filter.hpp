// What the module's video filters share: an effect file from the module's data, colour settings as
// shader vectors, the one-pass draw of a filter's input through a technique, and the type record.
#pragma once

#include "libvuk/vuk.h"
#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/vec4.h"

#include <functional>
#include <string>

class filter_effect {
      public:
	// Loads the module's effect file in the graphics context; a missing or broken file logs why.
	explicit filter_effect(const char *file_name);
	~filter_effect();
	filter_effect(const filter_effect &) = delete;
	filter_effect &operator=(const filter_effect &) = delete;

	bool loaded() const { return effect != nullptr; }
	gs_effect *get() const { return effect; }
	gs_effect_param *param(const char *name) const { return gs_effect_get_param_by_name(effect, name); }

      private:
	gs_effect *effect = nullptr;
};

// A colour setting (0xAABBGGRR) as red, green, blue, alpha from 0 to 1.
vec4 color_from_setting(uint32_t abgr);

// The base size of what the filter draws over, 0 without a target.
uint32_t filter_input_width(vuk_source *filter);
uint32_t filter_input_height(vuk_source *filter);

// Draws the filter's input through the technique at the given size (0: the input's), or, without
// an effect, the input unfiltered. The parameters are set once the input is drawn: filters of one
// type share their effect, and an inner one sets it for itself while the input is drawn.
void draw_filtered(vuk_source *filter, const filter_effect &effect, const char *technique,
		   vuk_allow_direct_render allow_direct, const std::function<void(const filter_effect &)> &set_params,
		   uint32_t width = 0, uint32_t height = 0);

// Shows why a filter cannot work, as a warning at the top of its properties; nothing when empty.
void add_warning_text(vuk_properties *props, const std::string &warning);

// A filter type record with the name text, the video bit and, for filters whose picture changes
// only with their settings, the still-picture bit.
vuk_source_info video_filter_info(const char *id, const char *(*get_name)(void *), bool still_picture);
