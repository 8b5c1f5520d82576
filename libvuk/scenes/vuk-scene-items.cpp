// Scene items in their scene's list: adding, detaching, removing and freeing them, their
// references, visibility and selection, and the signals the scene emits about them.
#include "vuk-scene-internal.hpp"
#include "sources/vuk-source-access.hpp"

#include "util/bmem.h"
#include "util/platform.h"

#include <cstring>
#include <new>

namespace {

// Matches the whole id exactly; a source without an id matches nothing.
bool is_type(const vuk_source *source, const char *id)
{
	const char *type_id = vuk_source_get_id(source);
	return type_id && strcmp(type_id, id) == 0;
}

// The item is made outside the scene's locks; only linking it needs them.
vuk_sceneitem *make_item(vuk_scene *scene, vuk_source *source, int64_t id, uint64_t added_at)
{
	vuk_sceneitem *item = static_cast<vuk_sceneitem *>(bmalloc(sizeof(vuk_sceneitem)));
	// bmalloc returns raw memory, so the item is constructed in place. link_item relies on the
	// null links this leaves, and vuk_sceneitem_release has to pair it with an explicit destructor
	// call and bfree.
	new (item) vuk_sceneitem{};
	item->source = source;
	// An id of 0 asks for a new one: with the counter at 7 the item gets 8 and the counter stays
	// at 8. A given id leaves the counter alone.
	item->id = id ? id : ++scene->id_counter;
	item->parent = scene;
	// This is the scene's own reference, dropped after the item has been detached.
	item->ref = 1;
	item->align = VUK_ALIGN_TOP | VUK_ALIGN_LEFT;
	item->user_visible = true;
	item->is_group = is_type(source, "group");
	item->is_scene = is_type(source, "scene");
	item->private_settings = vuk_data_create();
	item->toggle_visibility = VUK_INVALID_HOTKEY_PAIR_ID;
	item->absolute_coordinates = scene->absolute_coordinates;
	// Counts the active child that add_scene_item registered just before making the item.
	item->active_refs = 1;
	vec2_set(&item->scale, 1.0f, 1.0f);
	const item_reference_size reference = get_item_reference_size(item);
	vec2_set(&item->scale_ref, reference.width, reference.height);
	matrix4_identity(&item->draw_transform);
	matrix4_identity(&item->box_transform);
	if (!item->absolute_coordinates) {
		// The pixel origin is converted so that a relative item also starts at canvas position 0,
		// 0.
		vec2 origin;
		vec2_zero(&origin);
		item->pos = pos_to_relative(origin, item);
	}
	// Audio starts at the sample the item was added at, not at the next block.
	if (vuk_source_get_output_flags(source) & (VUK_SOURCE_AUDIO | VUK_SOURCE_COMPOSITE))
		item->audio_actions.push_back({true, added_at});
	else
		item->visible = true;
	// An audio item returns with visible still false and its show queued. The queue was filled
	// without actions_mutex because no other thread can reach the item before link_item.
	return item;
}

void link_item(vuk_scene *scene, vuk_sceneitem *item, vuk_sceneitem *insert_above)
{
	// Video before audio, the same order as in the removal functions below; taking them the other
	// way round could deadlock.
	mutex_lock video_lock(&scene->video_mutex);
	mutex_lock audio_lock(&scene->audio_mutex);
	// The item goes right after insert_above, which must be in this scene: A, B with insert_above
	// A becomes A, item, B. Without it the item goes to the end of the list.
	if (insert_above) {
		item->prev = insert_above;
		item->next = insert_above->next;
		if (item->next)
			item->next->prev = item;
		insert_above->next = item;
		return;
	}
	if (!scene->first_item) {
		scene->first_item = item;
		return;
	}
	vuk_sceneitem *last = scene->first_item;
	while (last->next)
		last = last->next;
	last->next = item;
	item->prev = last;
}

// A group shown or hidden takes its visible inner items through their own transitions.
template <typename Visit> void visit_visible_group_items(vuk_scene *group, Visit visit)
{
	if (!group)
		return;
	scene_locks locks(group);
	for (vuk_sceneitem *inner = group->first_item; inner; inner = inner->next) {
		if (!inner->user_visible)
			continue;
		// The extra reference keeps the item alive through the visit, even if a signal handler
		// drops another one.
		vuk_sceneitem_addref(inner);
		visit(inner);
		vuk_sceneitem_release(inner);
	}
}

} // namespace

