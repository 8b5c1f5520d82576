// "scroll_filter": moves the picture across itself at a speed in pixels a second, wrapping round,
// over an output that may be limited to (or widened to) a set size.
#include "basic-filters.hpp"
#include "video-filter.hpp"
#include "support/module-locale.hpp"

#include "libvuk/graphics/vec2.h"

#include <cmath>
#include <mutex>

namespace {

// Adds speed times elapsed time to an offset on each tick and draws the input shifted by it, at
// the input's size or a set one. Settings, offset and limits share one mutex, held only for short
// copies and sums. Drawing turns the pixel offset into fractions of the input, the units the
// effect is given.
struct scroll_filter {
	vuk_source *source;
	filter_effect effect{"scroll_filter.effect"};
	std::mutex mutex;
	float speed_x = 0, speed_y = 0;
	uint32_t limit_cx = 0, limit_cy = 0; // 0: the input's size
	// The offset in pixels of the input, kept within one picture.
	float offset_x = 0, offset_y = 0;
};

void scroll_update(void *data, vuk_data *settings)
{
	scroll_filter *filter = static_cast<scroll_filter *>(data);
	std::lock_guard lock(filter->mutex);
	filter->speed_x = float(vuk_data_get_double(settings, "speed_x"));
	filter->speed_y = float(vuk_data_get_double(settings, "speed_y"));
	filter->limit_cx = vuk_data_get_bool(settings, "limit_cx") ? uint32_t(vuk_data_get_int(settings, "cx")) : 0;
	filter->limit_cy = vuk_data_get_bool(settings, "limit_cy") ? uint32_t(vuk_data_get_int(settings, "cy")) : 0;
	// Stopping an axis puts the picture back in place on it; a change to another non-zero speed
	// goes on from the present offset.
	if (!filter->speed_x)
		filter->offset_x = 0;
	if (!filter->speed_y)
		filter->offset_y = 0;
}

void *scroll_create(vuk_data *settings, vuk_source *source)
{
	scroll_filter *filter = new scroll_filter;
	filter->source = source;
	scroll_update(filter, settings);
	return filter;
}

float wrapped(float offset, uint32_t size)
{
	// fmod keeps the sign, so the offset stays between -size and size: 1930 on a width of 1920
	// gives 10, and -1930 gives -10. A size of 0 must not reach fmod, whose NaN would then stay in
	// the offset through every later sum.
	return size ? std::fmod(offset, float(size)) : 0.0f;
}

void scroll_tick(void *data, float seconds)
{
	scroll_filter *filter = static_cast<scroll_filter *>(data);
	const uint32_t cx = filter_input_width(filter->source), cy = filter_input_height(filter->source);
	std::lock_guard lock(filter->mutex);
	// Scaling by the elapsed time keeps the speed the same at any frame rate: 100 px/s over 0.02 s
	// adds 2 pixels.
	filter->offset_x = wrapped(filter->offset_x + filter->speed_x * seconds, cx);
	filter->offset_y = wrapped(filter->offset_y + filter->speed_y * seconds, cy);
}

uint32_t scroll_width(void *data)
{
	scroll_filter *filter = static_cast<scroll_filter *>(data);
	std::lock_guard lock(filter->mutex);
	return filter->limit_cx ? filter->limit_cx : filter_input_width(filter->source);
}

uint32_t scroll_height(void *data)
{
	scroll_filter *filter = static_cast<scroll_filter *>(data);
	std::lock_guard lock(filter->mutex);
	return filter->limit_cy ? filter->limit_cy : filter_input_height(filter->source);
}

void scroll_render(void *data, gs_effect *)
{
	scroll_filter *filter = static_cast<scroll_filter *>(data);
	const uint32_t in_cx = filter_input_width(filter->source), in_cy = filter_input_height(filter->source);
	// Both calls lock the mutex themselves, so they must stay outside the locked block below; a
	// std::mutex taken twice by one thread can deadlock.
	const uint32_t cx = scroll_width(data), cy = scroll_height(data);
	// The input sizes are divisors below, so a zero has to leave here.
	if (!in_cx || !in_cy || !cx || !cy) {
		vuk_source_skip_video_filter(filter->source);
		return;
	}
	vec2 scale, offset;
	// An output 960 wide over an input of 1920 gives 0.5, so it spans half the picture at its own
	// scale instead of squeezing all of it in.
	vec2_set(&scale, float(cx) / float(in_cx), float(cy) / float(in_cy));
	{
		// Moving right shows what was left of the picture.
		std::lock_guard lock(filter->mutex);
		// An offset of 480 on a width of 1920 becomes -0.25.
		vec2_set(&offset, -filter->offset_x / float(in_cx), -filter->offset_y / float(in_cy));
	}
	// Wrapping reads the input from a texture.
	draw_filtered(
		filter->source, filter->effect, "Draw", VUK_NO_DIRECT_RENDERING,
		[&](const filter_effect &effect) {
			// The callback holds scale and offset by reference, so it has to run before this
			// function returns.
			gs_effect_set_vec2(effect.param("uv_scale"), &scale);
			gs_effect_set_vec2(effect.param("uv_offset"), &offset);
		},
		cx, cy);
}

vuk_properties *scroll_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	const struct {
		const char *name, *text_key;
	} speeds[] = {{"speed_x", "Scroll.SpeedX"}, {"speed_y", "Scroll.SpeedY"}};
	for (const auto &speed : speeds) {
		vuk_property *p = vuk_properties_add_float_slider(props, speed.name, plugin_text(speed.text_key),
								  -500.0, 500.0, 1.0);
		vuk_property_float_set_suffix(p, " px/s");
	}
	vuk_properties_add_bool(props, "limit_cx", plugin_text("Scroll.LimitWidth"));
	vuk_property *cx = vuk_properties_add_int(props, "cx", plugin_text("Scroll.Width"), 1, 8192, 1);
	vuk_property_int_set_suffix(cx, " px");
	vuk_properties_add_bool(props, "limit_cy", plugin_text("Scroll.LimitHeight"));
	vuk_property *cy = vuk_properties_add_int(props, "cy", plugin_text("Scroll.Height"), 1, 8192, 1);
	vuk_property_int_set_suffix(cy, " px");
	return props;
}

void scroll_defaults(vuk_data *settings)
{
	// A new scroll moves at once, a ticker's pace.
	vuk_data_set_default_double(settings, "speed_x", 100.0);
	// These sizes count only once the matching limit is switched on; until then scroll_update
	// stores 0.
	vuk_data_set_default_int(settings, "cx", 100);
	vuk_data_set_default_int(settings, "cy", 100);
}

} // namespace

void register_scroll_filter()
{
	// The picture moves between settings changes.
	vuk_source_info info = video_filter_info(
		"scroll_filter", [](void *) { return plugin_text("ScrollFilter"); }, false);
	info.create = scroll_create;
	info.destroy = [](void *data) { delete static_cast<scroll_filter *>(data); };
	info.update = scroll_update;
	info.get_defaults = scroll_defaults;
	info.get_properties = scroll_properties;
	info.get_width = scroll_width;
	info.get_height = scroll_height;
	info.video_tick = scroll_tick;
	info.video_render = scroll_render;
	vuk_register_source(&info);
}
