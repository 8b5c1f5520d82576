// One frame of a video mix on the graphics thread: the staging and download of the frame drawn one
// frame earlier, then the view into the render texture, scaling and GPU colour conversion (or, on a
// renderer that draws on the CPU, the base picture's staging for the CPU's). A view whose picture
// key is unchanged is not drawn again, and an unchanged picture keeps its planes.
#include "core/vuk-pass-state-internal.hpp"
#include "vuk-display-pictures.hpp"
#include "vuk-mix-cpu-output.hpp"
#include "vuk-mix-scale.hpp"
#include "vuk-view-picture-key.hpp"

#include "graphics/effect.h"
#include "graphics/vec4.h"
#include "util/profiler.h"

#include <cstring>
#include <utility>

namespace {

void setup_render_viewport(uint32_t width, uint32_t height)
{
	gs_ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -100.0f, 100.0f);
	gs_set_viewport(0, 0, static_cast<int>(width), static_cast<int>(height));
}

void draw_texture_srgb(gs_effect *effect, gs_texture *texture, uint32_t width, uint32_t height)
{
	gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), texture);
	const bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_quadf(texture, 0, static_cast<float>(width), static_cast<float>(height));
	gs_enable_framebuffer_srgb(previous);
}

// An earlier mix of the same view that already rendered it this frame at the same size.
const video_mix *find_rendered_twin(const video_mix *mix)
{
	const uint64_t frame = vuk->video.state.frame_serial;
	for (const video_mix *other : vuk->video.state.mixes) {
		if (other == mix)
			return nullptr;
		if (other->view == mix->view && other->render_space == mix->render_space &&
		    other->ovi.base_width == mix->ovi.base_width && other->ovi.base_height == mix->ovi.base_height &&
		    other->texture_rendered && other->drawn_frame == frame)
			return other;
	}
	return nullptr;
}

// Draws the view unless the render texture holds this frame's picture already; true when it did
// not draw.
bool render_main_texture(video_mix *mix)
{
	const uint32_t width = mix->ovi.base_width;
	const uint32_t height = mix->ovi.base_height;
	const video_mix *twin = find_rendered_twin(mix);
	// Built before the target is set: the frame takes it runs draw into targets of their own.
	const bool known = !twin && build_view_picture_key(mix, mix->picture_key);
	const bool reused = known && mix->texture_rendered && mix->drawn_picture_known &&
			    mix->picture_key == mix->drawn_picture_key;
	const vec4 clear_color = {};
	// The CPU stage reads last frame's picture where it was drawn while this frame is drawn.
	if (!reused && mix->render_texture == mix->lent_render_texture)
		std::swap(mix->render_texture, mix->spare_render_texture);
	gs_set_render_target_with_color_space(mix->render_texture, nullptr, mix->render_space);
	if (!reused)
		gs_clear(GS_CLEAR_COLOR, &clear_color, 1.0f, 0);
	setup_render_viewport(width, height);

	if (!reused) {
		mix->drawing = true;
		vuk_call_main_render_callbacks(width, height);
		if (twin)
			draw_texture_srgb(vuk_core_effect(BASE_EFFECT_DEFAULT), twin->render_texture, width, height);
		else
			vuk_view_render(mix->view);
		mix->drawing = false;
		mix->picture_serial = ++vuk->video.state.picture_serials;
	}
	mix->texture_rendered = true;
	mix->drawn_frame = vuk->video.state.frame_serial;
	vuk_call_main_rendered_callbacks();
	if (!reused) {
		// A change made while the view was drawn can be in the picture but not in the key taken
		// before it: the picture is kept only when the key taken after the draw agrees.
		mix->drawn_picture_known = known && build_view_picture_key(mix, mix->drawn_picture_key) &&
					   mix->drawn_picture_key == mix->picture_key;
	}
	return reused;
}

gs_texture *render_output_texture(video_mix *mix)
{
	const vuk_video_info &ovi = mix->ovi;
	if (ovi.output_width == ovi.base_width && ovi.output_height == ovi.base_height)
		return mix->render_texture;

	gs_effect *effect = mix_choose_scale_effect(mix);
	if (!mix->scale_rows_texture && mix_scale_is_separable(effect))
		mix->scale_rows_texture = gs_texture_create(ovi.output_width, ovi.base_height, mix_scale_rows_format, 1,
							    nullptr, GS_RENDER_TARGET);
	mix_scale_picture(effect, mix->render_texture, mix->scale_rows_texture, mix->output_texture, mix->render_space);
	return mix->output_texture;
}

