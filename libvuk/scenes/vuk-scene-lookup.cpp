// Finding scenes behind sources, items by name or id, groups by name, enumerating items, and the
// type tests of scenes and groups.
#include "vuk-scene-internal.hpp"
#include "sources/vuk-source-access.hpp"

#include <cstring>

namespace {

// Answers questions about which scene, group or item stands behind a pointer, name or id. The type
// strings "scene" and "group" decide what a source is, and the item searches share find_item,
// which walks the list from first_item upwards under both scene locks and stops at the first
// match. The item it hands back carries no added reference, while enumeration does hold one on
// each item during its callback.
bool type_is(const char *id, const char *wanted)
{
	return id && strcmp(id, wanted) == 0;
}

// The data pointer is cast only after both the source type and the id string match, because scenes
// and groups share the scene type and differ only by id.
vuk_scene *scene_of_type(const vuk_source *source, const char *id)
{
	if (!source || vuk_source_get_type(source) != VUK_SOURCE_TYPE_SCENE || !type_is(vuk_source_get_id(source), id))
		return nullptr;
	return static_cast<vuk_scene *>(vuk_source_context(source)->data);
}

bool source_named(const vuk_sceneitem *item, const char *name)
{
	const char *item_name = item->source ? vuk_source_get_name(item->source) : nullptr;
	return item_name && strcmp(item_name, name) == 0;
}

// The first item from the bottom that `matches`, under both locks.
template <typename Match> vuk_sceneitem *find_item(vuk_scene *scene, Match matches)
{
	scene_locks locks(scene);
	for (vuk_sceneitem *item = scene->first_item; item; item = item->next)
		if (matches(item))
			return item;
	return nullptr;
}

} // namespace

vuk_scene *vuk_scene_from_source(const vuk_source *source)
{
	return scene_of_type(source, "scene");
}

vuk_scene *vuk_group_from_source(const vuk_source *source)
{
	return scene_of_type(source, "group");
}

// Null covers a null item, an item not flagged as a group and a source whose id is not "group", so
// callers use the result itself as the test for a group.
vuk_scene *group_inner_scene(const vuk_sceneitem *item)
{
	return item && item->is_group ? vuk_group_from_source(item->source) : nullptr;
}

bool vuk_source_type_is_group(const char *id)
{
	return type_is(id, "group");
}

bool vuk_source_type_is_scene(const char *id)
{
	return type_is(id, "scene");
}

bool vuk_source_is_group(const vuk_source *source)
{
	return source && type_is(vuk_source_get_id(source), "group");
}

bool vuk_source_is_scene(const vuk_source *source)
{
	return source && type_is(vuk_source_get_id(source), "scene");
}

bool vuk_scene_is_group(const vuk_scene *scene)
{
	return scene && scene->is_group;
}

bool vuk_sceneitem_is_group(vuk_sceneitem *item)
{
	return item && item->is_group;
}

vuk_scene *vuk_sceneitem_group_get_scene(const vuk_sceneitem *group)
{
	return group_inner_scene(group);
}

vuk_sceneitem *vuk_scene_find_source(vuk_scene *scene, const char *name)
{
	if (!scene || !name)
		return nullptr;
	return find_item(scene, [name](const vuk_sceneitem *item) { return source_named(item, name); });
}

// Groups are entered one level deep, their locks taken inside the outer scene's.
vuk_sceneitem *vuk_scene_find_source_recursive(vuk_scene *scene, const char *name)
{
	if (!scene || !name)
		return nullptr;
	vuk_sceneitem *found = nullptr;
	// The value returned by find_item is dropped because it is the outer item: for "cam" inside
	// group G it would be G, while `found` holds the member. A group's own name is tested before
	// its members, and its members before the next outer item.
	find_item(scene, [&](const vuk_sceneitem *item) {
		if (source_named(item, name)) {
			found = const_cast<vuk_sceneitem *>(item);
			return true;
		}
		if (vuk_scene *inner = group_inner_scene(item))
			found = vuk_scene_find_source(inner, name);
		return found != nullptr;
	});
	return found;
}

vuk_sceneitem *vuk_scene_find_sceneitem_by_id(vuk_scene *scene, int64_t id)
{
	if (!scene)
		return nullptr;
	return find_item(scene, [id](const vuk_sceneitem *item) { return item->id == id; });
}

void vuk_scene_enum_items(vuk_scene *scene, bool (*callback)(vuk_scene *, vuk_sceneitem *, void *), void *data)
{
	if (!scene || !callback)
		return;
	// Both locks stay held while the callbacks run, until the walk ends.
	scene_locks locks(scene);
	vuk_sceneitem *item = scene->first_item;
	while (item) {
		// Read first: the callback may remove the current item.
		vuk_sceneitem *next = item->next;
		// This reference keeps the item valid until the callback returns, even if the callback
		// removes it from the scene.
		vuk_sceneitem_addref(item);
		const bool go_on = callback(scene, item, data);
		vuk_sceneitem_release(item);
		if (!go_on)
			break;
		item = next;
	}
}

void vuk_sceneitem_group_enum_items(vuk_sceneitem *group, bool (*callback)(vuk_scene *, vuk_sceneitem *, void *),
				    void *data)
{
	if (vuk_scene *inner = group_inner_scene(group))
		vuk_scene_enum_items(inner, callback, data);
}

vuk_sceneitem *vuk_scene_get_group(vuk_scene *scene, const char *name)
{
	if (!scene || !name || !*name)
		return nullptr;
	return find_item(scene,
			 [name](const vuk_sceneitem *item) { return item->is_group && source_named(item, name); });
}

vuk_sceneitem *vuk_sceneitem_get_group(vuk_scene *scene, vuk_sceneitem *item)
{
	if (!scene || !item || item->is_group)
		return nullptr;
	return find_item(scene, [item](const vuk_sceneitem *candidate) {
		vuk_scene *inner = group_inner_scene(candidate);
		// A member's parent is the group's inner scene, so an item lying directly in `scene` gives
		// null. The test of `inner` keeps a null parent from matching candidates that are no
		// groups.
		return inner && inner == item->parent;
	});
}
