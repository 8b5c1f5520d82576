// The stacking order of a scene's items: single moves, moves to an index, a new order for the
// scene, and a new order for the scene with its groups that may move items in and out of groups.
//
// Every change holds the scene's video and audio locks, and a group's inner locks inside them;
// "reorder" goes once they are released. The hotkeys lock is taken inside the scene locks.
#include "vuk-scene-internal.hpp"
#include "vuk-source.h"

#include <algorithm>
#include <unordered_map>

namespace {

using order_entries = std::vector<vuk_item_order_entry>;

// Runs `change` under both locks of a scene whose source is still alive; "reorder" follows when
// it reports a change.
template <typename Change> bool change_order(vuk_scene *scene, Change change)
{
	if (!vuk_scene_get_ref(scene))
		return false;
	bool changed = false;
	{
		scene_locks locks(scene);
		changed = change();
	}
	if (changed)
		signal_scene(scene, "reorder");
	vuk_scene_release(scene);
	return changed;
}

vuk_sceneitem *top_of(vuk_sceneitem *item)
{
	while (item->next)
		item = item->next;
	return item;
}

// Where the moved item goes: the item it lands directly above, null for the bottom.
vuk_sceneitem *landing_below(vuk_sceneitem *prev, vuk_sceneitem *next, vuk_order_move movement)
{
	switch (movement) {
	case VUK_ORDER_MOVE_UP:
		return next ? next : prev;
	case VUK_ORDER_MOVE_DOWN:
		return prev ? prev->prev : nullptr;
	case VUK_ORDER_MOVE_TOP:
		return next ? top_of(next) : prev;
	case VUK_ORDER_MOVE_BOTTOM:
		return nullptr;
	}
	return prev;
}

order_entries current_order_entries(vuk_scene *scene)
{
	order_entries entries;
	for (vuk_sceneitem *item = scene->first_item; item; item = item->next) {
		entries.push_back({nullptr, item});
		if (vuk_scene *inner = group_inner_scene(item)) {
			scene_locks locks(inner);
			for (vuk_sceneitem *member = inner->first_item; member; member = member->next)
				entries.push_back({item, member});
		}
	}
	return entries;
}

bool same_order(const order_entries &current, const vuk_item_order_entry *entries, size_t count)
{
	if (current.size() != count)
		return false;
	for (size_t i = 0; i < count; i++)
		if (current[i].group != entries[i].group || current[i].item != entries[i].item)
			return false;
	return true;
}

// A new tree lists each item of the scene and its groups exactly once, each inner item right after
// its group or another item of it, and nests no group; anything else would lose items or link one
// twice.
bool valid_tree(const order_entries &current, const vuk_item_order_entry *entries, size_t count)
{
	if (current.size() != count)
		return false;
	std::unordered_map<const vuk_sceneitem *, int> seen;
	for (const vuk_item_order_entry &entry : current)
		seen[entry.item] = 0;
	vuk_sceneitem *open_group = nullptr;
	for (size_t i = 0; i < count; i++) {
		const vuk_item_order_entry &entry = entries[i];
		auto found = seen.find(entry.item);
		if (!entry.item || found == seen.end() || found->second++)
			return false;
		if (!entry.group) {
			open_group = entry.item->is_group ? entry.item : nullptr;
			continue;
		}
		if (entry.group != open_group || entry.item->is_group)
			return false;
	}
	return true;
}

// The group of the scene whose inner scene holds the item; null for an item of the scene itself.
vuk_sceneitem *holding_group(vuk_scene *scene, const vuk_sceneitem *item)
{
	for (vuk_sceneitem *candidate = scene->first_item; candidate; candidate = candidate->next) {
		vuk_scene *inner = group_inner_scene(candidate);
		if (inner && inner == item->parent)
			return candidate;
	}
	return nullptr;
}

void link_after(vuk_scene *scene, vuk_sceneitem *item, vuk_sceneitem *previous)
{
	if (previous)
		previous->next = item;
	else
		scene->first_item = item;
	item->prev = previous;
	item->next = nullptr;
	item->parent = scene;
}

// Rebuilds a group's inner list from the entries after `at` that name it; returns the next entry.
size_t rebuild_group(vuk_sceneitem *group, const vuk_item_order_entry *entries, size_t count, size_t at)
{
	vuk_scene *inner = group_inner_scene(group);
	vuk_scene *held = vuk_scene_get_ref(inner);
	size_t next = at + 1;
	{
		scene_locks locks(inner);
		inner->first_item = nullptr;
		vuk_sceneitem *previous = nullptr;
		for (; next < count && entries[next].group == group; next++) {
			vuk_sceneitem *item = entries[next].item;
			rebind_item_hotkeys(inner, item);
			link_after(inner, item, previous);
			transform_into_group(item, group);
			previous = item;
		}
		fit_group_to_items(group, false);
	}
	vuk_scene_release(held);
	return next;
}

} // namespace

