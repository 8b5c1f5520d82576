// The picture key of a view. On a renderer that shades on the CPU, drawing a still scene again is
// most of an idle frame's cost; the key lets a mix keep the picture it drew when nothing in it
// changed. It is walked in the render's order under the render's locks, from the values the
// render reads (computed transforms rather than setters), and a part whose picture the core
// cannot vouch for makes it unknown. The frame takes and scene passes the render would run happen
// here, so a draw skipped skips nothing else.
#include "vuk-view-picture-key.hpp"
#include "scenes/vuk-scene-internal.hpp"
#include "vuk-canvas-internal.hpp"
#include "sources/vuk-source-access.hpp"
#include "sources/vuk-source-video-internal.hpp"
#include "transitions/vuk-transition-internal.hpp"

#include <cstring>
#include <type_traits>

namespace {

class picture_key_walk {
      public:
	explicit picture_key_walk(std::vector<uint64_t> &values) : values(values) {}

	bool known = true;

	void add(uint64_t value) { values.push_back(value); }

	void add_pointer(const void *pointer) { add(reinterpret_cast<uintptr_t>(pointer)); }

	// Bits, not values: a draw of -0.0f or a NaN differs from one of 0.0f.
	template <typename Floats> void add_floats(const Floats &floats)
	{
		static_assert(std::is_trivially_copyable_v<Floats> && sizeof(Floats) % sizeof(uint32_t) == 0);
		uint32_t bits[sizeof(Floats) / sizeof(uint32_t)];
		std::memcpy(bits, &floats, sizeof(bits));
		values.insert(values.end(), std::begin(bits), std::end(bits));
	}

	void add_crop(const vuk_item_crop &crop)
	{
		for (int32_t side : {crop.left, crop.top, crop.right, crop.bottom})
			add(static_cast<uint32_t>(side));
	}

	void source(vuk_source *source, gs_color_space target)
	{
		if (!known)
			return;
		vuk_source *held = vuk_source_get_ref(source);
		add_pointer(held);
		if (held)
			held_source(held, target);
		vuk_source_release(held);
	}

      private:
	// As the render's step: the frame take first, then what draws the source.
	void held_source(vuk_source *source, gs_color_space target)
	{
		const vuk_source_info &info = *vuk_source_type_info(source);
		const uint32_t flags = info.output_flags;
		vuk_source_video_state &video = vuk_source_video(source);
		add(flags);
		add(info.type);
		if (info.type == VUK_SOURCE_TYPE_FILTER || video.filter_parent || video.filter_target) {
			known = false;
			return;
		}
		if (!(flags & VUK_SOURCE_VIDEO))
			return;
		if (info.type == VUK_SOURCE_TYPE_INPUT && (flags & VUK_SOURCE_ASYNC) && !video.rendering_filter) {
			// Deinterlacing draws two fields whose targets swap: not tracked.
			if (video.deinterlace.mode != VUK_DEINTERLACE_MODE_DISABLE) {
				known = false;
				return;
			}
			source_async_render_update(source);
		}
		const bool has_data = vuk_source_context(source)->data != nullptr;
		const bool enabled = vuk_source_enabled(source);
		add(has_data);
		add(enabled);
		if (!has_data || !enabled)
			return;
		if (has_filters(source)) {
			known = false;
			return;
		}
		if (info.video_render)
			drawn_by_type(source, target);
		else if (flags & VUK_SOURCE_ASYNC)
			async_picture(source);
	}

	static bool has_filters(vuk_source *source)
	{
		vuk_source_video_state &video = vuk_source_video(source);
		mutex_lock lock(&video.filter_mutex);
		return !video.filters.empty();
	}

	// The type's drawing goes through an intermediate target where its colour space differs.
	void drawn_by_type(vuk_source *source, gs_color_space target)
	{
		const vuk_source_info &info = *vuk_source_type_info(source);
		const bool scene = info.type == VUK_SOURCE_TYPE_SCENE;
		if (!scene && !(info.output_flags & VUK_SOURCE_STILL_PICTURE)) {
			known = false;
			return;
		}
		const gs_color_space space = vuk_source_get_color_space(source, 1, &target);
		const bool converted =
			choose_color_conversion(space, target, vuk_get_video_sdr_white_level()).technique;
		add(space);
		const gs_color_space inner = converted ? space : target;
		if (scene)
			scene_items(static_cast<vuk_scene *>(vuk_source_context(source)->data), inner);
		else if (info.type == VUK_SOURCE_TYPE_TRANSITION)
			idle_transition(source, inner);
		else
			still_picture(source);
	}

	void still_picture(vuk_source *source)
	{
		add(vuk_source_picture_serial(source));
		add(vuk_source_get_width(source));
		add(vuk_source_get_height(source));
	}

