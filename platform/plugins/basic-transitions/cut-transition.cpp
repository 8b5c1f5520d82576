// "cut_transition": switches to the destination at once, picture and sound.
#include "basic-transitions.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"

namespace {

void *cut_create(vuk_data *, vuk_source *source)
{
	// A fixed run of no length ends on the frame that starts it.
	vuk_transition_enable_fixed(source, true, 0);
	return source;
}

float cut_weight_a(void *, float)
{
	return 0.0f;
}

float cut_weight_b(void *, float)
{
	return 1.0f;
}

bool cut_audio_render(void *data, uint64_t *ts_out, vuk_source_audio_mix *audio, uint32_t mixers, size_t channels,
		      size_t sample_rate)
{
	return vuk_transition_audio_render(static_cast<vuk_source *>(data), ts_out, audio, mixers, channels,
					   sample_rate, cut_weight_a, cut_weight_b);
}

} // namespace

void register_cut_transition()
{
	vuk_source_info info = {};
	info.id = "cut_transition";
	info.type = VUK_SOURCE_TYPE_TRANSITION;
	// Between runs the first side is drawn as it is.
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_COMPOSITE | VUK_SOURCE_STILL_PICTURE;
	info.get_name = [](void *) { return plugin_text("CutTransition"); };
	info.create = cut_create;
	info.destroy = [](void *) {};
	info.video_render = [](void *data, gs_effect *) {
		vuk_transition_video_render_direct(static_cast<vuk_source *>(data), VUK_TRANSITION_SOURCE_B);
	};
	info.audio_render = cut_audio_render;
	info.video_get_color_space = [](void *data, size_t, const gs_color_space *) {
		return vuk_transition_video_get_color_space(static_cast<vuk_source *>(data));
	};
	vuk_register_source(&info);
}
