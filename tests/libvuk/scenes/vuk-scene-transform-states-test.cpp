// Transform undo records: which items and groups a snapshot covers, its layout, and restoring it,
// also into groups and past items deleted meanwhile.
#include "libvuk/vuk-scene-test-support.hpp"

namespace {

// Saves the transforms of a scene with two plain items and a group of one, changes them, and
// restores them from the snapshot's JSON text. The set-up order fixes the ids the tests expect: A
// is 1, X is 2, the group is 3 and B is 4. One pointer owns the current snapshot and teardown
// releases it, so a test that takes another must release the one before. The restore gets no
// pointers, only text, and finds its items by the ids saved there.
class transform_states_test : public scene_test {
      protected:
	void SetUp() override
	{
		scene_test::SetUp();
		holder = scene("Holder");
		a = moved(vuk_scene_add(holder, input("A")), 10, 20);
		inner_item = moved(vuk_scene_add(holder, input("X")), 300, 200);
		// X moves into the group and leaves the holder's own list, so its id is listed under the
		// group's entry.
		vuk_sceneitem *members[] = {inner_item};
		group = vuk_scene_insert_group(holder, "Group", members, 1);
		b = moved(vuk_scene_add(holder, input("B")), 50, 60);
	}

	void TearDown() override
	{
		vuk_data_release(states);
		scene_test::TearDown();
	}

	// Returns the item so that adding and placing it fit in one expression.
	static vuk_sceneitem *moved(vuk_sceneitem *item, float x, float y)
	{
		vec2 pos;
		vec2_set(&pos, x, y);
		vuk_sceneitem_set_pos(item, &pos);
		return item;
	}

	// The scene entries, and the ids each one lists.
	std::vector<std::pair<std::string, std::vector<int64_t>>> entries()
	{
		std::vector<std::pair<std::string, std::vector<int64_t>>> listed;
		vuk_data_array *scenes = vuk_data_get_array(states, "scenes_and_groups");
		for (size_t i = 0; i < vuk_data_array_count(scenes); i++) {
			vuk_data *entry = vuk_data_array_item(scenes, i);
			vuk_data_array *items = vuk_data_get_array(entry, "items");
			std::vector<int64_t> ids;
			for (size_t j = 0; j < vuk_data_array_count(items); j++) {
				vuk_data *item = vuk_data_array_item(items, j);
				ids.push_back(vuk_data_get_int(item, "id"));
				vuk_data_release(item);
			}
			// The name is copied into a string here, before the entry that owns its text is
			// released.
			listed.emplace_back(vuk_data_get_string(entry, "scene_name"), ids);
			vuk_data_array_release(items);
			vuk_data_release(entry);
		}
		vuk_data_array_release(scenes);
		return listed;
	}