void rebind_item_hotkeys(vuk_scene *scene, vuk_sceneitem *item)
{
	vuk_data_array *show = nullptr;
	vuk_data_array *hide = nullptr;
	vuk_hotkey_pair_save(item->toggle_visibility, &show, &hide);
	vuk_hotkey_pair_unregister(item->toggle_visibility);
	item->toggle_visibility = VUK_INVALID_HOTKEY_PAIR_ID;
	if (scene->source && !vuk_source_is_private(scene->source))
		init_item_hotkeys(scene, item, vuk_source_get_name(item->source));
	vuk_hotkey_pair_load(item->toggle_visibility, show, hide);
	vuk_data_array_release(show);
	vuk_data_array_release(hide);
}

void vuk_sceneitem_set_order(vuk_sceneitem *item, vuk_order_move movement)
{
	if (!item || !item->parent)
		return;
	vuk_scene *scene = item->parent;
	change_order(scene, [&] {
		vuk_sceneitem *prev = item->prev;
		vuk_sceneitem *next = item->next;
		unlink_scene_item(item);
		relink_scene_item(scene, item, landing_below(prev, next, movement));
		// A move that changes nothing is still announced.
		return true;
	});
}

int vuk_sceneitem_get_order_position(vuk_sceneitem *item)
{
	if (!item || !item->parent)
		return 0;
	scene_locks locks(item->parent);
	int position = 0;
	for (vuk_sceneitem *at = item->parent->first_item; at && at != item; at = at->next)
		position++;
	return position;
}

void vuk_sceneitem_set_order_position(vuk_sceneitem *item, int position)
{
	if (!item || !item->parent)
		return;
	vuk_scene *scene = item->parent;
	change_order(scene, [&] {
		unlink_scene_item(item);
		vuk_sceneitem *below = scene->first_item;
		if (below && position != 0)
			for (; position > 1 && below->next; position--)
				below = below->next;
		else
			below = nullptr;
		relink_scene_item(scene, item, below);
		return true;
	});
}

bool vuk_scene_reorder_items(vuk_scene *scene, vuk_sceneitem *const *items, size_t count)
{
	if (!scene || !count || !items)
		return false;
	return change_order(scene, [&] {
		size_t index = 0;
		bool differs = false;
		for (vuk_sceneitem *item = scene->first_item; item; item = item->next, index++) {
			const auto found = std::find(items, items + count, item);
			if (found == items + count)
				return false;
			differs |= size_t(found - items) != index;
		}
		if (index != count || !differs)
			return false;
		for (size_t i = 0; i < count; i++)
			link_after(scene, items[i], i ? items[i - 1] : nullptr);
		return true;
	});
}

bool vuk_scene_reorder_items2(vuk_scene *scene, const vuk_item_order_entry *entries, size_t count)
{
	if (!scene || !count || !entries)
		return false;
	return change_order(scene, [&] {
		const order_entries current = current_order_entries(scene);
		if (same_order(current, entries, count) || !valid_tree(current, entries, count))
			return false;
		for (size_t i = 0; i < count; i++)
			if (!entries[i].item->is_group)
				if (vuk_sceneitem *group = holding_group(scene, entries[i].item))
					move_out_of_group(group, entries[i].item);

		vuk_sceneitem *previous = nullptr;
		for (size_t i = 0; i < count;) {
			vuk_sceneitem *item = entries[i].item;
			const size_t next = item->is_group ? rebuild_group(item, entries, count, i) : i + 1;
			if (item->parent && item->parent->is_group)
				rebind_item_hotkeys(scene, item);
			link_after(scene, item, previous);
			previous = item;
			i = next;
		}
		return true;
	});
}
