// Video mixes: one rendering of a view at one video setting, with its render, output and
// conversion textures, two sets of staging surfaces and its raw video output.
#include "vuk-canvas-internal.hpp"
#include "vuk-mix-cpu-output.hpp"

#include "util/bmem.h"

namespace {

// Builds and tears down video mixes and keeps the list of running ones. Creation copies the
// settings, opens the raw video output, then inside the graphics context makes the conversion
// targets before the textures and staging surfaces, whose layout depends on the conversion chosen.
// A failure at any step goes through the same destroy path as a finished mix. Creating a mix does
// not list it: adding and removing are separate calls that hold both list mutexes.
void destroy_textures(video_mix *mix)
{
	for (int frame = 0; frame < 2; frame++) {
		for (int plane = 0; plane < 3; plane++) {
			gs_stagesurface_destroy(mix->copy_surfaces[frame][plane]);
			mix->copy_surfaces[frame][plane] = nullptr;
			// Only an alias of a surface in copy_surfaces or encode_copy_surfaces, so it is
			// cleared and not destroyed.
			mix->active_copy_surfaces[frame][plane] = nullptr;
		}
		gs_stagesurface_destroy(mix->encode_copy_surfaces[frame]);
		mix->encode_copy_surfaces[frame] = nullptr;
		gs_stagesurface_destroy(mix->base_copy_surfaces[frame]);
		mix->base_copy_surfaces[frame] = nullptr;
		mix->base_copied[frame] = false;
	}
	// The flags go with the surfaces: left set, they would make the next frame stage from, or
	// compare with, textures that are gone.
	mix->base_planes_current = false;
	mix->stage_pending = false;
	mix->cpu_output.reset();
	mix->cpu_planes_ready = false;
	mix->cpu_stage_pending = false;
	gs_texture_destroy(mix->render_texture);
	gs_texture_destroy(mix->spare_render_texture);
	gs_texture_destroy(mix->output_texture);
	gs_texture_destroy(mix->scale_rows_texture);
	mix->render_texture = nullptr;
	mix->spare_render_texture = nullptr;
	// Points at one of the two canvases destroyed above, so it owns nothing.
	mix->lent_render_texture = nullptr;
	mix->texture_rendered = false;
	mix->drawn_picture_known = false;
	mix->output_texture = nullptr;
	mix->scale_rows_texture = nullptr;
}

void destroy_conversion_targets(video_mix *mix)
{
	for (int plane = 0; plane < 3; plane++) {
		gs_texture_destroy(mix->convert_textures[plane]);
		gs_texture_destroy(mix->encode_textures[plane]);
		// Cleared because this can run again on the same mix: after a failed plane in
		// mix_init_conversion, and once more when the mix is destroyed.
		mix->convert_textures[plane] = nullptr;
		mix->encode_textures[plane] = nullptr;
	}
}

bool mix_init_conversion(video_mix *mix)
{
	// Must come first: it sets conversion_needed and the techniques for the current output format.
	mix_set_conversion_techniques(mix);
	const uint32_t width = mix->ovi.output_width;
	const uint32_t height = mix->ovi.output_height;
	mix->using_nv12_tex = mix->ovi.output_format == VIDEO_FORMAT_NV12 && gs_nv12_available();
	mix->using_p010_tex = mix->ovi.output_format == VIDEO_FORMAT_P010 && gs_p010_available();

	// A format outside the table is not an error. Conversion is switched off in the mix, and
	// mix_init_textures then makes one packed staging surface per frame in place of the planes.
	if (!mix->conversion_needed) {
		blog(LOG_INFO, "GPU conversion not available for format: %u",
		     static_cast<unsigned>(mix->ovi.output_format));
		mix->gpu_conversion = false;
		mix->using_nv12_tex = false;
		mix->using_p010_tex = false;
		blog(LOG_INFO, "NV12 texture support not available");
		return true;
	}
	blog(LOG_INFO, mix->using_nv12_tex ? "NV12 texture support enabled" : "NV12 texture support not available");
	blog(LOG_INFO, mix->using_p010_tex ? "P010 texture support enabled" : "P010 texture support not available");

	destroy_conversion_targets(mix);
	const uint32_t shared_target = GS_RENDER_TARGET | GS_SHARED_KM_TEX;
	// One call fills both entries, the luma and the chroma view of a single texture that can be
	// shared with an encoder.
	if (mix->using_nv12_tex &&
	    !gs_texture_create_nv12(&mix->encode_textures[0], &mix->encode_textures[1], width, height, shared_target))
		return false;
	if (mix->using_p010_tex &&
	    !gs_texture_create_p010(&mix->encode_textures[0], &mix->encode_textures[1], width, height, shared_target))
		return false;

	// Made even when encode textures exist: frames for the GPU encoders are converted into
	// encode_textures, raw-only frames into these. An entry left null tells the conversion pass
	// that the format has no such plane.
	for (int plane = 0; plane < 3; plane++) {
		uint32_t plane_width = 0;
		uint32_t plane_height = 0;
		gs_color_format format = GS_UNKNOWN;
		if (!mix_plane_target(mix, plane, &plane_width, &plane_height, &format))
			continue;
		mix->convert_textures[plane] =
			gs_texture_create(plane_width, plane_height, format, 1, nullptr, GS_RENDER_TARGET);
		if (!mix->convert_textures[plane]) {
			destroy_conversion_targets(mix);
			return false;
		}
	}
	return true;
}

// Sizes and formats must equal those of convert_textures, since the planes are copied across
// whole; both come from mix_plane_target. NV12 at 1920x1080 gets an R8 surface of 1920x1080 and an
// R8G8 one of 960x540. On failure the surfaces already made are left for destroy_textures.
bool mix_create_stage_planes(video_mix *mix, int frame)
{
	for (int plane = 0; plane < 3; plane++) {
		uint32_t width = 0;
		uint32_t height = 0;
		gs_color_format format = GS_UNKNOWN;
		if (!mix_plane_target(mix, plane, &width, &height, &format))
			continue;
		mix->copy_surfaces[frame][plane] = gs_stagesurface_create(width, height, format);
		if (!mix->copy_surfaces[frame][plane])
			return false;
	}
	return true;
}

// Whether the CPU makes this mix's frames from its read-back base picture.
bool mix_output_stage_on_the_cpu(const video_mix *mix)
{
	const vuk_video_state &state = vuk->video.state;
	return mix->gpu_conversion && state.renderer_draws_on_the_cpu && state.output_stage_on_the_cpu &&
	       mix_cpu_output::handles(mix->ovi);
}

// Runs after mix_init_conversion, which may have cleared gpu_conversion and the NV12 and P010
// flags read here. Needs the graphics context to be entered.
bool mix_init_textures(video_mix *mix)
{
	const uint32_t width = mix->ovi.output_width;
	const uint32_t height = mix->ovi.output_height;
	const bool cpu_stage = mix_output_stage_on_the_cpu(mix);
	// The CPU stage reads either order; a software renderer keeps render targets red first, so
	// its read-back is a copy where blue first is a reorder of every pixel.
	const gs_color_format render_format = cpu_stage ? GS_RGBA : mix_render_format(mix->ovi.output_format);
	bool ok = true;
	// Two sets, because a frame is staged and mapped one frame after it was drawn while the next
	// one is under way.
	for (int frame = 0; frame < 2 && ok; frame++) {
		if (mix->using_nv12_tex)
			ok = (mix->encode_copy_surfaces[frame] = gs_stagesurface_create_nv12(width, height)) != nullptr;
		else if (mix->using_p010_tex)
			ok = (mix->encode_copy_surfaces[frame] = gs_stagesurface_create_p010(width, height)) != nullptr;
		if (!ok)
			break;
		// With conversion there is one surface per plane, plus a copy of the base picture on a CPU
		// renderer, used to detect an unchanged picture. Without it, the packed output texture is
		// read back directly.
		if (mix->gpu_conversion) {
			ok = mix_create_stage_planes(mix, frame);
			if (ok && vuk->video.state.renderer_draws_on_the_cpu)
				ok = (mix->base_copy_surfaces[frame] = gs_stagesurface_create(
					      mix->ovi.base_width, mix->ovi.base_height, render_format)) != nullptr;
		} else
			ok = (mix->copy_surfaces[frame][0] = gs_stagesurface_create(width, height, render_format)) !=
			     nullptr;
	}
	if (ok) {
		mix->render_space = mix_render_space(mix->ovi.output_format, mix->ovi.colorspace);
		// The canvas has the base size and the output texture the scaled size; the canvas is CPU
		// readable only when the CPU stage is to read it where it was drawn.
		mix->render_texture = gs_texture_create(mix->ovi.base_width, mix->ovi.base_height, render_format, 1,
							nullptr, GS_RENDER_TARGET | (cpu_stage ? GS_CPU_READABLE : 0));
		mix->output_texture = gs_texture_create(width, height, render_format, 1, nullptr, GS_RENDER_TARGET);
		ok = mix->render_texture && mix->output_texture;
	}
	// Takes the colour matrix, so mix_set_color_matrix has to run earlier, as video_mix_init does.
	if (ok && cpu_stage)
		mix->cpu_output.reset(
			new mix_cpu_output(mix->ovi, render_format, mix->color_matrix, device_srgb_tables()));
	if (!ok)
		destroy_textures(mix);
	return ok;
}

void mix_free_textures(video_mix *mix)
{
	gs_enter_context(vuk->video.context);
	// Unmapped before anything is destroyed: the entries alias staging surfaces that
	// destroy_textures releases.
	for (gs_stagesurface *&surface : mix->mapped_surfaces) {
		if (surface)
			gs_stagesurface_unmap(surface);
		surface = nullptr;
	}
	destroy_textures(mix);
	destroy_conversion_targets(mix);
	gs_leave_context();
}

// Returns 0 on success, -3 for parameters the video output rejects and -1 for any other failure.
// It cleans up only in part, so the caller destroys the mix on failure.
int video_mix_init(const vuk_video_info *ovi, video_mix *mix)
{
	mix->ovi = *ovi;
	{
		// Every mix runs at the main frame rate: the graphics thread drives them all.
		vuk_video_state &state = vuk->video.state;
		mutex_lock lock(&state.mixes_mutex);
		vuk_canvas *main = vuk->data.main_canvas;
		if (!state.mixes.empty() && main && main->mix) {
			mix->ovi.fps_num = main->mix->ovi.fps_num;
			mix->ovi.fps_den = main->mix->ovi.fps_den;
		}
	}
	// The requested value; mix_init_conversion turns it off when the format has no GPU conversion.
	mix->gpu_conversion = ovi->gpu_conversion;
	mix->gpu_was_active = mix->raw_was_active = mix->was_active = false;
	mix_set_color_matrix(mix);

	video_output_info output = {};
	output.name = "video";
	output.format = static_cast<video_format>(ovi->output_format);
	output.fps_num = ovi->fps_num;
	output.fps_den = ovi->fps_den;
	output.width = ovi->output_width;
	output.height = ovi->output_height;
	output.cache_size = 6;
	output.colorspace = static_cast<video_colorspace>(ovi->colorspace);
	output.range = static_cast<video_range_type>(ovi->range);
	const int result = video_output_open(&mix->video, &output);
	if (result != VIDEO_OUTPUT_SUCCESS) {
		if (result == VIDEO_OUTPUT_INVALIDPARAM) {
			blog(LOG_ERROR, "Invalid video parameters specified");
			return -3;
		}
		blog(LOG_ERROR, "Could not open video output");
		return -1;
	}

	gs_enter_context(vuk->video.context);
	// Conversion first, and the textures only if it succeeded or was not wanted.
	bool ok = !mix->gpu_conversion || mix_init_conversion(mix);
	ok = ok && mix_init_textures(mix);
	gs_leave_context();
	return ok ? 0 : -1;
}

} // namespace

