// The capture sources' life: their own connection to the server, the target made from the
// settings, a picture grabbed at each tick and uploaded when drawn, unless the server drew nothing
// since the one uploaded before; on a software renderer an opaque one is copied where a draw would
// not change it.
#include "x-capture-source.hpp"
#include "support/module-locale.hpp"
#include "support/picture-texture.hpp"

#include "libvuk/graphics/effect.h"

#include <mutex>

namespace {

// How long a source shows nothing before its target is made again from the settings, so that a
// window opened again under its remembered title is found without a new pick.
constexpr float retarget_interval = 1.0f;

struct x_capture_source {
	const x_capture_type *type = nullptr;
	vuk_source *source = nullptr;
	std::mutex mutex;
	std::unique_ptr<x_display> display;
	std::unique_ptr<x_capture_target> target;
	x_picture picture;
	bool showing = false;
	// The picture is to be uploaded at the next render.
	bool fresh = false;
	// A new target's first picture is uploaded even when the screen did not change.
	bool retargeted = true;
	float unshown_seconds = 0.0f;
	picture_texture texture;
	// The texture holds a picture without alpha, whatever its format.
	bool texture_opaque = false;
};

void capture_update(void *data, vuk_data *settings)
{
	auto *context = static_cast<x_capture_source *>(data);
	std::lock_guard lock(context->mutex);
	std::unique_ptr<x_capture_target> previous = std::move(context->target);
	if (context->display)
		context->target = context->type->make_target(*context->display, settings, std::move(previous));
	context->retargeted = true;
}

// Called with the mutex held.
void retarget_while_unshown(x_capture_source *context, float seconds)
{
	context->unshown_seconds = context->showing ? 0.0f : context->unshown_seconds + seconds;
	if (!context->display || context->unshown_seconds < retarget_interval)
		return;
	context->unshown_seconds = 0.0f;
	vuk_data *settings = vuk_source_get_settings(context->source);
	context->target = context->type->make_target(*context->display, settings, std::move(context->target));
	context->retargeted = true;
	vuk_data_release(settings);
}

void capture_tick(void *data, float seconds)
{
	auto *context = static_cast<x_capture_source *>(data);
	std::lock_guard lock(context->mutex);
	const bool showing = context->target && context->target->grab(*context->display, context->picture);
	// An unchanged picture leaves the texture as it is, unless a pending upload waits for it.
	context->fresh = context->fresh || showing != context->showing ||
			 (showing && (context->picture.changed || context->retargeted));
	context->retargeted = context->retargeted && !showing;
	context->showing = showing;
	retarget_while_unshown(context, seconds);
}

// A software renderer copies an opaque picture into an RGBA or BGRA target: kept as RGBA, it
// uploads and copies without a reorder. Elsewhere it stays BGRX and is drawn.
bool keeps_opaque_as_rgba()
{
	gs_texture *target = gs_get_render_target();
	return target && gs_formats_copy(gs_texture_get_color_format(target), GS_RGBA) &&
	       gs_renderer_draws_on_the_cpu();
}

// An opaque picture of alpha 255 drawn unblended with the default effect's plain technique, pixel
// for pixel onto a target of a format a copy joins with its own, is a copy; a software renderer
// copies it for a fraction of the draw. A BGRX picture's X byte is not alpha, so it is always drawn.
bool copies_as_drawn(gs_texture *picture)
{
	gs_texture *target = gs_get_render_target();
	gs_effect *effect = gs_get_effect();
	const gs_color_format format = gs_texture_get_color_format(picture);
	return target && format != GS_BGRX && gs_formats_copy(gs_texture_get_color_format(target), format) &&
	       gs_get_color_space() == GS_CS_SRGB && effect && effect == vuk_get_base_effect(VUK_EFFECT_DEFAULT) &&
	       gs_effect_get_current_technique(effect) == gs_effect_get_technique(effect, "Draw") &&
	       gs_maps_pixel_for_pixel(gs_texture_get_width(picture), gs_texture_get_height(picture));
}

void capture_render(void *data, gs_effect *)
{
	auto *context = static_cast<x_capture_source *>(data);
	std::lock_guard lock(context->mutex);
	if (context->fresh) {
		context->fresh = false;
		const x_picture &picture = context->picture;
		if (context->showing && !picture.has_alpha && keeps_opaque_as_rgba())
			context->texture.set_bgrx_as_rgba(picture.width, picture.height, picture.pixels,
							  picture.linesize);
		else if (context->showing)
			context->texture.set(picture.width, picture.height, picture.has_alpha ? GS_BGRA : GS_BGRX,
					     picture.pixels, picture.linesize);
		else
			context->texture.set(0, 0, GS_BGRX, nullptr, 0);
		context->texture_opaque = !picture.has_alpha;
	}
	// The picture is in the texture, or the same as the one there.
	if (context->showing && context->target)
		context->target->ask_ahead(*context->display);
	gs_texture *texture = context->texture.get();
	if (!texture)
		return;
	// A picture without alpha covers what is under it: drawn unblended, the target is not read.
	const bool opaque = context->texture_opaque;
	if (opaque && copies_as_drawn(texture)) {
		gs_copy_texture(gs_get_render_target(), texture);
		return;
	}
	if (opaque)
		gs_blend_state_push_opaque();
	vuk_source_draw(texture, 0, 0, 0, 0, false);
	if (opaque)
		gs_blend_state_pop();
}

uint32_t capture_width(void *data)
{
	auto *context = static_cast<x_capture_source *>(data);
	std::lock_guard lock(context->mutex);
	return context->showing ? context->picture.width : 0;
}

uint32_t capture_height(void *data)
{
	auto *context = static_cast<x_capture_source *>(data);
	std::lock_guard lock(context->mutex);
	return context->showing ? context->picture.height : 0;
}

} // namespace

void register_x_capture_type(const x_capture_type &type)
{
	vuk_source_info info = {};
	info.id = type.id;
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO;
	info.type_data = const_cast<x_capture_type *>(&type);
	info.get_name = [](void *type_data) { return plugin_text(static_cast<x_capture_type *>(type_data)->name_key); };
	info.create = [](vuk_data *settings, vuk_source *source) -> void * {
		auto *context = new x_capture_source;
		context->type = static_cast<const x_capture_type *>(vuk_source_get_type_data(source));
		context->source = source;
		context->display = x_display::open();
		if (!context->display)
			blog(LOG_WARNING, "%s: no X server answers", context->type->id);
		capture_update(context, settings);
		return context;
	};
	info.destroy = [](void *data) {
		auto *context = static_cast<x_capture_source *>(data);
		// The target speaks through the connection, so it goes first.
		context->target.reset();
		delete context;
	};
	info.update = capture_update;
	info.get_defaults = type.defaults;
	info.get_properties2 = [](void *data, void *type_data) {
		auto *context = static_cast<x_capture_source *>(data);
		vuk_data *settings = context ? vuk_source_get_settings(context->source) : nullptr;
		vuk_properties *props = static_cast<x_capture_type *>(type_data)->properties(settings);
		vuk_data_release(settings);
		return props;
	};
	info.get_width = capture_width;
	info.get_height = capture_height;
	info.video_tick = capture_tick;
	info.video_render = capture_render;
	vuk_register_source(&info);
}
