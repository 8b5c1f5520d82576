// The built-in "scene" and "group" types: the scene record with its two locks, its size, its tick,
// its source enumerations and colour space, and the scene objects' creation and references.
#include "vuk-scene-internal.hpp"
#include "video/vuk-canvas-internal.hpp"
#include "sources/vuk-source-steps-internal.hpp"

#include "util/bmem.h"

#include <cstring>

namespace {

const char *scene_get_name(void *)
{
	return "Scene";
}

const char *group_get_name(void *)
{
	return "Group";
}

const char *const scene_signals[] = {
	"void item_add(ptr scene, ptr item)",
	"void item_remove(ptr scene, ptr item)",
	"void reorder(ptr scene)",
	"void refresh(ptr scene)",
	"void item_visible(ptr scene, ptr item, bool visible)",
	"void item_select(ptr scene, ptr item)",
	"void item_deselect(ptr scene, ptr item)",
	"void item_transform(ptr scene, ptr item)",
	"void item_locked(ptr scene, ptr item, bool locked)",
};

void *scene_create(vuk_data *, vuk_source *source)
{
	// Zeroed memory gives an empty item list and a size of 0 by 0. The pointer to the source is
	// not counted, since the source owns this record and destroys it through scene_destroy.
	vuk_scene *scene = static_cast<vuk_scene *>(bzalloc(sizeof(vuk_scene)));
	scene->source = source;
	if (strcmp(vuk_source_get_id(source), group_info.id) == 0) {
		scene->is_group = true;
		// Makes scene_size return the group's own `cx` and `cy` instead of the canvas size.
		scene->custom_size = true;
	}
	for (const char *declaration : scene_signals)
		signal_handler_add(vuk_source_get_signal_handler(source), declaration);
	// Recursive, because callbacks run by walk_items under these locks may enter the same scene
	// again on the same thread. Each failure path undoes just what was set up before it.
	if (mutex_init_recursive(&scene->audio_mutex) != 0) {
		blog(LOG_ERROR, "scene_create: Couldn't initialize audio mutex");
		bfree(scene);
		return nullptr;
	}
	if (mutex_init_recursive(&scene->video_mutex) != 0) {
		blog(LOG_ERROR, "scene_create: Couldn't initialize video mutex");
		pthread_mutex_destroy(&scene->audio_mutex);
		bfree(scene);
		return nullptr;
	}
	// Read once, at creation: a later change of the setting does not reach this scene through
	// here.
	scene->absolute_coordinates = vuk_data_get_bool(vuk->data.private_data, "AbsoluteCoordinates");
	return scene;
}

void scene_destroy(void *data)
{
	vuk_scene *scene = static_cast<vuk_scene *>(data);
	// Comes first, while both mutexes and the record still exist.
	remove_all_scene_items(scene);
	pthread_mutex_destroy(&scene->audio_mutex);
	pthread_mutex_destroy(&scene->video_mutex);
	bfree(scene);
}

uint32_t scene_get_width(void *data)
{
	return scene_width(static_cast<vuk_scene *>(data));
}

uint32_t scene_get_height(void *data)
{
	return scene_height(static_cast<vuk_scene *>(data));
}

// Each item texture is rendered at most once a frame, however often the scene is drawn.
void scene_video_tick(void *data, float)
{
	vuk_scene *scene = static_cast<vuk_scene *>(data);
	// The video lock alone is enough, as the walk only resets render targets and leaves the list
	// as it is. Without the reset, a texture rendered in the last frame would not be rendered
	// again.
	mutex_lock lock(&scene->video_mutex);
	for (vuk_sceneitem *item = scene->first_item; item; item = item->next)
		if (item->item_render)
			gs_texrender_reset(item->item_render);
}

// Both walks hold each item while its callback runs, so a callback may remove it.
template <typename Visit> void walk_items(vuk_scene *scene, Visit visit)
{
	// Video before audio, the same order as in update_transforms_and_prune; taking them the other
	// way round elsewhere could deadlock.
	mutex_lock video_lock(&scene->video_mutex);
	mutex_lock audio_lock(&scene->audio_mutex);
	vuk_sceneitem *item = scene->first_item;
	while (item) {
		// Taken before the visit, because an item removed by its callback no longer leads on to
		// the rest of the list.
		vuk_sceneitem *next = item->next;
		vuk_sceneitem_addref(item);
		visit(item);
		vuk_sceneitem_release(item);
		item = next;
	}
}

void scene_enum_active_sources(void *data, vuk_source_enum_proc_t callback, void *param)
{
	vuk_scene *scene = static_cast<vuk_scene *>(data);
	walk_items(scene, [&](vuk_sceneitem *item) {
		// A running transition is reported in addition to the item's source, so one item can cause
		// two calls.
		if (vuk_source *transition = item_running_transition(item, item->visible))
			callback(scene->source, transition, param);
		if (item->active_refs > 0)
			callback(scene->source, item->source, param);
	});
}

void scene_enum_all_sources(void *data, vuk_source_enum_proc_t callback, void *param)
{
	vuk_scene *scene = static_cast<vuk_scene *>(data);
	walk_items(scene, [&](vuk_sceneitem *item) {
		// Unlike the active walk, this reports both transitions whether or not they run, and the
		// source even if it is inactive, so hidden items are included.
		if (item->show_transition)
			callback(scene->source, item->show_transition, param);
		if (item->hide_transition)
			callback(scene->source, item->hide_transition, param);
		callback(scene->source, item->source, param);
	});
}

// HDR programme video makes scenes draw in the extended range.
gs_color_space scene_video_get_color_space(void *, size_t, const gs_color_space *)
{
	vuk_canvas *main = vuk->data.main_canvas;
	// Without running video there is no output colour space to read, so plain sRGB is the answer.
	if (!vuk->video.context || !main || !main->mix)
		return GS_CS_SRGB;
	const int32_t space = main->mix->ovi.colorspace;
	return space == VIDEO_CS_2100_PQ || space == VIDEO_CS_2100_HLG ? GS_CS_709_EXTENDED : GS_CS_SRGB;
}

// Both types share every callback; they differ in id, name and flags, and scene_create tells them
// apart by the id.
vuk_source_info make_scene_info(const char *id, const char *(*get_name)(void *), uint32_t flags)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_SCENE;
	info.output_flags = flags;
	info.get_name = get_name;
	info.create = scene_create;
	info.destroy = scene_destroy;
	info.get_width = scene_get_width;
	info.get_height = scene_get_height;
	info.video_tick = scene_video_tick;
	info.video_render = scene_video_render;
	info.enum_active_sources = scene_enum_active_sources;
	info.save = scene_save;
	info.load = scene_load;
	info.audio_render = scene_audio_render;
	info.enum_all_sources = scene_enum_all_sources;
	info.video_get_color_space = scene_video_get_color_space;
	return info;
}