	// A still transition type draws its first side directly while no run is going.
	void idle_transition(vuk_source *transition, gs_color_space target)
	{
		vuk_transition_state &state = vuk_source_transition(transition);
		vuk_source *side = nullptr;
		matrix4 placement;
		{
			mutex_lock lock(&state.mutex);
			if (state.transitioning_video || state.transitioning_audio) {
				known = false;
				return;
			}
			side = vuk_source_get_ref(state.sources[0]);
			placement = state.matrices[0];
		}
		add_floats(placement);
		source(side, target);
		vuk_source_release(side);
	}

	void scene_items(vuk_scene *scene, gs_color_space target)
	{
		std::vector<vuk_sceneitem *> detached;
		{
			mutex_lock lock(&scene->video_mutex);
			scene_prepare_render(scene, detached);
			add(scene->is_group);
			for (vuk_sceneitem *item = scene->first_item; item && known; item = item->next)
				scene_item(item, target);
		}
		for (vuk_sceneitem *item : detached)
			vuk_sceneitem_release(item);
	}

	void scene_item(vuk_sceneitem *item, gs_color_space target)
	{
		add_pointer(item);
		const bool hiding = item_running_transition(item, false);
		const bool drawn = item->user_visible || hiding;
		add(drawn);
		if (!drawn)
			return;
		if (hiding || item_running_transition(item, true)) {
			known = false;
			return;
		}
		const bool textured = item_needs_texture(item);
		const gs_color_space space = item_source_space(item, target);
		add(textured);
		add(space);
		add_floats(item->draw_transform);
		add_floats(item->output_scale);
		add_crop(item->crop);
		add_crop(item->bounds_crop);
		add(item->scale_filter);
		add(item->blend_method);
		add(item->blend_type);
		add(item->is_group);
		// What the transform is computed from: a value set but not yet computed draws again.
		add_floats(item->pos);
		add_floats(item->scale);
		add_floats(item->rot);
		add_floats(item->bounds);
		add(item->align);
		add(item->bounds_type);
		add(item->bounds_align);
		add(item->crop_to_bounds);
		const uint32_t width = vuk_source_get_width(item->source);
		const uint32_t height = vuk_source_get_height(item->source);
		add(width);
		add(height);
		if (!textured) {
			source(item->source, target);
			return;
		}
		if (!width || !height)
			return;
		const vuk_item_crop &crop = item->crop;
		const vuk_item_crop &bounds = item->bounds_crop;
		// Nothing drawn into the item's texture leaves last frame's in it.
		if (!item_cut_size(width, crop.left, crop.right, bounds.left, bounds.right) ||
		    !item_cut_size(height, crop.top, crop.bottom, bounds.top, bounds.bottom)) {
			known = false;
			return;
		}
		source(item->source, space);
	}

	// The uploaded picture changes its serial; the rest is how it is drawn.
	void async_picture(vuk_source *source)
	{
		const vuk_source_video_state &video = vuk_source_video(source);
		const async_texture_state &texture = video.texture;
		add(vuk_source_picture_serial(source));
		add(video.async_active);
		add_pointer(texture.current.textures[0]);
		add_pointer(texture.current.target);
		add(texture.width);
		add(texture.height);
		add(texture.format);
		add(texture.trc);
		add(texture.full_range);
		add(texture.flip);
		add(texture.linear_alpha);
		add(static_cast<uint32_t>(video.rotation));
	}

	std::vector<uint64_t> &values;
};

bool main_render_callbacks_registered()
{
	mutex_lock lock(&vuk->data.callbacks_mutex);
	return !vuk->data.draw_callbacks.empty();
}

// What every drawing in the space depends on besides its sources.
void add_drawing_levels(picture_key_walk &walk, gs_color_space space)
{
	walk.add(space);
	walk.add_floats(vuk_get_video_sdr_white_level());
	walk.add_floats(vuk->video.hdr_nominal_peak_level);
	walk.add(gs_get_linear_srgb());
}

} // namespace

bool build_source_picture_key(vuk_source *source, gs_color_space target, std::vector<uint64_t> &key)
{
	key.clear();
	picture_key_walk walk(key);
	add_drawing_levels(walk, target);
	walk.source(source, target);
	return walk.known;
}

bool build_view_picture_key(const video_mix *mix, std::vector<uint64_t> &key)
{
	key.clear();
	if (!mix->view || main_render_callbacks_registered())
		return false;
	picture_key_walk walk(key);
	walk.add_pointer(mix->view);
	walk.add(mix->ovi.base_width);
	walk.add(mix->ovi.base_height);
	add_drawing_levels(walk, mix->render_space);

	vuk_view *view = mix->view;
	mutex_lock lock(&view->channels_mutex);
	for (uint32_t channel = 0; channel < MAX_CHANNELS && walk.known; channel++) {
		vuk_source *source = view->channels[channel];
		if (!source)
			continue;
		// The render lets go of a removed source and so changes the view.
		if (vuk_source_removed(source))
			return false;
		walk.add(channel);
		walk.source(source, mix->render_space);
	}
	return walk.known;
}
