// Deinterlacing of asynchronous sources: the mode and field order, each mode's effect, the
// previous picture's textures and their update, and the draw over both fields.
#include "vuk-source-video-internal.hpp"
#include "vuk-source-access.hpp"
#include "core/vuk-core-internal.hpp"

#include <utility>

namespace {

// The order must follow the mode values, as deinterlace_effect_for_mode indexes this table with
// the mode less one.
const char *const effect_files[] = {
	"deinterlace_discard.effect",  "deinterlace_discard_2x.effect", "deinterlace_blend.effect",
	"deinterlace_blend_2x.effect", "deinterlace_linear.effect",     "deinterlace_linear_2x.effect",
	"deinterlace_yadif.effect",    "deinterlace_yadif_2x.effect",
};

// Blend, linear and yadif mix neighbouring lines, which is only right in linear light.
bool mixes_lines(vuk_deinterlace_mode mode)
{
	// Relies on the enum's order: a mode placed between these two would count as mixing lines.
	return mode >= VUK_DEINTERLACE_MODE_BLEND && mode <= VUK_DEINTERLACE_MODE_YADIF_2X;
}

void drop_previous_frame(vuk_source *source)
{
	vuk_source_video_state &video = vuk_source_video(source);
	// Returning the frame and clearing the pointer under one lock keeps the frame from being
	// returned twice.
	mutex_lock lock(&video.frame_mutex);
	if (video.prev_frame)
		source_return_to_cache(source, video.prev_frame);
	video.prev_frame = nullptr;
}

struct deinterlace_draw_choice {
	const char *technique;
	float multiplier;
};

// An scRGB target is tested first, so it gets the multiplier whatever the picture's space: white
// at 240 gives 240 / 80 = 3. Extended pictures are tone-mapped for SDR targets, and the rest are
// drawn unchanged.
deinterlace_draw_choice choose_draw(gs_color_space picture, gs_color_space target, float white)
{
	if (target == GS_CS_709_SCRGB)
		return {"DrawMultiply", white / 80.0f};
	if (picture == GS_CS_709_EXTENDED && (target == GS_CS_SRGB || target == GS_CS_SRGB_16F))
		return {"DrawTonemap", 1.0f};
	return {"Draw", 1.0f};
}

void set_image(gs_effect *effect, const char *name, gs_texture *texture, bool srgb)
{
	gs_effect_param *param = gs_effect_get_param_by_name(effect, name);
	if (srgb)
		gs_effect_set_texture_srgb(param, texture);
	else
		gs_effect_set_texture(param, texture);
}

} // namespace

// Null for the disabled mode and for values out of range. Mode value 3 has index 2, which picks
// deinterlace_blend.effect and the third deinterlace slot.
gs_effect *deinterlace_effect_for_mode(vuk_deinterlace_mode mode)
{
	if (mode < VUK_DEINTERLACE_MODE_DISCARD || mode > VUK_DEINTERLACE_MODE_YADIF_2X)
		return nullptr;
	const int index = int(mode) - 1;
	return vuk_core_effect_load(vuk_base_effect_slot(BASE_EFFECT_DEINTERLACE_FIRST + index), effect_files[index]);
}

void source_deinterlace_create_textures(vuk_source *source)
{
	source_async_create_texture_set(source, &vuk_source_video(source).texture.previous);
}

void vuk_source_set_deinterlace_mode(vuk_source *source, vuk_deinterlace_mode mode)
{
	if (!vuk_source_valid(source, "vuk_source_set_deinterlace_mode"))
		return;
	async_deinterlace_state &deinterlace = vuk_source_video(source).deinterlace;
	if (deinterlace.mode == mode)
		return;
	const async_texture_state &texture = vuk_source_video(source).texture;
	// Textures and effects are made and destroyed below, which needs the graphics context.
	vuk_enter_graphics();
	if (deinterlace.mode == VUK_DEINTERLACE_MODE_DISABLE) {
		// Until a frame has set the format and size, there is nothing to create the textures from.
		if (texture.format != VIDEO_FORMAT_NONE && texture.width && texture.height)
			source_deinterlace_create_textures(source);
		deinterlace.mode = mode;
		deinterlace.effect = deinterlace_effect_for_mode(mode);
		// A previous frame left from before the switch must not be paired with the next picture.
		drop_previous_frame(source);
	} else if (mode == VUK_DEINTERLACE_MODE_DISABLE) {
		// Only deinterlacing uses the previous set, so it goes when the mode is turned off.
		source_async_destroy_texture_set(&vuk_source_video(source).texture.previous);
		deinterlace.mode = mode;
	} else {
		// Between two active modes the textures stay as they are; only the effect differs.
		deinterlace.mode = mode;
		deinterlace.effect = deinterlace_effect_for_mode(mode);
	}
	vuk_leave_graphics();
}

