// Drawing a transition: each side into its own render target and both handed to the type's blend,
// or one side drawn directly while the targets are busy or the run's picture is done; and the
// colour space of the blend. The run's end is the tick's, so drawing it or not changes nothing.
#include "vuk-transition-internal.hpp"
#include "sources/vuk-source-access.hpp"
#include "sources/vuk-source-video-internal.hpp"
#include "core/vuk-core-internal.hpp"

namespace {

// What one render uses of the transition, copied under its mutex.
struct render_state {
	// Both sides are owned references, so a side stays alive while it is drawn after the
	// transition mutex was let go.
	vuk_source *sides[2] = {};
	float t = 0.0f;
	bool video = false;
	bool audio = false;
	matrix4 matrices[2] = {};

	// Copying is forbidden because a second copy would release the same two references again.
	render_state() = default;
	render_state(const render_state &) = delete;
	render_state &operator=(const render_state &) = delete;
	~render_state()
	{
		vuk_source_release(sides[0]);
		vuk_source_release(sides[1]);
	}
};

// The sides, their matrices and the running flags are read under one lock, so a hand-over on
// another thread cannot pair the old sides with the new flags.
void take_render_state(vuk_source *transition, render_state &out)
{
	vuk_transition_state &state = vuk_source_transition(transition);
	out.t = vuk_transition_get_time(transition);
	mutex_lock lock(&state.mutex);
	for (int side = 0; side < 2; side++) {
		out.sides[side] = vuk_source_get_ref(state.sources[side]);
		out.matrices[side] = state.matrices[side];
	}
	out.video = state.transitioning_video;
	out.audio = state.transitioning_audio;
}

// A missing side draws nothing. The matrix is pushed and popped so the caller's own placement
// survives.
void draw_direct(vuk_source *side, const matrix4 &matrix)
{
	if (!side)
		return;
	gs_matrix_push();
	gs_matrix_mul(&matrix);
	vuk_source_video_render(side);
	gs_matrix_pop();
}

// Each edge falls back on its own: a set width of 1280 with no set height, over sides of at most
// 1920x1080, gives 1280x1080.
void area_of(const vuk_source *transition, uint32_t &cx, uint32_t &cy)
{
	const vuk_transition_state &state = vuk_source_transition(transition);
	cx = state.cx ? state.cx : vuk_source_video(transition).transition_width;
	cy = state.cy ? state.cy : vuk_source_video(transition).transition_height;
}

// Gives the texture of one side for the blend, or the placeholder when there is no side or no
// texture came out. The caller must hold the texture mutex, since the target itself may be
// replaced here.
gs_texture *render_side(vuk_source *transition, int index, const render_state &render, gs_color_space space,
			uint32_t cx, uint32_t cy, gs_texture *placeholder)
{
	vuk_source *side = render.sides[index];
	if (!side)
		return placeholder;
	gs_texrender *&target = vuk_source_transition(transition).texrender[index];
	const bool wide = space == GS_CS_SRGB_16F || space == GS_CS_709_EXTENDED || space == GS_CS_709_SCRGB;
	const gs_color_format format = wide ? GS_RGBA16F : GS_RGBA;
	// The target's format follows the blend's colour space: the three wide spaces need 16-bit
	// float channels, GS_CS_SRGB does with GS_RGBA. A change between the two kinds makes a new
	// target; otherwise the old one is kept.
	if (gs_texrender_get_format(target) != format) {
		gs_texrender_destroy(target);
		target = gs_texrender_create(format, GS_ZS_NONE);
	}
	// When the target refuses to begin, its existing texture is still used below. The tick resets
	// both targets for the next frame.
	if (target && gs_texrender_begin_with_color_space(target, cx, cy, space)) {
		const vec4 clear_color = {};
		// The area is cleared to transparent first, so whatever the placed side does not cover
		// stays empty. The projection maps one unit to one pixel of the area, which is the scale
		// the side matrices are computed in.
		gs_clear(GS_CLEAR_COLOR, &clear_color, 0.0f, 0);
		gs_ortho(0.0f, static_cast<float>(cx), 0.0f, static_cast<float>(cy), -100.0f, 100.0f);
		draw_direct(side, render.matrices[index]);
		gs_texrender_end(target);
	}
	gs_texture *texture = target ? gs_texrender_get_texture(target) : nullptr;
	return texture ? texture : placeholder;
}

void blend(vuk_source *transition, vuk_transition_video_render_callback_t callback, const render_state &render,
	   gs_texture *placeholder)
{
	// The transition is asked for its space with the current target's space as the single
	// preference, and both sides are then rendered in the answer, so the callback blends like with
	// like.
	const gs_color_space current = gs_get_color_space();
	const gs_color_space space = vuk_source_get_color_space(transition, 1, &current);
	uint32_t cx = 0;
	uint32_t cy = 0;
	area_of(transition, cx, cy);
	gs_texture *a = render_side(transition, 0, render, space, cx, cy, placeholder);
	gs_texture *b = render_side(transition, 1, render, space, cx, cy, placeholder);
	if (!cx || !cy)
		return;
	gs_blend_state_push();
	// The callback's output is taken as premultiplied: its colour is added whole and what lies
	// behind is scaled by one minus its alpha, so an alpha of 0.25 keeps 75 percent of the
	// background.
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	callback(vuk_source_context(transition)->data, a, b, render.t, cx, cy);
	gs_blend_state_pop();
}

// A missing side, or one whose type has no data, counts as GS_CS_SRGB and so does not widen the
// result for the other side.
gs_color_space side_space(vuk_source *side)
{
	static const gs_color_space preferred[] = {GS_CS_SRGB, GS_CS_SRGB_16F, GS_CS_709_EXTENDED};
	if (!side || !vuk_source_context(side)->data)
		return GS_CS_SRGB;
	return vuk_source_get_color_space(side, 3, preferred);
}

} // namespace

