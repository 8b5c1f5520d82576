// The built-in "scene" and "group" types in their first form: the scene record with its two item
// locks and item list, its size, item detachment and release; the scenes subsystem completes them.
#include "vuk-internal.hpp"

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

// Serves both types; the id alone tells a group from a scene. A group gets custom_size, and its cx
// and cy start at 0 from the zeroed allocation.
void *scene_create(vuk_data *, vuk_source *source)
{
	vuk_scene *scene = static_cast<vuk_scene *>(bzalloc(sizeof(vuk_scene)));
	scene->source = source;
	scene->is_group = strcmp(source->info.id, group_info.id) == 0;
	scene->custom_size = scene->is_group;
	// Recursive, so that a thread already holding them can lock again, as when an item_remove
	// handler called during scene_destroy enumerates the scene.
	if (mutex_init_recursive(&scene->video_mutex) != 0 || mutex_init_recursive(&scene->audio_mutex) != 0) {
		blog(LOG_ERROR, "scene_create: Couldn't initialize mutexes");
		bfree(scene);
		return nullptr;
	}
	signal_handler_add(source->context.signals, "void item_add(ptr scene, ptr item)");
	signal_handler_add(source->context.signals, "void item_remove(ptr scene, ptr item)");
	return scene;
}

void scene_destroy(void *data)
{
	vuk_scene *scene = static_cast<vuk_scene *>(data);
	{
		// Video before audio, the order vuk_scene_add uses too; the opposite order elsewhere could
		// deadlock. The block ends before the mutexes are destroyed, so both are unlocked by then.
		mutex_lock video_lock(&scene->video_mutex);
		mutex_lock audio_lock(&scene->audio_mutex);
		while (scene->first_item)
			detach_scene_item(scene->first_item);
	}
	pthread_mutex_destroy(&scene->audio_mutex);
	pthread_mutex_destroy(&scene->video_mutex);
	bfree(scene);
}

uint32_t canvas_base_width(vuk_canvas *canvas)
{
	return canvas ? canvas->video.base_width : 0;
}

uint32_t canvas_base_height(vuk_canvas *canvas)
{
	return canvas ? canvas->video.base_height : 0;
}

// A scene without a size of its own takes its canvas's, else the main canvas's.
template <typename Read> uint32_t scene_size(vuk_scene *scene, uint32_t custom, Read read)
{
	// A group with cx 640 is 640 wide whatever its canvas; a plain scene on a canvas with base
	// width 1920 is 1920 wide.
	if (scene->custom_size)
		return custom;
	vuk_canvas *canvas = vuk_source_get_canvas(scene->source);
	if (canvas) {
		uint32_t size = read(canvas);
		vuk_canvas_release(canvas);
		return size;
	}
	vuk_canvas *main = vuk->data.main_canvas;
	return main && main->mix ? read(main) : 0;
}

uint32_t scene_get_width(void *data)
{
	vuk_scene *scene = static_cast<vuk_scene *>(data);
	return scene_size(scene, scene->cx, canvas_base_width);
}

uint32_t scene_get_height(void *data)
{
	vuk_scene *scene = static_cast<vuk_scene *>(data);
	return scene_size(scene, scene->cy, canvas_base_height);
}

void scene_video_render(void *data, gs_effect *)
{
	vuk_scene *scene = static_cast<vuk_scene *>(data);
	// Held for the whole pass so that vuk_scene_add cannot relink the list meanwhile. Items draw
	// in list order, the newest added last.
	mutex_lock lock(&scene->video_mutex);
	for (vuk_sceneitem *item = scene->first_item; item; item = item->next)
		if (!item->removed)
			vuk_source_video_render(item->source);
}

void scene_enum_sources(void *data, vuk_source_enum_proc_t callback, void *param)
{
	vuk_scene *scene = static_cast<vuk_scene *>(data);
	mutex_lock lock(&scene->video_mutex);
	for (vuk_sceneitem *item = scene->first_item; item; item = item->next)
		if (!item->removed)
			callback(scene->source, item->source, param);
}

// Scenes have no audio of their own yet: the audio mix of scenes comes with the scenes subsystem.
bool scene_audio_render(void *, uint64_t *, struct vuk_source_audio_mix *, uint32_t, size_t, size_t)
{
	return false;
}

// Callbacks not set here stay null. Scene and group differ only in id, name and flags, so a change
// to a shared callback affects both.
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
	info.video_render = scene_video_render;
	info.enum_active_sources = scene_enum_sources;
	info.audio_render = scene_audio_render;
	info.enum_all_sources = scene_enum_sources;
	return info;
}

} // namespace