uint32_t canvas_base_width(vuk_canvas *canvas)
{
	return canvas->video.base_width;
}

uint32_t canvas_base_height(vuk_canvas *canvas)
{
	return canvas->video.base_height;
}

// A scene without a size of its own takes its canvas's, else the main canvas's video size.
uint32_t scene_size(vuk_scene *scene, uint32_t custom, uint32_t (*read)(vuk_canvas *))
{
	// `read` picks width or height, so both follow the same fallbacks. With neither a canvas nor
	// video the size is 0, the case in which the items' coordinates stay in pixels.
	if (scene->custom_size)
		return custom;
	vuk_canvas *canvas = vuk_source_get_canvas(scene->source);
	if (canvas) {
		const uint32_t size = read(canvas);
		vuk_canvas_release(canvas);
		return size;
	}
	vuk_canvas *main = vuk->data.main_canvas;
	return main && main->mix ? read(main) : 0;
}

} // namespace

const vuk_source_info scene_info =
	make_scene_info("scene", scene_get_name,
			VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_COMPOSITE | VUK_SOURCE_DO_NOT_DUPLICATE |
				VUK_SOURCE_SRGB | VUK_SOURCE_REQUIRES_CANVAS);
// Lacks the do-not-duplicate flag that the scene type carries; the other flags are the same.
const vuk_source_info group_info = make_scene_info("group", group_get_name,
						   VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_COMPOSITE |
							   VUK_SOURCE_SRGB | VUK_SOURCE_REQUIRES_CANVAS);

uint32_t scene_width(vuk_scene *scene)
{
	return scene_size(scene, scene->cx, canvas_base_width);
}

uint32_t scene_height(vuk_scene *scene)
{
	return scene_size(scene, scene->cy, canvas_base_height);
}

// The new source's reference passes to the caller, who gives it back with vuk_scene_release. The
// scene is created on the main canvas.
vuk_scene *vuk_scene_create(const char *name)
{
	vuk_source *source = create_source_object("scene", name, nullptr, nullptr, nullptr, false, LIBVUK_API_VER,
						  vuk->data.main_canvas);
	return vuk_scene_from_source(source);
}

vuk_scene *vuk_scene_create_private(const char *name)
{
	// Private and created without a canvas, so as long as it has none its size comes from the main
	// canvas through the fallback in scene_size.
	vuk_source *source =
		create_source_object("scene", name, nullptr, nullptr, nullptr, true, LIBVUK_API_VER, nullptr);
	return vuk_scene_from_source(source);
}

vuk_scene *vuk_scene_get_ref(vuk_scene *scene)
{
	// A scene has no count of its own: holding it means holding its source. Null is returned if
	// the source can no longer be referenced.
	if (!scene || !scene->source || !vuk_source_get_ref(scene->source))
		return nullptr;
	return scene;
}

// The source is borrowed: no reference is added, so the caller must not release it on account of
// this call.
vuk_source *vuk_scene_get_source(const vuk_scene *scene)
{
	return scene ? scene->source : nullptr;
}

void vuk_scene_release(vuk_scene *scene)
{
	if (scene && scene->source)
		vuk_source_release(scene->source);
}