void draw_conversion_plane(gs_effect *effect, gs_texture *target, const char *technique_name)
{
	gs_technique *technique = gs_effect_get_technique(effect, technique_name);
	gs_set_render_target(target, nullptr);
	setup_render_viewport(gs_texture_get_width(target), gs_texture_get_height(target));
	const size_t passes = gs_technique_begin(technique);
	for (size_t pass = 0; pass < passes; pass++) {
		if (gs_technique_begin_pass(technique, pass)) {
			// The vertex shader builds one triangle that covers the target.
			gs_draw(GS_TRIS, 0, 3);
			gs_technique_end_pass(technique);
		}
	}
	gs_technique_end(technique);
}

vec4 matrix_row(const video_mix *mix, int row)
{
	vec4 result;
	vec4_set(&result, mix->color_matrix[row * 4], mix->color_matrix[row * 4 + 1], mix->color_matrix[row * 4 + 2],
		 mix->color_matrix[row * 4 + 3]);
	return result;
}

void set_plane_params(gs_effect *effect, gs_texture *texture, float multiplier)
{
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "sdr_white_nits_over_maximum"), multiplier);
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "hdr_lw"), vuk->video.hdr_nominal_peak_level);
}

void set_inverse_size(gs_effect *effect, const video_mix *mix)
{
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "width_i"), mix->conversion_width_i);
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "height_i"), mix->conversion_height_i);
}

void render_convert_texture(video_mix *mix, gs_texture *const targets[3], gs_texture *texture)
{
	gs_effect *effect = vuk_core_effect(BASE_EFFECT_FORMAT_CONVERSION);
	gs_effect_param *vec0 = gs_effect_get_param_by_name(effect, "color_vec0");
	gs_effect_param *vec1 = gs_effect_get_param_by_name(effect, "color_vec1");
	gs_effect_param *vec2 = gs_effect_get_param_by_name(effect, "color_vec2");
	const pass_draw_state state(false);
	const float multiplier = vuk_get_video_sdr_white_level() / 10000.0f;

	if (targets[0]) {
		set_plane_params(effect, texture, multiplier);
		const vec4 row = matrix_row(mix, 1);
		gs_effect_set_vec4(vec0, &row);
		draw_conversion_plane(effect, targets[0], mix->conversion_techs[0]);
	}
	if (targets[1]) {
		set_plane_params(effect, texture, multiplier);
		const vec4 cb_row = matrix_row(mix, 0);
		const vec4 cr_row = matrix_row(mix, 2);
		gs_effect_set_vec4(vec1, &cb_row);
		if (!targets[2])
			gs_effect_set_vec4(vec2, &cr_row);
		set_inverse_size(effect, mix);
		draw_conversion_plane(effect, targets[1], mix->conversion_techs[1]);
	}
	if (targets[2]) {
		set_plane_params(effect, texture, multiplier);
		const vec4 row = matrix_row(mix, 2);
		gs_effect_set_vec4(vec2, &row);
		set_inverse_size(effect, mix);
		draw_conversion_plane(effect, targets[2], mix->conversion_techs[2]);
	}
	mix->texture_converted = true;
}

void unmap_surfaces(video_mix *mix)
{
	for (gs_stagesurface *&surface : mix->mapped_surfaces) {
		if (surface)
			gs_stagesurface_unmap(surface);
		surface = nullptr;
	}
}

void stage_output_texture(video_mix *mix, int current, gs_texture *const targets[3], gs_texture *texture,
			  gs_stagesurface *const staging[3], int planes)
{
	unmap_surfaces(mix);
	gs_stagesurface **active = mix->active_copy_surfaces[current];
	if (!mix->gpu_conversion) {
		if (staging[0])
			gs_stage_texture(staging[0], texture);
		active[0] = staging[0];
		active[1] = active[2] = nullptr;
		mix->textures_copied[current] = true;
		return;
	}
	if (!mix->texture_converted)
		return;
	for (int plane = 0; plane < 3; plane++) {
		const bool staged = plane < planes && targets[plane] && staging[plane];
		if (staged)
			gs_stage_texture(staging[plane], targets[plane]);
		active[plane] = plane < planes ? staging[plane] : nullptr;
	}
	mix->textures_copied[current] = true;
}