// Measured on first use and then kept in the video state, so the returned reference outlives the
// mix that asked.
const mix_srgb_tables &device_srgb_tables()
{
	vuk_video_state &state = vuk->video.state;
	if (!state.srgb_tables_ready) {
		if (!mix_srgb_tables_measure(state.srgb_tables, vuk_core_effect(BASE_EFFECT_DEFAULT))) {
			blog(LOG_WARNING, "Could not read the renderer's sRGB curve: the CPU's scaling and "
					  "conversion use the formulas");
			mix_srgb_tables_exact(state.srgb_tables);
		}
		// Set after the fallback too, so a failed measurement is not repeated for each mix.
		state.srgb_tables_ready = true;
	}
	return state.srgb_tables;
}

// The returned mix is not in the list yet; vuk_video_mix_add does that.
video_mix *video_mix_create(const vuk_video_info *ovi)
{
	video_mix *mix = vuk_new<video_mix>();
	if (video_mix_init(ovi, mix) != 0) {
		video_mix_destroy(mix);
		return nullptr;
	}
	return mix;
}

void video_mix_destroy(video_mix *mix)
{
	if (!mix)
		return;
	// GPU encoding ends before the video output closes and the textures go, as it uses the mix's
	// encode textures. Both GPU steps are skipped once the graphics context is gone.
	if (vuk->video.context)
		mix_end_gpu_encode(mix);
	video_output_close(mix->video);
	mix->video = nullptr;
	if (vuk->video.context)
		mix_free_textures(mix);
	circbuf_free(&mix->vframe_info_buffer);
	circbuf_free(&mix->vframe_info_buffer_gpu);
	vuk_delete(mix);
}

// Changing the list takes both mutexes, so a reader needs just one: find_video_mix_by_output holds
// the list mutex, vuk_mix_prepare_to_show the other. Take mixes_mutex first, as here and in
// vuk_video_mix_remove, or two threads could deadlock.
void vuk_video_mix_add(video_mix *mix)
{
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.mixes_mutex);
	mutex_lock list_lock(&state.mixes_list_mutex);
	state.mixes.push_back(mix);
}

// Only unlists the mix and does not free it; a mix that is not listed changes nothing.
void vuk_video_mix_remove(video_mix *mix)
{
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.mixes_mutex);
	mutex_lock list_lock(&state.mixes_list_mutex);
	std::erase(state.mixes, mix);
}

// The lock ends with the call, so the caller must make sure the mix is not destroyed while using
// the result. Null means no video, no core, or no listed mix with that output.
video_mix *find_video_mix_by_output(video_t *video)
{
	if (!video || !vuk)
		return nullptr;
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.mixes_list_mutex);
	for (video_mix *mix : state.mixes)
		if (mix->video == video)
			return mix;
	return nullptr;
}
