// Asynchronous frames into textures: the texture set made for a frame's layout, the planes
// uploaded into it, the conversion into the final RGB picture (a pass, or the CPU's on a software
// renderer), and the render-time take.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"
#include "vuk-source-frame-to-rgb.hpp"
#include "core/vuk-pass-state-internal.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Formats whose conversion writes linear light that framebuffer sRGB encodes.
bool converts_through_framebuffer_srgb(video_format format)
{
	return format == VIDEO_FORMAT_I010 || format == VIDEO_FORMAT_P010 || format == VIDEO_FORMAT_I210 ||
	       format == VIDEO_FORMAT_I412 || format == VIDEO_FORMAT_YA2L;
}

bool same_layout(const async_texture_state &texture, const vuk_source_frame *frame)
{
	return texture.prepared && texture.width == frame->width && texture.height == frame->height &&
	       texture.format == frame->format && texture.full_range == frame->full_range && texture.trc == frame->trc;
}

void set_param_float(gs_effect *effect, const char *name, float value)
{
	gs_effect_set_float(gs_effect_get_param_by_name(effect, name), value);
}

void set_param_vec3(gs_effect *effect, const char *name, const float *value)
{
	gs_effect_set_val(gs_effect_get_param_by_name(effect, name), value, sizeof(float) * 3);
}

void set_conversion_params(gs_effect *effect, const vuk_source_frame *frame, const async_texture_set &set, uint32_t cx,
			   uint32_t cy)
{
	const char *image_names[] = {"image", "image1", "image2", "image3"};
	for (size_t i = 0; i < std::size(image_names); i++)
		if (set.textures[i])
			gs_effect_set_texture(gs_effect_get_param_by_name(effect, image_names[i]), set.textures[i]);
	set_param_float(effect, "width", float(cx));
	set_param_float(effect, "height", float(cy));
	set_param_float(effect, "width_d2", float(cx) * 0.5f);
	set_param_float(effect, "height_d2", float(cy) * 0.5f);
	set_param_float(effect, "width_x2_i", 0.5f / float(cx));
	set_param_float(effect, "height_x2_i", 0.5f / float(cy));

	const float nominal_peak = vuk_get_video_hdr_nominal_peak_level();
	const float peak = std::min(1000.0f, nominal_peak);
	const float maximum = frame->trc == VIDEO_TRC_HLG ? peak : 10000.0f;
	set_param_float(effect, "maximum_over_sdr_white_nits", maximum / vuk_get_video_sdr_white_level());
	set_param_float(effect, "hlg_exponent", 0.2f + 0.42f * std::log10(peak / 1000.0f));
	set_param_float(effect, "hdr_lw", float(frame->max_luminance));
	set_param_float(effect, "hdr_lmax", nominal_peak);

	const char *row_names[] = {"color_vec0", "color_vec1", "color_vec2"};
	for (size_t row = 0; row < std::size(row_names); row++) {
		vec4 values;
		vec4_set(&values, frame->color_matrix[row * 4], frame->color_matrix[row * 4 + 1],
			 frame->color_matrix[row * 4 + 2], frame->color_matrix[row * 4 + 3]);
		gs_effect_set_vec4(gs_effect_get_param_by_name(effect, row_names[row]), &values);
	}
	// A full-range frame leaves them out: the effect falls back to the whole range.
	if (!frame->full_range) {
		set_param_vec3(effect, "color_range_min", frame->color_range_min);
		set_param_vec3(effect, "color_range_max", frame->color_range_max);
	}
}

// True when the set's picture already shows the frame; else marks the source's picture changed.
// Deinterlacing swaps the sets' pictures between fields, so their content is not tracked.
bool shows_frame_already(vuk_source *source, const vuk_source_frame *frame, const async_texture_set &set,
			 const void *picture)
{
	async_texture_state &texture = source->video.texture;
	const bool tracked = &set == &texture.current && source->video.deinterlace.mode == VUK_DEINTERLACE_MODE_DISABLE;
	if (!tracked)
		texture.converted = {};
	else if (async_converted_already(texture.converted, frame, texture.channels, picture))
		return true;
	vuk_source_picture_changed(source);
	return false;
}

