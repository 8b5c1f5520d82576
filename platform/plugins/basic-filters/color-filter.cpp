// "color_filter": colour correction. Gamma, then contrast, brightness, saturation, hue shift and
// a colour multiply and add folded into one matrix, and opacity; one pass, drawn straight from the
// source where it allows.
#include "basic-filters.hpp"
#include "video-filter.hpp"
#include "support/module-locale.hpp"

#include "libvuk/graphics/matrix4.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace {

// Row-major, applied to a column (r, g, b, 1).
struct color_transform {
	// Column 3 holds the offsets. Each transform built here has 0, 0, 0, 1 as its bottom row, so
	// products keep it too.
	float m[4][4];
};

color_transform identity()
{
	return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

// Because transforms apply to a column, the right operand acts first: a * b means b, then a.
color_transform operator*(const color_transform &a, const color_transform &b)
{
	color_transform out = {};
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			for (int k = 0; k < 4; k++)
				out.m[i][j] += a.m[i][k] * b.m[k][j];
	return out;
}

color_transform scale_and_offset(float r, float g, float b, float add_r, float add_g, float add_b)
{
	return {{{r, 0, 0, add_r}, {0, g, 0, add_g}, {0, 0, b, add_b}, {0, 0, 0, 1}}};
}

// Mixes each pixel with its luma (BT.709): 0 is grey, 1 unchanged.
color_transform saturation(float amount)
{
	const float luma[3] = {0.2126f, 0.7152f, 0.0722f};
	color_transform out = identity();
	// Each row sums to 1, so greys pass unchanged for any amount. At amount 2 the red row is
	// 1.7874, -0.7152, -0.0722, which pushes a colour away from its luma.
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			out.m[i][j] = (1.0f - amount) * luma[j] + (i == j ? amount : 0.0f);
	return out;
}

// A turn about the grey axis, which keeps greys grey.
color_transform hue_rotation(float degrees)
{
	const float angle = degrees * std::numbers::pi_v<float> / 180.0f;
	// Each row sums to c + 3k = 1, which keeps greys. At 120 degrees c is -0.5 and s and k are
	// both 0.5, so the rows become 0 0 1, 1 0 0 and 0 1 0: pure red turns into pure green.
	const float c = std::cos(angle), s = std::sin(angle) / std::sqrt(3.0f), k = (1.0f - c) / 3.0f;
	return {{{c + k, k - s, k + s, 0}, {k + s, c + k, k - s, 0}, {k - s, k + s, c + k, 0}, {0, 0, 0, 1}}};
}

matrix4 shader_matrix(const color_transform &t)
{
	// The shader multiplies a row vector: its rows are the transform's columns.
	matrix4 out;
	vec4 *rows[4] = {&out.x, &out.y, &out.z, &out.t};
	// The offsets from column 3 end up in the last row, where the 1 in the shader's row vector
	// picks them up.
	for (int j = 0; j < 4; j++)
		vec4_set(rows[j], t.m[0][j], t.m[1][j], t.m[2][j], t.m[3][j]);
	return out;
}

// Holds the finished values rather than the settings: update computes them, and render only copies
// them to the effect. The mutex guards the matrix, exponent and opacity.
struct color_filter {
	vuk_source *source;
	filter_effect effect{"color_filter.effect"};
	std::mutex mutex;
	matrix4 matrix;
	float gamma_exponent = 1.0f;
	float opacity = 1.0f;
};

void color_update(void *data, vuk_data *settings)
{
	color_filter *filter = static_cast<color_filter *>(data);
	const float gamma = float(vuk_data_get_double(settings, "gamma"));
	// The setting is centred on 0, so 1 is added to make a factor. The clamp stops a negative
	// factor from inverting the picture: at -1 and below, contrast leaves a flat 0.5 grey.
	const float contrast = std::max(float(vuk_data_get_double(settings, "contrast")) + 1.0f, 0.0f);
	const float brightness = float(vuk_data_get_double(settings, "brightness"));
	const vec4 multiply = color_from_setting(uint32_t(vuk_data_get_int(settings, "color_multiply")));
	const vec4 add = color_from_setting(uint32_t(vuk_data_get_int(settings, "color_add")));
	// Read from the bottom up: contrast, brightness, saturation, hue, multiply, add. The order
	// matters, since a brightness offset, for example, is itself tinted by the multiply. Contrast
	// pivots on mid-grey: a setting of 0.5 gives factor 1.5 and offset -0.25, so 0.5 stays 0.5
	// while 0.7 becomes 0.8.
	const color_transform t = scale_and_offset(1, 1, 1, add.x, add.y, add.z) *
				  scale_and_offset(multiply.x, multiply.y, multiply.z, 0, 0, 0) *
				  hue_rotation(float(vuk_data_get_double(settings, "hue_shift"))) *
				  saturation(float(vuk_data_get_double(settings, "saturation")) + 1.0f) *
				  scale_and_offset(1, 1, 1, brightness, brightness, brightness) *
				  scale_and_offset(contrast, contrast, contrast, 0.5f * (1.0f - contrast),
						   0.5f * (1.0f - contrast), 0.5f * (1.0f - contrast));
	// The matrix is worked out before locking, so the render waits only for the assignments.
	std::lock_guard lock(filter->mutex);
	filter->matrix = shader_matrix(t);
	// A positive gamma brightens the mid-tones, a negative one darkens them.
	filter->gamma_exponent = gamma >= 0.0f ? 1.0f / (1.0f + gamma) : 1.0f - gamma;
	// The setting is a whole percentage; 50 becomes 0.5.
	filter->opacity = float(vuk_data_get_int(settings, "opacity")) / 100.0f;
}

void *color_create(vuk_data *settings, vuk_source *source)
{
	color_filter *filter = new color_filter;
	filter->source = source;
	// The matrix has no initial value in the struct, so it must be filled before the filter is
	// handed back.
	color_update(filter, settings);
	return filter;
}

void color_render(void *data, gs_effect *)
{
	color_filter *filter = static_cast<color_filter *>(data);
	bool gamma = false;
	{
		std::lock_guard lock(filter->mutex);
		// The exact comparison works because a gamma setting of 0 gives exactly 1 / (1 + 0). A
		// setting of 1 gives 0.5 and -1 gives 2, and both need the gamma technique.
		gamma = filter->gamma_exponent != 1.0f;
	}
	draw_filtered(filter->source, filter->effect, gamma ? "Draw" : "DrawWithoutGamma", VUK_ALLOW_DIRECT_RENDERING,
		      [filter](const filter_effect &effect) {
			      // Taken afresh, since the first lock ended with its block, and held while all
			      // three values are passed so they come from the same update.
			      std::lock_guard lock(filter->mutex);
			      gs_effect_set_matrix4(effect.param("color_matrix"), &filter->matrix);
			      gs_effect_set_float(effect.param("gamma"), filter->gamma_exponent);
			      gs_effect_set_float(effect.param("opacity"), filter->opacity);
		      });
}

void color_defaults(vuk_data *settings)
{
	// Gamma, contrast, brightness, saturation and hue shift are neutral at 0 and get no default
	// here. Opacity is neutral at 100, and the multiply colour with every channel full.
	vuk_data_set_default_int(settings, "opacity", 100);
	vuk_data_set_default_int(settings, "color_multiply", 0xffffffff);
	vuk_data_set_default_int(settings, "color_add", 0xff000000);
}

vuk_properties *color_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_properties_add_float_slider(props, "gamma", plugin_text("Color.Gamma"), -3.0, 3.0, 0.01);
	vuk_properties_add_float_slider(props, "contrast", plugin_text("Color.Contrast"), -4.0, 4.0, 0.01);
	vuk_properties_add_float_slider(props, "brightness", plugin_text("Color.Brightness"), -1.0, 1.0, 0.0001);
	vuk_properties_add_float_slider(props, "saturation", plugin_text("Color.Saturation"), -1.0, 5.0, 0.01);
	vuk_property *hue =
		vuk_properties_add_float_slider(props, "hue_shift", plugin_text("Color.HueShift"), -180.0, 180.0, 0.01);
	vuk_property_float_set_suffix(hue, "°");
	vuk_property *opacity = vuk_properties_add_int_slider(props, "opacity", plugin_text("Opacity"), 0, 100, 1);
	vuk_property_int_set_suffix(opacity, "%");
	vuk_properties_add_color(props, "color_multiply", plugin_text("Color.Multiply"));
	vuk_properties_add_color(props, "color_add", plugin_text("Color.Add"));
	return props;
}

} // namespace

void register_color_filter()
{
	vuk_source_info info = video_filter_info(
		"color_filter", [](void *) { return plugin_text("ColorFilter"); }, true);
	info.create = color_create;
	info.destroy = [](void *data) { delete static_cast<color_filter *>(data); };
	info.update = color_update;
	info.get_defaults = color_defaults;
	info.get_properties = color_properties;
	info.video_render = color_render;
	vuk_register_source(&info);
}