// Whether the mapped picture `data` holds the bytes staged in `before`.
bool same_as_staged(const video_mix *mix, gs_stagesurface *before, const uint8_t *data, uint32_t linesize)
{
	uint8_t *before_data = nullptr;
	uint32_t before_linesize = 0;
	if (!gs_stagesurface_map(before, &before_data, &before_linesize))
		return false;
	const bool same = linesize == before_linesize &&
			  std::memcmp(data, before_data, static_cast<size_t>(linesize) * mix->ovi.base_height) == 0;
	gs_stagesurface_unmap(before);
	return same;
}

// Stages this frame's base picture and compares it with the one staged a frame earlier: true when
// they hold the same bytes. Waits for the picture to be drawn, which a CPU renderer does anyway
// before the planes' copies.
bool base_picture_unchanged(video_mix *mix, int current)
{
	const int previous = 1 - current;
	gs_stagesurface *now = mix->base_copy_surfaces[current];
	gs_stage_texture(now, mix->render_texture);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	mix->base_copied[current] = gs_stagesurface_map(now, &data, &linesize);
	if (!mix->base_copied[current])
		return false;
	const bool same =
		mix->base_copied[previous] && same_as_staged(mix, mix->base_copy_surfaces[previous], data, linesize);
	gs_stagesurface_unmap(now);
	return same;
}

// Whether last frame's planes are this frame's: the base picture kept (`reused`), or on a CPU
// renderer, for a picture whose key is unknown, staged and equal to last frame's, and the
// conversion's levels the same. Every frame of
// the raw path that draws stages its picture for the next.
bool keep_converted_planes(video_mix *mix, bool raw, bool gpu, int current, bool reused)
{
	if (!raw || gpu || !mix->gpu_conversion || (!reused && !mix->base_copy_surfaces[current])) {
		mix->base_copied[0] = mix->base_copied[1] = false;
		mix->base_planes_current = false;
		return false;
	}
	const float levels[2] = {vuk_get_video_sdr_white_level(), vuk->video.hdr_nominal_peak_level};
	const bool same_levels = mix->base_planes_current && levels[0] == mix->base_planes_levels[0] &&
				 levels[1] == mix->base_planes_levels[1];
	bool unchanged = reused;
	if (reused || mix->drawn_picture_known)
		// Nothing staged this frame: the next frame that draws has no copy to compare with.
		mix->base_copied[current] = false;
	if (!reused && !mix->drawn_picture_known)
		// Only a picture the key cannot vouch for is read back: a known key that changed is a
		// new picture (a source delivered a frame), and the read-back would make the renderer
		// finish every queued draw before the planes' passes are issued.
		unchanged = base_picture_unchanged(mix, current);
	// Kept or converted below, the planes are this frame's picture's.
	mix->base_planes_current = true;
	mix->base_planes_levels[0] = levels[0];
	mix->base_planes_levels[1] = levels[1];
	return unchanged && same_levels && mix->texture_converted;
}

// Hands the converted frame to the GPU encode thread.
void output_gpu_frame(video_mix *mix, bool raw)
{
	gs_flush();
	if (!mix->texture_converted || mix->vframe_info_buffer_gpu.size == 0)
		return;
	frame_info info;
	circbuf_pop_front(&mix->vframe_info_buffer_gpu, &info, sizeof(info));
	mutex_lock lock(&mix->gpu.mutex);
	output_gpu_encoders(mix, raw, info);
}

// The GPU's planes and their staged copies no longer hold the picture: the CPU stage makes them.
void leave_gpu_planes(video_mix *mix)
{
	mix->base_copied[0] = mix->base_copied[1] = false;
	mix->base_planes_current = false;
	mix->texture_converted = false;
	mix->stage_pending = false;
	mix->textures_copied[0] = mix->textures_copied[1] = false;
}