// The frame converted by the CPU straight into the single texture's mapped rows.
void convert_on_the_cpu(vuk_source *source, const vuk_source_frame *frame, const async_texture_set &set)
{
	if (shows_frame_already(source, frame, set, set.textures[0]))
		return;
	uint8_t *rows = nullptr;
	uint32_t linesize = 0;
	if (!gs_texture_map(set.textures[0], &rows, &linesize)) {
		source->video.texture.converted = {};
		return;
	}
	convert_frame_to_rgba(frame, rows, linesize, source->video.texture.conversion_rows);
	gs_texture_unmap(set.textures[0]);
}

bool conversion_pass(vuk_source *source, const vuk_source_frame *frame, const async_texture_set &set)
{
	async_texture_state &texture = source->video.texture;
	if (shows_frame_already(source, frame, set, set.target))
		return true;
	gs_texrender_reset(set.target);
	for (size_t i = 0; i < MAX_AV_PLANES; i++)
		if (set.textures[i])
			gs_texture_set_image(set.textures[i], frame->data[i], frame->linesize[i], false);

	const uint32_t cx = texture.width;
	const uint32_t cy = texture.height;
	gs_effect *effect = vuk_core_effect(BASE_EFFECT_FORMAT_CONVERSION);
	const char *name = async_conversion_technique(frame->format, frame->full_range, frame->trc);
	gs_technique *technique = effect && name ? gs_effect_get_technique(effect, name) : nullptr;
	if (!gs_texrender_begin_with_color_space(set.target, cx, cy, GS_CS_SRGB)) {
		texture.converted = {};
		return false;
	}

	const bool previous_srgb = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(converts_through_framebuffer_srgb(frame->format));
	if (technique) {
		// Frames arrive outside the mix too, on whatever state the device was left in.
		const pass_draw_state state(false);
		gs_technique_begin(technique);
		gs_technique_begin_pass(technique, 0);
		set_conversion_params(effect, frame, set, cx, cy);
		// The technique's vertex shader spans the target with one triangle.
		gs_draw(GS_TRIS, 0, 3);
		gs_technique_end_pass(technique);
		gs_technique_end(technique);
	}
	gs_enable_framebuffer_srgb(previous_srgb);
	gs_texrender_end(set.target);
	return true;
}

// A single BGRX8 or BGRA8 texture follows the alpha of the frame that is taken for upload.
void match_single_texture_alpha(vuk_source *source, const vuk_source_frame *frame)
{
	gs_texture *&single = source->video.texture.current.textures[0];
	const gs_color_format current = gs_texture_get_color_format(single);
	gs_color_format wanted = current;
	if (current == GS_BGRX && frame->format == VIDEO_FORMAT_BGRA)
		wanted = GS_BGRA;
	else if (current == GS_BGRA && frame->format == VIDEO_FORMAT_BGRX)
		wanted = GS_BGRX;
	if (wanted == current)
		return;
	const uint32_t width = gs_texture_get_width(single);
	const uint32_t height = gs_texture_get_height(single);
	gs_texture_destroy(single);
	single = gs_texture_create(width, height, wanted, 1, nullptr, GS_DYNAMIC);
	vuk_source_picture_changed(source);
}

} // namespace

gs_texture *async_texture_set_picture(const async_texture_set &set)
{
	return set.target ? gs_texrender_get_texture(set.target) : set.textures[0];
}

void source_async_destroy_texture_set(async_texture_set *set)
{
	for (gs_texture *&texture : set->textures) {
		gs_texture_destroy(texture);
		texture = nullptr;
	}
	gs_texrender_destroy(set->target);
	set->target = nullptr;
}