	vuk_scene *holder = nullptr;
	vuk_sceneitem *a = nullptr, *inner_item = nullptr, *group = nullptr, *b = nullptr;
	vuk_data *states = nullptr;
};

using listed_entries = std::vector<std::pair<std::string, std::vector<int64_t>>>;

TEST_F(transform_states_test, GroupsComeFirstAndTheSceneLast)
{
	states = vuk_scene_save_transform_states(holder, false);
	// With nothing selected both entries are still written, each with an empty list.
	EXPECT_EQ(entries(), (listed_entries{{"Group", {}}, {"Holder", {}}}));
	vuk_data_release(states);

	// B stays unselected, so id 4 is missing from the first list and appears once the flag is
	// true, which takes items whether selected or not.
	vuk_sceneitem_select(a, true);
	vuk_sceneitem_select(inner_item, true);
	vuk_sceneitem_select(group, true);
	states = vuk_scene_save_transform_states(holder, false);
	EXPECT_EQ(entries(), (listed_entries{{"Group", {2}}, {"Holder", {1, 3}}}));
	vuk_data_release(states);

	states = vuk_scene_save_transform_states(holder, true);
	EXPECT_EQ(entries(), (listed_entries{{"Group", {2}}, {"Holder", {1, 3, 4}}}));
	vuk_data_array *scenes = vuk_data_get_array(states, "scenes_and_groups");
	vuk_data *group_entry = vuk_data_array_item(scenes, 0);
	vuk_data *scene_entry = vuk_data_array_item(scenes, 1);
	// The group's entry names the scene it sits in by UUID; the scene's own entry has no such key.
	EXPECT_EQ(scene_test_support::key_order(group_entry),
		  (std::vector<std::string>{"scene_name", "scene_uuid", "is_group", "group_parent", "items"}));
	EXPECT_EQ(scene_test_support::key_order(scene_entry),
		  (std::vector<std::string>{"scene_name", "scene_uuid", "is_group", "items"}));
	EXPECT_STREQ(vuk_data_get_string(group_entry, "group_parent"),
		     vuk_source_get_uuid(vuk_scene_get_source(holder)));
	vuk_data_array *items = vuk_data_get_array(scene_entry, "items");
	vuk_data *first = vuk_data_array_item(items, 0);
	EXPECT_EQ(scene_test_support::key_order(first),
		  (std::vector<std::string>{"id", "pos", "scale", "rot", "alignment", "bounds_type", "bounds",
					    "bounds_alignment", "crop_to_bounds", "top", "bottom", "left", "right"}));
	vuk_data *pos = vuk_data_get_obj(first, "pos");
	EXPECT_DOUBLE_EQ(vuk_data_get_double(pos, "x"), 10.0) << "in canvas pixels";
	vuk_data_release(pos);
	vuk_data_release(first);
	vuk_data_array_release(items);
	vuk_data_release(scene_entry);
	vuk_data_release(group_entry);
	vuk_data_array_release(scenes);
}

TEST_F(transform_states_test, ARestoreBringsBackSceneAndGroupItems)
{
	const vuk_item_crop crop = {1, 2, 3, 4};
	vuk_sceneitem_set_crop(b, &crop);
	states = vuk_scene_save_transform_states(holder, true);
	// The restore takes JSON text. It is copied into a string because the returned pointer belongs
	// to the data object.
	const std::string text = vuk_data_get_json(states);
	vec2 inner_before;
	// Read back after the grouping and not assumed to be 300, 200, since a member's position is
	// held relative to its group.
	vuk_sceneitem_get_pos(inner_item, &inner_before);

	moved(a, 500, 500);
	moved(b, 600, 600);
	moved(inner_item, 80, 90);
	// B loses its crop and A gains a rotation, so the restore has to bring back more than
	// positions.
	const vuk_item_crop none = {};
	vuk_sceneitem_set_crop(b, &none);
	vuk_sceneitem_set_rot(a, 45.0f);

	vuk_scene_load_transform_states(text.c_str());
	vec2 read;
	vuk_sceneitem_get_pos(a, &read);
	EXPECT_FLOAT_EQ(read.x, 10.0f);
	EXPECT_FLOAT_EQ(read.y, 20.0f);
	EXPECT_FLOAT_EQ(vuk_sceneitem_get_rot(a), 0.0f);
	vuk_sceneitem_get_pos(b, &read);
	EXPECT_FLOAT_EQ(read.x, 50.0f);
	EXPECT_EQ(b->crop.right, 3);
	vuk_sceneitem_get_pos(inner_item, &read);
	EXPECT_FLOAT_EQ(read.x, inner_before.x);
	EXPECT_TRUE(inner_item->update_transform.load()) << "a group's item is left to the pass";
}

TEST_F(transform_states_test, ARestorePastADeletedItemLogsItAndRestoresTheRest)
{
	states = vuk_scene_save_transform_states(holder, true);
	const std::string text = vuk_data_get_json(states);
	moved(b, 600, 600);
	// The snapshot still lists id 1. The restore finds no item for it and makes its calls with
	// null, which logs one line each for the begin, the crop and the end.
	vuk_sceneitem_remove(a);

	vuk_scene_load_transform_states(text.c_str());
	EXPECT_EQ(count_logged(LOG_DEBUG, "vuk_sceneitem_defer_update_begin: Null 'item' parameter"), 1u);
	EXPECT_EQ(count_logged(LOG_DEBUG, "vuk_sceneitem_set_crop: Null 'item' parameter"), 1u);
	EXPECT_EQ(count_logged(LOG_DEBUG, "vuk_sceneitem_defer_update_end: Null 'item' parameter"), 1u);
	vec2 read;
	vuk_sceneitem_get_pos(b, &read);
	// B is listed after A, so its return to 50 shows that the restore went on past the missing
	// item.
	EXPECT_FLOAT_EQ(read.x, 50.0f);
}

TEST_F(transform_states_test, TextThatDoesNotParseChangesNothing)
{
	// A position unlike the one from the set-up would reveal a call that reset the item.
	moved(a, 500, 500);
	vuk_scene_load_transform_states("{not json");
	vuk_scene_load_transform_states(nullptr);
	vec2 read;
	vuk_sceneitem_get_pos(a, &read);
	EXPECT_FLOAT_EQ(read.x, 500.0f);
}

} // namespace