void render_video(video_mix *mix, bool raw, bool gpu, int current)
{
	gs_begin_scene();
	const pass_draw_state state(true);
	const bool reused = render_main_texture(mix);

	mix->cpu_stage_pending = raw && !gpu && mix->cpu_output;
	if (mix->cpu_stage_pending) {
		// Staged when the next frame starts, as the GPU's planes are.
		leave_gpu_planes(mix);
		mix->cpu_stage_serial = mix->picture_serial;
		mix->cpu_stage_key_known = mix->drawn_picture_known;
	} else if (raw || gpu) {
		gs_texture *const *targets = mix->convert_textures;
		gs_stagesurface *const *staging = mix->copy_surfaces[current];
		int planes = 3;
		const bool keep_planes = keep_converted_planes(mix, raw, gpu, current, reused);
		gs_texture *texture = keep_planes ? nullptr : render_output_texture(mix);
		if (gpu) {
			targets = mix->encode_textures;
			staging = mix->encode_copy_surfaces + current;
			planes = 1;
			gs_flush();
		}
		if (mix->gpu_conversion && !keep_planes)
			render_convert_texture(mix, targets, texture);
		if (gpu)
			output_gpu_frame(mix, raw);
		if (raw) {
			// Staged when the next frame starts: a renderer that shades on the CPU draws this
			// frame meanwhile, where staging now would wait for every draw queued so far.
			mix->stage_pending = true;
			mix->stage_targets = targets;
			mix->stage_texture = texture;
			mix->stage_surfaces = staging;
			mix->stage_planes = planes;
		}
	}
	gs_set_render_target(nullptr, nullptr);
	gs_end_scene();
}

// Lends last frame's canvas to the CPU stage, which reads its picture where the renderer drew it
// while this frame is drawn into the spare canvas; false where the renderer keeps its pixels to
// itself.
bool lend_render_texture(video_mix *mix, video_data *picture)
{
	const uint8_t *pixels = nullptr;
	uint32_t linesize = 0;
	if (!gs_texture_read_drawn(mix->render_texture, &pixels, &linesize))
		return false;
	if (!mix->spare_render_texture)
		mix->spare_render_texture = gs_texture_create(mix->ovi.base_width, mix->ovi.base_height,
							      gs_texture_get_color_format(mix->render_texture), 1,
							      nullptr, GS_RENDER_TARGET | GS_CPU_READABLE);
	if (!mix->spare_render_texture)
		return false;
	mix->lent_render_texture = mix->render_texture;
	// Only read: the frame's data is writable for the outputs that fill it.
	picture->data[0] = const_cast<uint8_t *>(pixels);
	picture->linesize[0] = linesize;
	return true;
}

// Stages last frame's picture in the slot after the last one and maps it into `picture`; true
// when it is mapped, with `same` telling whether it equals the picture the planes hold.
bool stage_base_picture(video_mix *mix, video_data *picture, bool &same)
{
	const int slot = 1 - mix->last_base_slot;
	gs_stagesurface *surface = mix->base_copy_surfaces[slot];
	gs_stage_texture(surface, mix->render_texture);
	if (!gs_stagesurface_map(surface, &picture->data[0], &picture->linesize[0]))
		return false;
	mix->mapped_surfaces[0] = surface;
	// A picture its key cannot vouch for may still be the one before: a compare is far cheaper
	// than its conversion.
	same = !mix->cpu_stage_key_known && mix->cpu_planes_ready && mix->cpu_planes_staged &&
	       same_as_staged(mix, mix->base_copy_surfaces[mix->last_base_slot], picture->data[0],
			      picture->linesize[0]);
	mix->last_base_slot = slot;
	return true;
}

// The CPU stage's part of the frame start: last frame's base picture in `picture` (read where it
// was drawn, or staged and mapped), or none when the CPU's planes hold it already. Ready when
// either holds last frame's picture.
bool download_base_picture(video_mix *mix, video_data *picture)
{
	mix->cpu_stage_pending = false;
	mix->cpu_convert_into_frame = false;
	if (mix->cpu_planes_ready && mix->cpu_planes_serial == mix->cpu_stage_serial)
		return true;
	unmap_surfaces(mix);
	// A picture its key cannot vouch for is staged, to compare with the copy staged before it.
	const bool lent = mix->cpu_stage_key_known && lend_render_texture(mix, picture);
	bool same = false;
	if (!lent && !stage_base_picture(mix, picture, same)) {
		mix->cpu_planes_ready = false;
		return false;
	}
	if (same)
		picture->data[0] = nullptr;
	mix->cpu_convert_into_frame =
		!same && mix->cpu_stage_key_known && mix->cpu_stage_serial != mix->cpu_converted_serial;
	if (!same)
		mix->cpu_converted_serial = mix->cpu_stage_serial;
	// Until the conversion after this frame's draws, the planes hold the picture only when same.
	mix->cpu_planes_ready = same;
	mix->cpu_planes_serial = mix->cpu_stage_serial;
	mix->cpu_planes_staged = !lent;
	return true;
}

