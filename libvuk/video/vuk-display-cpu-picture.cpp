// The picture read where the renderer drew it (or staged and read back where it keeps it to
// itself), scaled in bands of rows on a few threads straight into a texture of the viewport's size,
// and copied into the target, or drawn with point sampling and no sRGB step where it cannot be: its
// bytes reach the target as the scaler wrote them.
#include "vuk-display-cpu-picture.hpp"
#include "vuk-canvas-internal.hpp"

#include "graphics/effect.h"

display_cpu_picture::display_cpu_picture() : workers(mix_row_workers::helpers_for_a_frame()) {}

display_cpu_picture::~display_cpu_picture()
{
	release_surfaces();
}

void display_cpu_picture::release_surfaces()
{
	gs_stagesurface_destroy(stage);
	gs_texture_destroy(scaled);
	stage = nullptr;
	scaled = nullptr;
	scalers.clear();
}

bool display_cpu_picture::prepare(gs_texture *picture, uint32_t width, uint32_t height, const mix_srgb_tables &tables)
{
	const uint32_t picture_width = gs_texture_get_width(picture);
	const uint32_t picture_height = gs_texture_get_height(picture);
	const gs_color_format picture_format = gs_texture_get_color_format(picture);
	if (picture_format != GS_BGRA && picture_format != GS_RGBA)
		return false;
	// A window resized by a drag takes a new size every frame: the picture's surface stays.
	const bool same_picture =
		picture_width == from_width && picture_height == from_height && picture_format == format;
	if (same_picture && scaled && width == to_width && height == to_height && &tables == scaled_with)
		return true;
	if (!same_picture) {
		gs_stagesurface_destroy(stage);
		stage = nullptr;
		from_width = picture_width;
		from_height = picture_height;
		format = picture_format;
	}
	gs_texture_destroy(scaled);
	scalers.clear();
	to_width = width;
	to_height = height;
	scaled_with = &tables;
	scaled = gs_texture_create(to_width, to_height, format, 1, nullptr, GS_DYNAMIC);
	if (!scaled) {
		release_surfaces();
		return false;
	}
	for (unsigned band = 0; band < workers.bands(); band++)
		scalers.push_back(std::make_unique<mix_cpu_scaler>(tables, mix_scale_filter::bilinear, from_width,
								   from_height, to_width, to_height));
	return true;
}

// The picture's pixels where the renderer drew them, else staged and mapped (`staged`, for the
// caller to unmap): reading in place spares a copy of the whole picture every frame.
bool display_cpu_picture::read_picture(gs_texture *picture, const uint8_t **pixels, uint32_t *linesize, bool &staged)
{
	staged = false;
	if (gs_texture_read_drawn(picture, pixels, linesize))
		return true;
	if (!stage && !(stage = gs_stagesurface_create(from_width, from_height, format)))
		return false;
	gs_stage_texture(stage, picture);
	uint8_t *mapped = nullptr;
	if (!gs_stagesurface_map(stage, &mapped, linesize))
		return false;
	*pixels = mapped;
	staged = true;
	return true;
}

bool display_cpu_picture::scale_into_the_texture(gs_texture *picture)
{
	const uint8_t *from = nullptr;
	uint8_t *to = nullptr;
	uint32_t from_linesize = 0, to_linesize = 0;
	bool staged = false;
	if (!read_picture(picture, &from, &from_linesize, staged))
		return false;
	const bool mapped = gs_texture_map(scaled, &to, &to_linesize);
	if (mapped) {
		const unsigned bands = workers.bands();
		workers.run([&](unsigned band) {
			mix_cpu_scaler &scaler = *scalers[band];
			scaler.begin(from, from_linesize);
			const uint32_t end = to_height * (band + 1) / bands;
			for (uint32_t y = to_height * band / bands; y < end; y++)
				scaler.scale_row(y, to + size_t(y) * to_linesize);
		});
		gs_texture_unmap(scaled);
	}
	if (staged)
		gs_stagesurface_unmap(stage);
	return mapped;
}

bool display_cpu_picture::draw(gs_texture *picture, uint32_t width, uint32_t height, const mix_srgb_tables &tables,
			       gs_effect *draw_effect, gs_samplerstate *point_sampler)
{
	if (!picture || !width || !height || !draw_effect || !prepare(picture, width, height, tables))
		return false;
	if (!scale_into_the_texture(picture))
		return false;
	if (gs_copy_texture_to_viewport(scaled))
		return true;
	gs_effect_param *image = gs_effect_get_param_by_name(draw_effect, "image");
	const bool previous_srgb = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(false);
	gs_effect_set_texture(image, scaled);
	gs_effect_set_next_sampler(image, point_sampler);
	gs_blend_state_push();
	gs_enable_blending(false);
	while (gs_effect_loop(draw_effect, "Draw"))
		gs_draw_sprite(scaled, 0, from_width, from_height);
	gs_blend_state_pop();
	gs_enable_framebuffer_srgb(previous_srgb);
	return true;
}

void display_cpu_picture_deleter::operator()(display_cpu_picture *picture) const
{
	std::default_delete<display_cpu_picture>()(picture);
}
