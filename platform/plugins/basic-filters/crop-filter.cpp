// "crop_filter": cuts pixels off each edge of the picture, or pads it with transparency where a
// side's value is negative; the source takes the new size.
#include "basic-filters.hpp"
#include "video-filter.hpp"
#include "support/module-locale.hpp"

#include "libvuk/graphics/vec2.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace {

// The picture is redrawn at a new size, with each edge's setting moving one side inwards when
// positive and outwards when negative. Updates store the four edges in atomics, which the size
// callbacks and the render read without a lock. Those three share one extent calculation, so the
// size the source reports and the size it draws come from the same arithmetic.
struct crop_filter {
	vuk_source *source;
	filter_effect effect{"crop_filter.effect"};
	std::atomic<int> left{0}, top{0}, right{0}, bottom{0};
};

// The output's extent along one axis, none when the crops meet.
uint32_t cropped(uint32_t size, int before, int after)
{
	// Signed 64-bit arithmetic keeps a padded or over-cropped size from wrapping: 1920 with 100
	// and 200 gives 1620, 1920 with -100 and 0 gives 2020, and 100 with 60 and 60 gives -20, held
	// at 0.
	return uint32_t(std::max<int64_t>(int64_t(size) - before - after, 0));
}

void crop_update(void *data, vuk_data *settings)
{
	crop_filter *crop = static_cast<crop_filter *>(data);
	crop->left = int(vuk_data_get_int(settings, "left"));
	crop->top = int(vuk_data_get_int(settings, "top"));
	crop->right = int(vuk_data_get_int(settings, "right"));
	crop->bottom = int(vuk_data_get_int(settings, "bottom"));
}

void *crop_create(vuk_data *settings, vuk_source *source)
{
	crop_filter *crop = new crop_filter;
	crop->source = source;
	crop_update(crop, settings);
	return crop;
}

uint32_t crop_width(void *data)
{
	crop_filter *crop = static_cast<crop_filter *>(data);
	return cropped(filter_input_width(crop->source), crop->left, crop->right);
}

uint32_t crop_height(void *data)
{
	crop_filter *crop = static_cast<crop_filter *>(data);
	return cropped(filter_input_height(crop->source), crop->top, crop->bottom);
}

void crop_render(void *data, gs_effect *)
{
	crop_filter *crop = static_cast<crop_filter *>(data);
	const uint32_t in_cx = filter_input_width(crop->source);
	const uint32_t in_cy = filter_input_height(crop->source);
	const uint32_t cx = cropped(in_cx, crop->left, crop->right);
	const uint32_t cy = cropped(in_cy, crop->top, crop->bottom);
	// The input's extents are divisors below, and an empty output leaves nothing to draw, so
	// either case skips the filter.
	if (!in_cx || !in_cy || !cx || !cy) {
		vuk_source_skip_video_filter(crop->source);
		return;
	}
	vec2 scale, offset;
	// Both values are fractions of the input's size. Cropping 480 from the left and right of 1920
	// leaves 960, a scale of 0.5 and an offset of 0.25; a left of -192 alone gives 1.1 and -0.1,
	// which reaches outside the picture.
	vec2_set(&scale, float(cx) / float(in_cx), float(cy) / float(in_cy));
	vec2_set(&offset, float(crop->left) / float(in_cx), float(crop->top) / float(in_cy));
	// The picture changes size: it must be drawn from a texture.
	draw_filtered(
		crop->source, crop->effect, "Draw", VUK_NO_DIRECT_RENDERING,
		[&](const filter_effect &effect) {
			gs_effect_set_vec2(effect.param("uv_scale"), &scale);
			gs_effect_set_vec2(effect.param("uv_offset"), &offset);
		},
		cx, cy);
}

vuk_properties *crop_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	// Each name is both the settings key that the update reads and the tail of the text key, as in
	// "Crop.left".
	for (const char *side : {"left", "top", "right", "bottom"}) {
		const std::string key = std::string("Crop.") + side;
		vuk_property *p = vuk_properties_add_int(props, side, plugin_text(key.c_str()), -8192, 8192, 1);
		vuk_property_int_set_suffix(p, " px");
	}
	return props;
}

} // namespace

void register_crop_filter()
{
	vuk_source_info info = video_filter_info(
		"crop_filter", [](void *) { return plugin_text("CropFilter"); }, true);
	info.create = crop_create;
	info.destroy = [](void *data) { delete static_cast<crop_filter *>(data); };
	info.update = crop_update;
	info.get_properties = crop_properties;
	info.get_width = crop_width;
	info.get_height = crop_height;
	info.video_render = crop_render;
	vuk_register_source(&info);
}