vuk_deinterlace_mode vuk_source_get_deinterlace_mode(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_deinterlace_mode") ? vuk_source_video(source).deinterlace.mode
									   : VUK_DEINTERLACE_MODE_DISABLE;
}

void vuk_source_set_deinterlace_field_order(vuk_source *source, vuk_deinterlace_field_order field_order)
{
	// Anything other than the top order is stored as bottom field first.
	if (vuk_source_valid(source, "vuk_source_set_deinterlace_field_order"))
		vuk_source_video(source).deinterlace.top_field_first = field_order == VUK_DEINTERLACE_FIELD_ORDER_TOP;
}

vuk_deinterlace_field_order vuk_source_get_deinterlace_field_order(const vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_get_deinterlace_field_order"))
		return VUK_DEINTERLACE_FIELD_ORDER_TOP;
	return vuk_source_video(source).deinterlace.top_field_first ? VUK_DEINTERLACE_FIELD_ORDER_TOP
								    : VUK_DEINTERLACE_FIELD_ORDER_BOTTOM;
}

void source_deinterlace_render_update(vuk_source *source)
{
	vuk_source_video_state &video = vuk_source_video(source);
	// A source may be drawn several times before the flag is cleared. A second pass would swap the
	// textures back and undo the first.
	if (video.deinterlace.rendered)
		return;
	video.deinterlace.rendered = true;

	vuk_source_frame *previous = nullptr;
	bool has_current = false;
	{
		mutex_lock lock(&video.frame_mutex);
		has_current = video.cur_frame != nullptr;
		previous = video.prev_frame;
		// The frame leaves the shared state under the lock, and the extra reference holds it
		// through the upload, which runs without the lock.
		video.prev_frame = nullptr;
		if (previous)
			source_frame_addref(previous);
	}
	async_texture_state &texture = video.texture;
	if (previous) {
		if (source_async_prepare_textures(source, previous))
			source_async_upload(source, previous, &texture.previous);
		// Released whether or not the textures could be prepared, or the frame would stay in use.
		vuk_source_release_frame(source, previous);
	} else if (has_current) {
		// The last current picture becomes the previous one; the new current frame is uploaded
		// into what were the previous textures.
		for (size_t i = 0; i < MAX_AV_PLANES; i++)
			std::swap(texture.current.textures[i], texture.previous.textures[i]);
		// A set without a conversion target has only its planes to swap.
		if (texture.current.target)
			std::swap(texture.current.target, texture.previous.target);
	}
}

void source_deinterlace_draw(vuk_source *source)
{
	const vuk_source_video_state &video = vuk_source_video(source);
	const async_texture_state &texture = video.texture;
	const async_deinterlace_state &deinterlace = video.deinterlace;
	gs_texture *current = async_texture_set_picture(texture.current);
	gs_texture *previous = async_texture_set_picture(texture.previous);
	// Both pictures are needed, so nothing is drawn until each set holds one.
	if (!current || !previous || !texture.width || !texture.height)
		return;

	const gs_color_space picture = async_picture_color_space(texture.format, texture.trc);
	const deinterlace_draw_choice choice =
		choose_draw(picture, gs_get_color_space(), vuk_get_video_sdr_white_level());
	// One flag decides both how the textures are read and how the framebuffer is written; if they
	// differed, brightness would shift.
	const bool linear = picture != GS_CS_SRGB || gs_get_linear_srgb() || mixes_lines(deinterlace.mode);

	const bool previous_srgb = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(linear);
	gs_effect *effect = deinterlace.effect;
	set_image(effect, "image", current, linear);
	set_image(effect, "previous_image", previous, linear);
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "multiplier"), choice.multiplier);
	gs_effect_set_int(gs_effect_get_param_by_name(effect, "field_order"), deinterlace.top_field_first ? 1 : 0);
	vec2 dimensions;
	vec2_set(&dimensions, float(texture.width), float(texture.height));
	gs_effect_set_vec2(gs_effect_get_param_by_name(effect, "dimensions"), &dimensions);
	const uint64_t now = vuk->video.state.video_time.load();
	// A stamp of 1000, a half duration of 20 and an offset of 5 put the second field at 1025, less
	// the lead. From then on `frame2` is true.
	const uint64_t second_field =
		deinterlace.frame_timestamp + deinterlace.half_duration + deinterlace.offset - deinterlace_field_lead;
	gs_effect_set_bool(gs_effect_get_param_by_name(effect, "frame2"), now >= second_field);

	// The sprite carries no texture, as the effect reads both pictures from its parameters, so the
	// size must be given here.
	while (gs_effect_loop(effect, choice.technique))
		gs_draw_sprite(nullptr, texture.flip ? GS_FLIP_V : 0, texture.width, texture.height);
	gs_enable_framebuffer_srgb(previous_srgb);
}
