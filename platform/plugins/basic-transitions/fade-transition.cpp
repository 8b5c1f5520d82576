// "fade_transition": blends the picture by the run's position t and weighs the sound (1 - t, t).
#include "basic-transitions.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"
#include "libvuk/graphics/effect.h"
#include "libvuk/util/bmem.h"

namespace {

// Registers a transition that mixes two textures in a shader effect and the two sides' sound by
// weight. Creation loads the effect and keeps its parameter handles beside the source, and the
// other callbacks get that struct back as their data. For video the core is handed fade_blend, for
// audio the two weight functions, so both follow a position that the core supplies. The effect is
// created and destroyed only between vuk_enter_graphics and vuk_leave_graphics.
struct fade_transition {
	vuk_source *source;
	gs_effect *effect;
	gs_effect_param *a;
	gs_effect_param *b;
	gs_effect_param *fade;
};

void *fade_create(vuk_data *, vuk_source *source)
{
	char *file = vuk_find_module_file(vuk_current_module(), "fade_transition.effect");
	if (!file) {
		blog(LOG_ERROR, "fade transition: Could not find its effect file");
		return nullptr;
	}
	vuk_enter_graphics();
	gs_effect *effect = gs_effect_create_from_file(file, nullptr);
	vuk_leave_graphics();
	// Freed before the effect is checked, so the failure path below has nothing left to release.
	bfree(file);
	if (!effect) {
		blog(LOG_ERROR, "fade transition: Could not load its effect file");
		return nullptr;
	}
	fade_transition *fade = new fade_transition;
	fade->source = source;
	fade->effect = effect;
	// These handles come from the effect and are not released on their own: fade_destroy destroys
	// only the effect.
	fade->a = gs_effect_get_param_by_name(effect, "tex_a");
	fade->b = gs_effect_get_param_by_name(effect, "tex_b");
	fade->fade = gs_effect_get_param_by_name(effect, "fade_val");
	return fade;
}

void fade_destroy(void *data)
{
	fade_transition *fade = static_cast<fade_transition *>(data);
	vuk_enter_graphics();
	gs_effect_destroy(fade->effect);
	vuk_leave_graphics();
	delete fade;
}

void fade_blend(void *data, gs_texture *a, gs_texture *b, float t, uint32_t cx, uint32_t cy)
{
	fade_transition *fade = static_cast<fade_transition *>(data);
	gs_effect_set_texture(fade->a, a);
	gs_effect_set_texture(fade->b, b);
	gs_effect_set_float(fade->fade, t);
	// The parameters have to be set before this loop, since its draws use them. With no texture
	// given to the sprite, cx and cy set its size.
	while (gs_effect_loop(fade->effect, "Fade"))
		gs_draw_sprite(nullptr, 0, cx, cy);
}

// The two weights add up to one: at t = 0.25 the first side keeps 0.75 and the second gets 0.25.
float fade_weight_a(void *, float t)
{
	return 1.0f - t;
}

float fade_weight_b(void *, float t)
{
	return t;
}

bool fade_audio_render(void *data, uint64_t *ts_out, vuk_source_audio_mix *audio, uint32_t mixers, size_t channels,
		       size_t sample_rate)
{
	fade_transition *fade = static_cast<fade_transition *>(data);
	return vuk_transition_audio_render(fade->source, ts_out, audio, mixers, channels, sample_rate, fade_weight_a,
					   fade_weight_b);
}

} // namespace

void register_fade_transition()
{
	vuk_source_info info = {};
	info.id = "fade_transition";
	info.type = VUK_SOURCE_TYPE_TRANSITION;
	// Between runs the first side is drawn as it is.
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_COMPOSITE | VUK_SOURCE_STILL_PICTURE;
	info.get_name = [](void *) { return plugin_text("FadeTransition"); };
	info.create = fade_create;
	info.destroy = fade_destroy;
	info.video_render = [](void *data, gs_effect *) {
		// The data is the struct made by fade_create, not the source itself, so the source is
		// taken out of it.
		fade_transition *fade = static_cast<fade_transition *>(data);
		vuk_transition_video_render(fade->source, fade_blend);
	};
	info.audio_render = fade_audio_render;
	info.video_get_color_space = [](void *data, size_t, const gs_color_space *) {
		return vuk_transition_video_get_color_space(static_cast<fade_transition *>(data)->source);
	};
	vuk_register_source(&info);
}