void vuk_transition_video_render2(vuk_source *transition, vuk_transition_video_render_callback_t callback,
				  gs_texture *placeholder_texture)
{
	if (!transition_valid(transition, "vuk_transition_video_render2"))
		return;
	render_state render;
	take_render_state(transition, render);
	pthread_mutex_t *texture_mutex = &vuk_source_transition(transition).texture_mutex;
	// A swap holds the targets: draw the sides directly until it ends.
	if (render.video && callback && pthread_mutex_trylock(texture_mutex) == 0) {
		// The type's callback runs with the texture mutex held but without the transition mutex.
		blend(transition, callback, render, placeholder_texture);
		pthread_mutex_unlock(texture_mutex);
	} else if (render.audio) {
		// The picture may be done while the sound still runs; the hand-over has then not happened
		// yet and the destination is still B.
		draw_direct(render.sides[1], render.matrices[1]);
	} else {
		// After a finished run the hand-over has moved the destination into A, so A is what is
		// presented.
		draw_direct(render.sides[0], render.matrices[0]);
	}
}

void vuk_transition_video_render(vuk_source *transition, vuk_transition_video_render_callback_t callback)
{
	if (!transition_valid(transition, "vuk_transition_video_render"))
		return;
	vuk_transition_video_render2(transition, callback, vuk->video.state.transparent_texture);
}

// Asked for B with no run in progress, it draws A. The result tells whether a run was in progress,
// not whether anything was drawn.
bool vuk_transition_video_render_direct(vuk_source *transition, enum vuk_transition_target target)
{
	if (!transition_valid(transition, "vuk_transition_video_render_direct"))
		return false;
	render_state render;
	take_render_state(transition, render);
	const bool running = render.video || render.audio;
	const int side = running && target == VUK_TRANSITION_SOURCE_B ? 1 : 0;
	draw_direct(render.sides[side], render.matrices[side]);
	return running;
}

enum gs_color_space vuk_transition_video_get_color_space(vuk_source *transition)
{
	if (!transition_valid(transition, "vuk_transition_video_get_color_space"))
		return GS_CS_SRGB;
	const gs_color_space a = side_space(vuk_source_transition(transition).sources[0]);
	const gs_color_space b = side_space(vuk_source_transition(transition).sources[1]);
	const auto either = [&](gs_color_space space) { return a == space || b == space; };
	// The wider space of the two wins: GS_CS_SRGB_16F against GS_CS_709_EXTENDED gives
	// GS_CS_709_EXTENDED. GS_CS_709_SCRGB on a side is also answered with GS_CS_709_EXTENDED.
	if (either(GS_CS_709_EXTENDED) || either(GS_CS_709_SCRGB))
		return GS_CS_709_EXTENDED;
	if (either(GS_CS_SRGB_16F))
		return GS_CS_SRGB_16F;
	return GS_CS_SRGB;
}