// Stages the previous frame's planes, then maps them; ready only when every plane mapped.
bool download_frame(video_mix *mix, int previous, video_data *frame)
{
	if (mix->cpu_stage_pending)
		return download_base_picture(mix, frame);
	if (mix->stage_pending) {
		mix->stage_pending = false;
		stage_output_texture(mix, previous, mix->stage_targets, mix->stage_texture, mix->stage_surfaces,
				     mix->stage_planes);
	}
	if (!mix->textures_copied[previous])
		return false;
	for (int plane = 0; plane < 3; plane++) {
		gs_stagesurface *surface = mix->active_copy_surfaces[previous][plane];
		if (!surface)
			continue;
		if (!gs_stagesurface_map(surface, &frame->data[plane], &frame->linesize[plane]))
			return false;
		mix->mapped_surfaces[plane] = surface;
	}
	return true;
}

bool main_rendered_callbacks_registered()
{
	mutex_lock lock(&vuk->data.callbacks_mutex);
	return !vuk->data.rendered_callbacks.empty();
}

// The target, space and transforms of whoever asks for a picture drawn on demand, given back after.
class saved_target_state {
      public:
	saved_target_state()
	    : target(gs_get_render_target()), zstencil(gs_get_zstencil_target()), space(gs_get_color_space()),
	      srgb(gs_framebuffer_srgb_enabled())
	{
		gs_viewport_push();
		gs_projection_push();
		gs_matrix_push();
		gs_matrix_identity();
		gs_blend_state_push();
	}
	~saved_target_state()
	{
		gs_blend_state_pop();
		gs_matrix_pop();
		gs_projection_pop();
		gs_viewport_pop();
		gs_set_render_target_with_color_space(target, zstencil, space);
		gs_enable_framebuffer_srgb(srgb);
	}
	saved_target_state(const saved_target_state &) = delete;
	saved_target_state &operator=(const saved_target_state &) = delete;

      private:
	gs_texture *target;
	gs_zstencil *zstencil;
	gs_color_space space;
	bool srgb;
};

void copy_packed_frame(video_frame *output, const video_data *input, const video_output_info *info)
{
	const uint32_t height = info->height;
	if (output->linesize[0] == input->linesize[0]) {
		std::memcpy(output->data[0], input->data[0], static_cast<size_t>(height) * input->linesize[0]);
		return;
	}
	for (uint32_t y = 0; y < height; y++)
		std::memcpy(output->data[0] + static_cast<size_t>(y) * output->linesize[0],
			    input->data[0] + static_cast<size_t>(y) * input->linesize[0],
			    static_cast<size_t>(info->width) * 4);
}

// The next frame the output takes, filled by `fill` (video_frame &, const video_output_info *); none
// when the output has no room for it.
template <class filler> void output_video_frame(video_mix *mix, filler &&fill)
{
	frame_info info = {};
	if (mix->vframe_info_buffer.size < sizeof(info))
		return;
	circbuf_pop_front(&mix->vframe_info_buffer, &info, sizeof(info));
	video_frame output = {};
	if (!video_output_lock_frame(mix->video, &output, info.count, info.timestamp))
		return;
	fill(output, video_output_get_info(mix->video));
	video_output_unlock_frame(mix->video);
}

void output_video_data(video_mix *mix, video_data *input)
{
	output_video_frame(mix, [&](video_frame &output, const video_output_info *info) {
		if (mix->gpu_conversion)
			vuk_copy_converted_frame(&output, input->data, input->linesize, info);
		else
			copy_packed_frame(&output, input, info);
	});
}

