// "gpu_delay": shows the source's picture a set time late, to line it up with late sound. Each
// frame's input is kept in a texture until it is due; no delay costs nothing.
#include "basic-filters.hpp"
#include "video-filter.hpp"
#include "support/module-locale.hpp"

#include <atomic>
#include <deque>
#include <vector>

namespace {

// Half a second of 1080p at 60 frames is 30 pictures, a quarter of a gigabyte.
constexpr int max_delay_ms = 500;

struct delayed_picture {
	gs_texrender *target;
	uint64_t time_ns;
};

struct render_delay {
	vuk_source *source;
	std::atomic<uint64_t> delay_ns{0};
	// Graphics thread only.
	uint64_t now_ns = 0;
	uint64_t ticks = 0;
	uint64_t captured_tick = 0;
	uint32_t cx = 0, cy = 0;
	std::deque<delayed_picture> pictures;
	std::vector<gs_texrender *> spare;
};

void delay_update(void *data, vuk_data *settings)
{
	static_cast<render_delay *>(data)->delay_ns = uint64_t(vuk_data_get_int(settings, "delay_ms")) * 1000000;
}

void *delay_create(vuk_data *settings, vuk_source *source)
{
	render_delay *delay = new render_delay;
	delay->source = source;
	delay_update(delay, settings);
	return delay;
}

// Graphics thread: the kept pictures go back to the spares.
void drop_pictures(render_delay *delay)
{
	for (const delayed_picture &picture : delay->pictures)
		delay->spare.push_back(picture.target);
	delay->pictures.clear();
}

void delay_destroy(void *data)
{
	render_delay *delay = static_cast<render_delay *>(data);
	vuk_enter_graphics();
	drop_pictures(delay);
	for (gs_texrender *target : delay->spare)
		gs_texrender_destroy(target);
	vuk_leave_graphics();
	delete delay;
}

void delay_tick(void *data, float seconds)
{
	render_delay *delay = static_cast<render_delay *>(data);
	delay->now_ns += uint64_t(double(seconds) * 1e9);
	delay->ticks++;
}

void capture_input(render_delay *delay)
{
	gs_texrender *target = nullptr;
	if (!delay->spare.empty()) {
		target = delay->spare.back();
		delay->spare.pop_back();
	} else {
		target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	}
	gs_texrender_reset(target);
	if (gs_texrender_begin(target, delay->cx, delay->cy)) {
		vec4 clear;
		vec4_zero(&clear);
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		gs_ortho(0.0f, float(delay->cx), 0.0f, float(delay->cy), -100.0f, 100.0f);
		gs_blend_state_push();
		gs_blend_function_separate(GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
		vuk_source_skip_video_filter(delay->source);
		gs_blend_state_pop();
		gs_texrender_end(target);
	}
	delay->pictures.push_back({target, delay->now_ns});
	delay->captured_tick = delay->ticks;
}

void delay_render(void *data, gs_effect *)
{
	render_delay *delay = static_cast<render_delay *>(data);
	const uint64_t delay_ns = delay->delay_ns;
	const uint32_t cx = filter_input_width(delay->source), cy = filter_input_height(delay->source);
	if (!delay_ns || !cx || !cy) {
		drop_pictures(delay);
		vuk_source_skip_video_filter(delay->source);
		return;
	}
	// After a size change or a pause (hidden, not shown) the kept pictures are stale.
	if (cx != delay->cx || cy != delay->cy || delay->captured_tick + 1 < delay->ticks) {
		drop_pictures(delay);
		delay->cx = cx;
		delay->cy = cy;
	}
	// A picture drawn in several views in one frame is kept once.
	if (delay->pictures.empty() || delay->captured_tick != delay->ticks)
		capture_input(delay);
	while (delay->pictures.size() > 1 && delay->now_ns - delay->pictures[1].time_ns >= delay_ns) {
		delay->spare.push_back(delay->pictures.front().target);
		delay->pictures.pop_front();
	}
	gs_texture *texture = gs_texrender_get_texture(delay->pictures.front().target);
	gs_effect *effect = vuk_get_base_effect(VUK_EFFECT_DEFAULT);
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_sprite(texture, 0, cx, cy);
}

vuk_properties *delay_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *p =
		vuk_properties_add_int_slider(props, "delay_ms", plugin_text("Delay.Delay"), 0, max_delay_ms, 1);
	vuk_property_int_set_suffix(p, " ms");
	return props;
}

} // namespace

void register_render_delay_filter()
{
	vuk_source_info info = video_filter_info(
		"gpu_delay", [](void *) { return plugin_text("RenderDelayFilter"); }, false);
	info.create = delay_create;
	info.destroy = delay_destroy;
	info.update = delay_update;
	info.get_properties = delay_properties;
	info.video_tick = delay_tick;
	info.video_render = delay_render;
	vuk_register_source(&info);
}
