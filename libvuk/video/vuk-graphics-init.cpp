// The graphics context of the core: created once over the named back-end with the base effects,
// a point sampler and a transparent texture; released at shutdown or when creation fails.
#include "core/vuk-core-internal.hpp"
#include "sources/vuk-source-profiler-internal.hpp"

#include "graphics/effect.h"
#include "util/bmem.h"
#include "util/profiler.h"

#include <algorithm>

namespace {

struct base_effect_file {
	vuk_base_effect_slot slot;
	const char *file;
};

// Loaded in this order; the rectangle variant only on devices that have rectangle textures.
const base_effect_file base_effect_files[] = {
	{BASE_EFFECT_DEFAULT, "default.effect"},
	{BASE_EFFECT_DEFAULT_RECT, "default_rect.effect"},
	{BASE_EFFECT_OPAQUE, "opaque.effect"},
	{BASE_EFFECT_SOLID, "solid.effect"},
	{BASE_EFFECT_REPEAT, "repeat.effect"},
	{BASE_EFFECT_FORMAT_CONVERSION, "format_conversion.effect"},
	{BASE_EFFECT_BICUBIC, "bicubic_scale.effect"},
	{BASE_EFFECT_LANCZOS, "lanczos_scale.effect"},
	{BASE_EFFECT_AREA, "area.effect"},
	{BASE_EFFECT_BILINEAR_LOWRES, "bilinear_lowres_scale.effect"},
	{BASE_EFFECT_PREMULTIPLIED_ALPHA, "premultiplied_alpha.effect"},
};

int map_create_result(int result)
{
	if (result == GS_ERROR_NOT_SUPPORTED)
		return -2;
	if (result == GS_ERROR_MODULE_NOT_FOUND)
		return -5;
	return -1;
}

bool load_base_effects(vuk_video_state &state)
{
	const bool rect = gs_get_device_type() == 1;
	for (const base_effect_file &entry : base_effect_files)
		if (entry.slot != BASE_EFFECT_DEFAULT_RECT || rect)
			vuk_core_effect_load(entry.slot, entry.file);

	const vuk_base_effect_slot required[] = {BASE_EFFECT_DEFAULT, BASE_EFFECT_OPAQUE, BASE_EFFECT_SOLID,
						 BASE_EFFECT_FORMAT_CONVERSION, BASE_EFFECT_PREMULTIPLIED_ALPHA};
	bool loaded = !rect || state.effects[BASE_EFFECT_DEFAULT_RECT];
	for (vuk_base_effect_slot slot : required)
		loaded = loaded && state.effects[slot];
	return loaded;
}

bool create_shared_objects(vuk_video_state &state)
{
	gs_sampler_info point = {};
	point.max_anisotropy = 1;
	state.point_sampler = gs_samplerstate_create(&point);

	uint8_t transparent[2 * 2 * 4] = {};
	const uint8_t *levels[] = {transparent};
	state.transparent_texture = gs_texture_create(2, 2, GS_RGBA, 1, levels, 0);
	return state.point_sampler && state.transparent_texture;
}

// A software renderer pays for every pixel a pass shades as the CPU; a read-back is a copy.
void note_where_the_renderer_draws(vuk_video_state &state)
{
	state.renderer_draws_on_the_cpu = gs_renderer_draws_on_the_cpu();
	state.output_stage_on_the_cpu = state.renderer_draws_on_the_cpu;
	state.frames_convert_on_the_cpu = state.renderer_draws_on_the_cpu;
	gs_hold_back_clears(state.renderer_draws_on_the_cpu);
	if (state.renderer_draws_on_the_cpu)
		blog(LOG_INFO,
		     "Renderer '%s' draws on the CPU: raw frames are scaled and converted on the CPU, decoded "
		     "4:2:0 frames are converted to RGB on the CPU and copied where a draw would not change them, "
		     "a clear that such a copy covers is left out, and the pictures displays show are scaled "
		     "on the CPU",
		     gs_get_renderer());
}

} // namespace

gs_effect *vuk_core_effect_load(vuk_base_effect_slot slot_index, const char *file)
{
	gs_effect **slot = &vuk->video.state.effects[slot_index];
	if (*slot)
		return *slot;
	char *path = vuk_find_data_file(file);
	if (path)
		*slot = gs_effect_create_from_file(path, nullptr);
	bfree(path);
	return *slot;
}

int vuk_init_graphics(const vuk_video_info *ovi)
{
	profile_start("vuk_init_graphics");
	int result = gs_create(&vuk->video.context, ovi->graphics_module, ovi->adapter);
	if (result != GS_SUCCESS) {
		vuk->video.context = nullptr;
		profile_end("vuk_init_graphics");
		return map_create_result(result);
	}

	profile_start("shader compilation");
	gs_enter_context(vuk->video.context);
	// Draws outside the core's passes (plug-ins' and the program's texture renders in a tick) find
	// the state those passes draw with from the first frame on.
	gs_set_cull_mode(GS_NEITHER);
	vuk_video_state &state = vuk->video.state;
	note_where_the_renderer_draws(state);
	const bool loaded = load_base_effects(state);
	const bool created = create_shared_objects(state);
	gs_leave_context();
	profile_end("shader compilation");
	profile_end("vuk_init_graphics");
	return loaded && created ? 0 : -1;
}

void vuk_set_mix_output_stage_on_the_cpu(bool on_the_cpu)
{
	vuk->video.state.output_stage_on_the_cpu = on_the_cpu;
}

gs_effect *vuk_core_effect(vuk_base_effect_slot slot)
{
	return vuk->video.state.effects[slot];
}

void vuk_free_graphics(void)
{
	graphics *context = vuk->video.context;
	if (!context)
		return;
	// GPU timers held by the source profiler belong to this device.
	source_profiler_clear();
	vuk_video_state &state = vuk->video.state;
	gs_enter_context(context);
	gs_samplerstate_destroy(state.point_sampler);
	gs_texture_destroy(state.transparent_texture);
	gs_leave_context();
	// The context owns the effects it compiled from files.
	gs_destroy(context);
	std::fill(std::begin(state.effects), std::end(state.effects), nullptr);
	state.point_sampler = nullptr;
	state.transparent_texture = nullptr;
	state.srgb_tables_ready = false;
	vuk->video.context = nullptr;
}

gs_effect *vuk_get_base_effect(enum vuk_base_effect effect)
{
	if (!vuk)
		return nullptr;
	// The public numbering differs from the order the files are loaded in.
	const vuk_base_effect_slot slots[] = {
		BASE_EFFECT_DEFAULT,         BASE_EFFECT_DEFAULT_RECT,
		BASE_EFFECT_OPAQUE,          BASE_EFFECT_SOLID,
		BASE_EFFECT_BICUBIC,         BASE_EFFECT_LANCZOS,
		BASE_EFFECT_BILINEAR_LOWRES, BASE_EFFECT_PREMULTIPLIED_ALPHA,
		BASE_EFFECT_REPEAT,          BASE_EFFECT_AREA,
	};
	if (effect < 0 || static_cast<size_t>(effect) >= std::size(slots))
		return nullptr;
	return vuk->video.state.effects[slots[effect]];
}