// Each refusal gives back what the steps before it took. No item_add is sent from here;
// vuk_scene_add does that once the item is linked and the locks are free.
vuk_sceneitem *add_scene_item(vuk_scene *scene, vuk_source *source, vuk_sceneitem *insert_above, int64_t id)
{
	// Read first, so that the setup below does not delay the moment the item's audio starts.
	const uint64_t added_at = os_gettime_ns();
	if (!scene)
		return nullptr;
	// On success this reference becomes the item's own and is dropped in vuk_sceneitem_release.
	vuk_source *held = source ? vuk_source_get_ref(source) : nullptr;
	if (!held) {
		blog(LOG_ERROR, "Tried to add a NULL source to a scene");
		return nullptr;
	}
	if (vuk_source_removed(held)) {
		blog(LOG_WARNING, "Tried to add a removed source to a scene");
		vuk_source_release(held);
		return nullptr;
	}
	pthread_mutex_t actions_mutex;
	if (pthread_mutex_init(&actions_mutex, nullptr) != 0) {
		blog(LOG_WARNING, "Failed to create scene item mutex");
		vuk_source_release(held);
		return nullptr;
	}
	if (!vuk_source_add_active_child(scene->source, held)) {
		blog(LOG_WARNING, "Failed to add source to scene due to infinite source recursion");
		pthread_mutex_destroy(&actions_mutex);
		vuk_source_release(held);
		return nullptr;
	}

	vuk_sceneitem *item = make_item(scene, held, id, added_at);
	item->actions_mutex = actions_mutex;
	link_item(scene, item, insert_above);
	if (!vuk_source_is_private(scene->source))
		init_item_hotkeys(scene, item, vuk_source_get_name(held));
	// The handler's data is the bare item pointer, so it must be disconnected before the item is
	// freed.
	signal_handler_connect(vuk_source_get_signal_handler(held), "rename", on_item_source_rename, item);
	return item;
}

vuk_sceneitem *vuk_scene_add(vuk_scene *scene, vuk_source *source)
{
	vuk_sceneitem *item = add_scene_item(scene, source, nullptr, 0);
	if (item)
		signal_item(scene, "item_add", item);
	return item;
}

void vuk_sceneitem_addref(vuk_sceneitem *item)
{
	if (item)
		item->ref.fetch_add(1);
}

void vuk_sceneitem_release(vuk_sceneitem *item)
{
	// fetch_sub returns the old count, so only the caller that takes it from 1 to 0 goes on to
	// free the item.
	if (!item || item->ref.fetch_sub(1) != 1)
		return;
	if (item->item_render) {
		// This wait for the graphics context is why the removal functions release items only after
		// unlocking the scene.
		vuk_enter_graphics();
		gs_texrender_destroy(item->item_render);
		vuk_leave_graphics();
	}
	vuk_data_release(item->private_settings);
	if (vuk)
		vuk_hotkey_pair_unregister(item->toggle_visibility);
	pthread_mutex_destroy(&item->actions_mutex);
	// Must come before the item's source is released, since the handler belongs to that source and
	// may go with it.
	signal_handler_disconnect(vuk_source_get_signal_handler(item->source), "rename", on_item_source_rename, item);
	vuk_source_release(item->show_transition);
	vuk_source_release(item->hide_transition);
	vuk_source_release(item->source);
	item->~vuk_scene_item();
	bfree(item);
}

// The item must have a parent, and the caller holds the scene's locks. The item's own prev and
// next are left as they were; relink_scene_item overwrites them.
void unlink_scene_item(vuk_sceneitem *item)
{
	vuk_scene *scene = item->parent;
	if (item->prev)
		item->prev->next = item->next;
	else
		scene->first_item = item->next;
	if (item->next)
		item->next->prev = item->prev;
	item->parent = nullptr;
}

// Puts an unlinked item right after below, or first when below is null. References do not change
// and no signal is sent.
void relink_scene_item(vuk_scene *scene, vuk_sceneitem *item, vuk_sceneitem *below)
{
	item->parent = scene;
	item->prev = below;
	item->next = below ? below->next : scene->first_item;
	if (item->next)
		item->next->prev = item;
	if (below)
		below->next = item;
	else
		scene->first_item = item;
}

// Takes the item out of its scene but keeps the scene's reference, which the caller drops after
// releasing the locks it holds around this call.
void detach_scene_item(vuk_sceneitem *item)
{
	vuk_scene *scene = item->parent;
	if (!scene || item->removed)
		return;
	// Set before any signal goes out, so a handler that tries to remove the same item again
	// returns early.
	item->removed = true;
	// Has to precede the unlinking, which clears the parent: vuk_sceneitem_select ignores an item
	// without one.
	vuk_sceneitem_select(item, false);
	set_item_visibility(item, false);
	unlink_scene_item(item);
	// The saved scene is passed because the item no longer names it.
	signal_item(scene, "item_remove", item);
	// A run's clean-up names this scene, which may go before a transition held elsewhere stops.
	stop_item_transitions(item);
	vuk_source_release(item->show_transition);
	vuk_source_release(item->hide_transition);
	// Cleared so that vuk_sceneitem_release does not release the same transitions a second time.
	item->show_transition = nullptr;
	item->hide_transition = nullptr;
}