const vuk_source_info scene_info =
	make_scene_info("scene", scene_get_name,
			VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_COMPOSITE | VUK_SOURCE_DO_NOT_DUPLICATE |
				VUK_SOURCE_SRGB | VUK_SOURCE_REQUIRES_CANVAS);
const vuk_source_info group_info = make_scene_info("group", group_get_name,
						   VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_COMPOSITE |
							   VUK_SOURCE_SRGB | VUK_SOURCE_REQUIRES_CANVAS);

// Accepts groups as well. The id is checked besides the type because only these two ids are known
// to keep a vuk_scene in their data.
vuk_scene *vuk_scene_from_source(const vuk_source *source)
{
	if (!source || source->info.type != VUK_SOURCE_TYPE_SCENE || !source->info.id)
		return nullptr;
	if (strcmp(source->info.id, "scene") != 0 && strcmp(source->info.id, "group") != 0)
		return nullptr;
	return static_cast<vuk_scene *>(source->context.data);
}

// The caller holds the new source's reference through the scene and gives it back with
// vuk_scene_release.
vuk_scene *vuk_scene_create(const char *name)
{
	vuk_source *source = vuk_source_create("scene", name, nullptr, nullptr);
	return vuk_scene_from_source(source);
}

vuk_source *vuk_scene_get_source(const vuk_scene *scene)
{
	return scene ? scene->source : nullptr;
}

void vuk_scene_release(vuk_scene *scene)
{
	if (scene)
		vuk_source_release(scene->source);
}

// The item's single reference belongs to the list, so the returned pointer is borrowed. Adding one
// source twice makes two items, each with its own id and source reference.
vuk_sceneitem *vuk_scene_add(vuk_scene *scene, vuk_source *source)
{
	if (!scene || !source)
		return nullptr;
	vuk_source *held = vuk_source_get_ref(source);
	if (!held)
		return nullptr;

	vuk_sceneitem *item = static_cast<vuk_sceneitem *>(bmalloc(sizeof(vuk_sceneitem)));
	// bmalloc returns raw memory, so the item is constructed in place; vuk_sceneitem_release calls
	// the destructor by hand to match.
	new (item) vuk_sceneitem{};
	item->ref = 1;
	item->source = held;
	item->parent = scene;
	{
		mutex_lock video_lock(&scene->video_mutex);
		mutex_lock audio_lock(&scene->audio_mutex);
		item->id = ++scene->id_counter;
		// With items A and B, link ends at B's next and last at B. In an empty list link stays at
		// first_item and last stays null, so the same two stores serve both cases.
		vuk_sceneitem **link = &scene->first_item;
		vuk_sceneitem *last = nullptr;
		while (*link) {
			last = *link;
			link = &(*link)->next;
		}
		item->prev = last;
		*link = item;
	}

	// Sent after both locks are released, so handlers do not run under them. "item" is shorter
	// than "scene", so twice the larger entry size covers both.
	vuk_signal_pack pack(2 * calldata_entry_size("scene", sizeof(void *)));
	calldata_set_ptr(&pack.data, "scene", scene);
	calldata_set_ptr(&pack.data, "item", item);
	signal_handler_signal(scene->source->context.signals, "item_add", &pack.data);
	return item;
}

// Takes no lock itself: the caller must hold both item locks, as scene_destroy does. An item
// already removed is left alone.
void detach_scene_item(vuk_sceneitem *item)
{
	vuk_scene *scene = item->parent;
	if (!scene || item->removed)
		return;
	item->removed = true;
	if (item->prev)
		item->prev->next = item->next;
	else
		scene->first_item = item->next;
	if (item->next)
		item->next->prev = item->prev;
	item->prev = item->next = nullptr;

	// Signalled before the parent is cleared and the list's reference dropped, so handlers still
	// get a live item with its scene.
	vuk_signal_pack pack(2 * calldata_entry_size("scene", sizeof(void *)));
	calldata_set_ptr(&pack.data, "scene", scene);
	calldata_set_ptr(&pack.data, "item", item);
	signal_handler_signal(scene->source->context.signals, "item_remove", &pack.data);
	item->parent = nullptr;
	vuk_sceneitem_release(item);
}

void vuk_sceneitem_release(vuk_sceneitem *item)
{
	// fetch_sub answers the count before the decrement: 2 means another holder remains, 1 means
	// this was the last and the item goes.
	if (!item || item->ref.fetch_sub(1) != 1)
		return;
	vuk_source_release(item->source);
	item->~vuk_scene_item();
	bfree(item);
}

vuk_source *vuk_sceneitem_get_source(const vuk_sceneitem *item)
{
	return item ? item->source : nullptr;
}

bool vuk_sceneitem_removed(const vuk_sceneitem *item)
{
	return item && item->removed;
}