// Last frame's picture through the CPU stage, made after this frame's draws were queued, while the
// renderer draws them.
void output_cpu_staged_frame(video_mix *mix, video_data *picture)
{
	mix_cpu_output &stage = *mix->cpu_output;
	if (picture->data[0] && mix->cpu_convert_into_frame) {
		output_video_frame(mix, [&](video_frame &output, const video_output_info *) {
			stage.convert_into(picture->data[0], picture->linesize[0], output.data, output.linesize);
		});
		return;
	}
	if (picture->data[0])
		stage.convert(picture->data[0], picture->linesize[0]);
	mix->cpu_planes_ready = true;
	for (int plane = 0; plane < 3; plane++) {
		picture->data[plane] = stage.planes()[plane];
		picture->linesize[plane] = stage.linesizes()[plane];
	}
	output_video_data(mix, picture);
}

} // namespace

gs_effect *mix_choose_scale_effect(const video_mix *mix)
{
	gs_effect *chosen = nullptr;
	switch (mix_choose_scale_filter(mix->ovi)) {
	case mix_scale_filter::bilinear:
		return vuk_core_effect(BASE_EFFECT_DEFAULT);
	case mix_scale_filter::bilinear_lowres:
		chosen = vuk_core_effect(BASE_EFFECT_BILINEAR_LOWRES);
		break;
	case mix_scale_filter::lanczos:
		chosen = vuk_core_effect(BASE_EFFECT_LANCZOS);
		break;
	case mix_scale_filter::area:
		chosen = vuk_core_effect(BASE_EFFECT_AREA);
		break;
	case mix_scale_filter::bicubic:
		break;
	}
	if (!chosen)
		chosen = vuk_core_effect(BASE_EFFECT_BICUBIC);
	return chosen ? chosen : vuk_core_effect(BASE_EFFECT_DEFAULT);
}

bool vuk_mix_received(const video_mix *mix)
{
	if (mix->raw_was_active || mix->gpu_was_active)
		return true;
	if (mix->shown_frame + 1 >= vuk->video.state.frame_serial)
		return true;
	return mix == vuk_main_mix() && main_rendered_callbacks_registered();
}

void vuk_mix_prepare_to_show(video_mix *mix)
{
	const uint64_t frame = vuk->video.state.frame_serial;
	mix->shown_frame = frame;
	// Drawn on demand only where sources expect their drawing: on the graphics thread.
	if (!gs_get_context() || !vuk_in_task_thread(VUK_TASK_GRAPHICS))
		return;
	// Last frame's picture is what an output would show too; an older one is drawn again.
	if (mix->drawing || !mix->render_texture || (mix->texture_rendered && mix->drawn_frame + 1 >= frame))
		return;
	mutex_lock lock(&vuk->video.state.mixes_mutex);
	const saved_target_state saved;
	const pass_draw_state state(true);
	const display_notes_paused paused;
	render_main_texture(mix);
}

void vuk_mix_output_frame(video_mix *mix)
{
	const int current = mix->cur_texture;
	const int previous = current == 0 ? 1 : current - 1;
	const bool raw = mix->raw_was_active;
	const bool gpu = mix->gpu_was_active;
	video_data frame = {};
	bool ready = false;

	profile_start("gs_context(video->graphics)");
	gs_enter_context(vuk->video.context);
	// Last frame's planes first, which the renderer had the frame interval to draw, then this
	// frame's draws, which it draws while the thread waits for the next frame.
	// Whether last frame's picture goes through the CPU stage, noted before this frame decides.
	const bool cpu_stage = mix->cpu_stage_pending;
	if (raw) {
		profile_start("download_frame");
		ready = download_frame(mix, previous, &frame);
		profile_end("download_frame");
	}
	profile_start("render_video");
	render_video(mix, raw, gpu, current);
	profile_end("render_video");
	profile_start("gs_flush");
	gs_flush();
	profile_end("gs_flush");
	gs_leave_context();
	profile_end("gs_context(video->graphics)");

	if (raw && ready && cpu_stage) {
		profile_start("mix_cpu_output");
		output_cpu_staged_frame(mix, &frame);
		profile_end("mix_cpu_output");
	} else if (raw && ready) {
		profile_start("output_video_data");
		output_video_data(mix, &frame);
		profile_end("output_video_data");
	}
	mix->lent_render_texture = nullptr;
	mix->cur_texture = (current + 1) % 2;
}