void source_async_create_texture_set(vuk_source *source, async_texture_set *set)
{
	const async_texture_state &texture = source->video.texture;
	const gs_color_format final_format = async_final_format(texture.format, texture.trc);
	if (!texture.gpu_conversion) {
		// The CPU's conversion writes alpha too, in RGBA order: a copy takes it raw into the mix's
		// RGBA or BGRA target.
		set->textures[0] =
			gs_texture_create(texture.width, texture.height,
					  texture.cpu_conversion ? GS_RGBA : final_format, 1, nullptr, GS_DYNAMIC);
		return;
	}
	set->target = gs_texrender_create(final_format, GS_ZS_NONE);
	const async_channel_layout &channels = texture.channels;
	for (int32_t c = 0; c < channels.count; c++)
		set->textures[c] = gs_texture_create(channels.widths[c], channels.heights[c], channels.formats[c], 1,
						     nullptr, GS_DYNAMIC);
}

bool source_async_prepare_textures(vuk_source *source, const vuk_source_frame *frame)
{
	async_texture_state &texture = source->video.texture;
	if (same_layout(texture, frame))
		return true;
	texture.prepared = true;
	texture.width = frame->width;
	texture.height = frame->height;
	texture.format = frame->format;
	texture.full_range = frame->full_range;
	texture.trc = frame->trc;
	// Without graphics there is nothing to make; the layout still gives the picture's size.
	if (!vuk->video.context)
		return false;

	vuk_enter_graphics();
	vuk_source_picture_changed(source);
	texture.converted = {};
	source_async_destroy_texture_set(&texture.current);
	source_async_destroy_texture_set(&texture.previous);
	const bool converts = async_channel_layout_of(frame->format, frame->full_range, frame->trc, frame->width,
						      frame->height, &texture.channels);
	texture.cpu_conversion =
		converts && vuk->video.state.frames_convert_on_the_cpu && frame_converts_on_the_cpu(frame);
	texture.gpu_conversion = converts && !texture.cpu_conversion;
	source_async_create_texture_set(source, &texture.current);
	if (source->video.deinterlace.mode != VUK_DEINTERLACE_MODE_DISABLE)
		source_deinterlace_create_textures(source);
	vuk_leave_graphics();
	return texture.current.textures[0] != nullptr;
}

void source_async_upload(vuk_source *source, const vuk_source_frame *frame, async_texture_set *set)
{
	async_texture_state &texture = source->video.texture;
	texture.flip = frame->flip;
	texture.linear_alpha = frame->flags & VUK_SOURCE_FRAME_LINEAR_ALPHA;
	if (texture.gpu_conversion && set->target)
		conversion_pass(source, frame, *set);
	else if (texture.cpu_conversion && set->textures[0])
		convert_on_the_cpu(source, frame, *set);
	else if (async_conversion_kind_of(frame->format, frame->full_range, frame->trc) == ASYNC_KIND_NONE &&
		 set->textures[0]) {
		vuk_source_picture_changed(source);
		gs_texture_set_image(set->textures[0], frame->data[0], frame->linesize[0], false);
	}
}

void source_async_render_update(vuk_source *source)
{
	vuk_source_video_state &video = source->video;
	if (video.frame_taken)
		return;
	video.frame_taken = true;
	vuk_source_frame *frame = vuk_source_get_frame(source);
	if (!frame)
		return;
	match_single_texture_alpha(source, frame);
	// The audio of a source whose video keeps its own time follows that time.
	if (!(video.decoupled && video.unbuffered)) {
		video.timing_adjust = int64_t(vuk->video.state.video_time.load() - frame->timestamp);
		source->timing_set = true;
	}
	if (video.texture_update) {
		source_async_upload(source, frame, &video.texture.current);
		video.texture_update = false;
	}
	video.last_uploaded_ts = frame->timestamp;
	vuk_source_release_frame(source, frame);
}