void vuk_sceneitem_remove(vuk_sceneitem *item)
{
	if (!item || item->removed || !item->parent)
		return;
	vuk_scene *scene = item->parent;
	{
		mutex_lock video_lock(&scene->video_mutex);
		mutex_lock audio_lock(&scene->audio_mutex);
		detach_scene_item(item);
	}
	// Other holders may keep the item after this; for them it reads as removed and has no scene.
	vuk_sceneitem_release(item);
}

// A null placing removes every item. Otherwise the walk covers the whole list, as one source can
// be placed several times.
void remove_scene_items(vuk_scene *scene, const vuk_source *placing)
{
	std::vector<vuk_sceneitem *> detached;
	{
		mutex_lock video_lock(&scene->video_mutex);
		mutex_lock audio_lock(&scene->audio_mutex);
		vuk_sceneitem *item = scene->first_item;
		while (item) {
			// Read before the detach, after which the item is no longer part of the list.
			vuk_sceneitem *next = item->next;
			if (!placing || item->source == placing) {
				detach_scene_item(item);
				detached.push_back(item);
			}
			item = next;
		}
	}
	// The scene's references go once its locks are released.
	for (vuk_sceneitem *item : detached)
		vuk_sceneitem_release(item);
}

void remove_all_scene_items(vuk_scene *scene)
{
	remove_scene_items(scene, nullptr);
}

vuk_scene *vuk_sceneitem_get_scene(const vuk_sceneitem *item)
{
	return item ? item->parent : nullptr;
}

vuk_source *vuk_sceneitem_get_source(const vuk_sceneitem *item)
{
	return item ? item->source : nullptr;
}

bool vuk_sceneitem_removed(const vuk_sceneitem *item)
{
	return item && item->removed;
}

// Adds the "scene" entry itself, so the caller's pack must leave room for it.
void signal_parent_scene(vuk_scene *scene, const char *name, calldata *params)
{
	calldata_set_ptr(params, "scene", scene);
	signal_handler_signal(vuk_source_get_signal_handler(scene->source), name, params);
}

void signal_item(vuk_scene *scene, const char *name, vuk_sceneitem *item)
{
	vuk_signal_pack pack(2 * calldata_entry_size("scene", sizeof(void *)));
	calldata_set_ptr(&pack.data, "item", item);
	signal_parent_scene(scene, name, &pack.data);
}

void signal_scene(vuk_scene *scene, const char *name)
{
	vuk_signal_pack pack(calldata_entry_size("scene", sizeof(void *)));
	signal_parent_scene(scene, name, &pack.data);
}

bool vuk_sceneitem_visible(const vuk_sceneitem *item)
{
	return item && item->user_visible;
}

// Returns true only for a change that was carried out or queued. user_visible changes at once,
// while visible may follow later for sources with audio.
bool vuk_sceneitem_set_visible(vuk_sceneitem *item, bool visible)
{
	const uint64_t asked_at = os_gettime_ns();
	if (!item || !item->parent || item->user_visible == visible)
		return false;
	// Null leaves the group visits below with nothing to do.
	vuk_scene *inner = group_inner_scene(item);
	vuk_sceneitem_do_transition(item, visible);
	visit_visible_group_items(inner,
				  [visible](vuk_sceneitem *each) { vuk_sceneitem_do_transition(each, visible); });
	item->user_visible = visible;
	// Only a rise from 0 registers the source as an active child. Hiding does not lower the count
	// here, so a show that finds it still at 1 takes it to 2 and registers nothing more.
	if (visible && item->active_refs.fetch_add(1) == 0 &&
	    !vuk_source_add_active_child(item->parent->source, item->source)) {
		// A refused show leaves the item as it was: hidden, with no show transition running.
		item->active_refs.fetch_sub(1);
		item->user_visible = false;
		stop_item_transitions(item);
		visit_visible_group_items(inner, stop_item_transitions);
		return false;
	}

	vuk_signal_pack pack(2 * calldata_entry_size("scene", sizeof(void *)) + calldata_entry_size("visible", 1));
	calldata_set_ptr(&pack.data, "item", item);
	calldata_set_bool(&pack.data, "visible", visible);
	signal_parent_scene(item->parent, "item_visible", &pack.data);

	if (vuk_source_get_output_flags(item->source) & (VUK_SOURCE_AUDIO | VUK_SOURCE_COMPOSITE)) {
		mutex_lock lock(&item->actions_mutex);
		// Dated with the time of the call, not the time after the transitions and signal handlers
		// have run.
		item->audio_actions.push_back({visible, asked_at});
	} else {
		set_item_visibility(item, visible);
	}
	return true;
}

bool vuk_sceneitem_selected(const vuk_sceneitem *item)
{
	return item && item->selected;
}

void vuk_sceneitem_select(vuk_sceneitem *item, bool select)
{
	if (!item || !item->parent || item->selected == select)
		return;
	// Stored before the signal, so handlers already read the new state.
	item->selected = select;
	signal_item(item->parent, select ? "item_select" : "item_deselect", item);
}
