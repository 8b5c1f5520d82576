// The scene saved form: the scene's keys, the item keys in their order for both coordinate forms,
// names compared without case, group member entries, source lookup by UUID then name, and what a
// load emits.
#include "libvuk/vuk-scene-test-support.hpp"

#include <string>

namespace {

using scene_test_support::item_ids;
using scene_test_support::scene_signals;

// Saves scenes into data objects to check their keys, then loads that data, or JSON written by
// hand, into scenes to check what comes back. Reading an entry from an array hands the caller a
// reference, which the fixture's keep takes over until the test ends. scene_save and scene_load
// work on a scene's whole settings, while vuk_sceneitems_add takes the items array alone and
// appends to what is there. Entries refer to their sources by UUID and name, so a source has to
// exist before an entry using it is loaded.
vuk_data *saved_entry(vuk_data_array *array, size_t index)
{
	return vuk_data_array_item(array, index);
}

class scene_saved_test : public scene_test {
      protected:
	// The collected references go before the base class tears down, so none of the data outlives
	// the fixture's set-up.
	void TearDown() override
	{
		for (vuk_data *data : held_data)
			vuk_data_release(data);
		for (vuk_data_array *array : held_arrays)
			vuk_data_array_release(array);
		scene_test::TearDown();
	}

	// Takes over the caller's reference and returns the pointer, so it can wrap a call in place.
	// As the release waits for teardown, an ASSERT that leaves the test early leaks nothing.
	vuk_data *keep(vuk_data *data)
	{
		held_data.push_back(data);
		return data;
	}

	vuk_data_array *keep(vuk_data_array *array)
	{
		held_arrays.push_back(array);
		return array;
	}

	vuk_data *save_settings(vuk_scene *holder)
	{
		vuk_data *settings = keep(vuk_data_create());
		scene_save(holder, settings);
		return settings;
	}

	// The array comes with a reference of its own besides the settings it was read from, so both
	// are handed to keep.
	vuk_data_array *save_items(vuk_scene *holder)
	{
		return keep(vuk_data_get_array(save_settings(holder), "items"));
	}

	std::vector<vuk_data *> held_data;
	std::vector<vuk_data_array *> held_arrays;
};

TEST_F(scene_saved_test, TheSceneWritesItsSizeOnlyWhenItHasOne)
{
	vuk_scene *holder = scene("Holder");
	holder->custom_size = true;
	holder->cx = 800;
	holder->cy = 600;
	vuk_data *settings = save_settings(holder);
	EXPECT_EQ(scene_test_support::key_order(settings),
		  (std::vector<std::string>{"id_counter", "custom_size", "cx", "cy", "items"}));
	EXPECT_EQ(vuk_data_get_int(settings, "cx"), 800);

	holder->custom_size = false;
	// The second save goes into settings that still hold cx and cy. The save must erase them, not
	// merely skip writing them, or the old size would survive.
	scene_save(holder, settings);
	EXPECT_EQ(scene_test_support::key_order(settings),
		  (std::vector<std::string>{"id_counter", "custom_size", "items"}));
	EXPECT_FALSE(vuk_data_get_bool(settings, "custom_size"));
}

TEST_F(scene_saved_test, ItemKeysComeInTheirOrderForBothForms)
{
	const std::vector<std::string> head = {"name", "source_uuid", "visible", "locked", "rot", "scale_ref"};
	const std::vector<std::string> middle = {"align",     "bounds_type",      "bounds_align", "bounds_crop",
						 "crop_left", "crop_top",         "crop_right",   "crop_bottom",
						 "id",        "group_item_backup"};
	const std::vector<std::string> tail = {"scale_filter",    "blend_method",    "blend_type",
					       "show_transition", "hide_transition", "private_settings"};
	for (const bool absolute : {true, false}) {
		// The form is set before the scene and its item are made, so both are made under it.
		use_absolute_coordinates(absolute);
		vuk_scene *holder = scene(absolute ? "Absolute" : "Relative");
		vuk_source *camera = input(absolute ? "Absolute camera" : "Relative camera");
		vuk_scene_add(holder, camera);
		vuk_data *entry = keep(saved_entry(save_items(holder), 0));

		std::vector<std::string> expected = head;
		expected.insert(expected.end(), middle.begin(), middle.end());
		const std::vector<std::string> placement =
			absolute ? std::vector<std::string>{"pos", "scale", "bounds"}
				 : std::vector<std::string>{"pos",       "pos_rel", "scale",
							    "scale_rel", "bounds",  "bounds_rel"};
		expected.insert(expected.end(), placement.begin(), placement.end());
		expected.insert(expected.end(), tail.begin(), tail.end());
		EXPECT_EQ(scene_test_support::key_order(entry), expected) << (absolute ? "absolute" : "relative");
		// The lists add up to 6 + 10 + 3 + 6 = 25 keys in the absolute form and 6 + 10 + 6 + 6 =
		// 28 in the relative one, where pos, scale and bounds each gain a _rel partner.
		EXPECT_EQ(expected.size(), absolute ? 25u : 28u);
		EXPECT_STREQ(vuk_data_get_string(entry, "name"), vuk_source_get_name(camera));
		EXPECT_STREQ(vuk_data_get_string(entry, "source_uuid"), vuk_source_get_uuid(camera));
		// An untouched item still has these settings written out, as lower-case names and not as
		// enum numbers.
		EXPECT_STREQ(vuk_data_get_string(entry, "scale_filter"), "disable");
		EXPECT_STREQ(vuk_data_get_string(entry, "blend_method"), "default");
		EXPECT_STREQ(vuk_data_get_string(entry, "blend_type"), "normal");
	}
}

TEST_F(scene_saved_test, TheRelativeFormWritesPixelsBesideItsUnits)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *item = vuk_scene_add(holder, input("Camera"));
	// Half of 1920 x 1080, the point where relative units are zero on both axes.
	const vec2 pos = scene_test_support::point(960.0f, 540.0f);
	vuk_sceneitem_set_pos(item, &pos);
	vuk_data *entry = keep(saved_entry(save_items(holder), 0));
	vec2 pixels;
	vec2 units;
	vuk_data_get_vec2(entry, "pos", &pixels);
	vuk_data_get_vec2(entry, "pos_rel", &units);
	EXPECT_FLOAT_EQ(pixels.x, 960.0f);
	EXPECT_FLOAT_EQ(units.x, 0.0f) << "the canvas centre";
	EXPECT_FLOAT_EQ(units.y, 0.0f);
}

TEST_F(scene_saved_test, ItemsComeBackTheSameInEitherForm)
{
	for (const bool absolute : {true, false}) {
		use_absolute_coordinates(absolute);
		vuk_scene *holder = scene("Holder");
		vuk_sceneitem *item = vuk_scene_add(holder, input(absolute ? "Absolute" : "Relative"));
		vuk_item_transform_info info = {};
		// The x of 120.5 lies on a half pixel, the step to which relative positions are rounded,
		// so the way through units and back does not change it.
		info.pos = scene_test_support::point(120.5f, 80.0f);
		info.rot = 15.0f;
		info.scale = scene_test_support::point(0.5f, 0.25f);
		info.alignment = VUK_ALIGN_BOTTOM;
		info.bounds_type = VUK_BOUNDS_SCALE_OUTER;
		info.bounds_alignment = VUK_ALIGN_RIGHT;
		info.bounds = scene_test_support::point(300.0f, 200.0f);
		info.crop_to_bounds = true;
		vuk_sceneitem_set_info2(item, &info);
		// The order is left, top, right, bottom, so the 4 checked after the load is the bottom
		// crop.
		const vuk_item_crop crop = {1, 2, 3, 4};
		vuk_sceneitem_set_crop(item, &crop);
		// Filter, method and mode are moved away from the disable, default and normal of a new
		// item, so a key the load passed over would show.
		vuk_sceneitem_set_scale_filter(item, VUK_SCALE_AREA);
		vuk_sceneitem_set_blending_method(item, VUK_BLEND_METHOD_SRGB_OFF);
		vuk_sceneitem_set_blending_mode(item, VUK_BLEND_DARKEN);
		vuk_sceneitem_set_locked(item, true);
		vuk_sceneitem_set_visible(item, false);
		vuk_data_set_string(item->private_settings, "color", "red");
		vuk_data *settings = save_settings(holder);

		vuk_scene *copy = scene("Copy");
		// The copy is loaded while the first scene and its camera are still alive, so the entry
		// finds the same source and both scenes show it.
		scene_load(copy, settings);
		ASSERT_NE(copy->first_item, nullptr);
		vuk_sceneitem *loaded = copy->first_item;
		vuk_item_transform_info read = {};
		vuk_sceneitem_get_info2(loaded, &read);
		EXPECT_FLOAT_EQ(read.pos.x, 120.5f) << absolute;
		EXPECT_FLOAT_EQ(read.pos.y, 80.0f);
		EXPECT_FLOAT_EQ(read.rot, 15.0f);
		EXPECT_FLOAT_EQ(read.scale.x, 0.5f);
		EXPECT_EQ(read.alignment, uint32_t(VUK_ALIGN_BOTTOM));
		EXPECT_EQ(read.bounds_type, uint32_t(VUK_BOUNDS_SCALE_OUTER));
		EXPECT_EQ(read.bounds_alignment, uint32_t(VUK_ALIGN_RIGHT));
		EXPECT_FLOAT_EQ(read.bounds.x, 300.0f);
		EXPECT_TRUE(read.crop_to_bounds);
		EXPECT_EQ(loaded->crop.bottom, 4);
		EXPECT_EQ(loaded->scale_filter, VUK_SCALE_AREA);
		EXPECT_EQ(loaded->blend_method, VUK_BLEND_METHOD_SRGB_OFF);
		EXPECT_EQ(loaded->blend_type, VUK_BLEND_DARKEN);
		EXPECT_TRUE(loaded->locked);
		EXPECT_FALSE(loaded->user_visible);
		EXPECT_EQ(loaded->id, item->id);
		EXPECT_STREQ(vuk_data_get_string(loaded->private_settings, "color"), "red");
	}
}

TEST_F(scene_saved_test, ARelativeItemKeepsItsPlaceOnALargerScene)
{
	vuk_scene *small = scene("Small");
	small->custom_size = true;
	small->cx = 800;
	small->cy = 600;
	vuk_sceneitem *item = vuk_scene_add(small, input("Camera"));
	// Units count from the scene's centre in halves of its height: (200 - 400) / 300 = -0.667 and
	// (150 - 300) / 300 = -0.5. On 1600 x 1200 they give 800 - 0.667 * 600 = 400 and 600 - 0.5 *
	// 600 = 300.
	const vec2 pos = scene_test_support::point(200.0f, 150.0f);
	vuk_sceneitem_set_pos(item, &pos);
	vuk_data_array *items = save_items(small);

	vuk_scene *large = scene("Large");
	large->custom_size = true;
	large->cx = 1600;
	large->cy = 1200;
	// Only the items are carried over. The large scene keeps its own size, which is what turns the
	// same units into other pixels.
	vuk_sceneitems_add(large, items);
	vec2 read;
	vuk_sceneitem_get_pos(large->first_item, &read);
	EXPECT_FLOAT_EQ(read.x, 400.0f);
	EXPECT_FLOAT_EQ(read.y, 300.0f);
}

TEST_F(scene_saved_test, AnEntryWithoutUnitsReadsItsPixelsAndKeepsItsScale)
{
	// The entries below have a name and no UUID, so a source of that name must exist for them to
	// load.
	input("Camera");
	// With no pos_rel the position is worked out from pos, here the canvas centre, so the field
	// ends up at 0. The entry has no align either, which then falls back to top left.
	vuk_data *entry = keep(vuk_data_create_from_json(
		R"({"name": "Camera", "pos": {"x": 960.0, "y": 540.0}, "scale": {"x": 2.0, "y": 3.0},
		    "crop_left": -7, "scale_filter": "LANCZOS", "blend_type": "Screen", "blend_method": "SRGB_OFF"})"));
	vuk_data_array *items = keep(vuk_data_array_create());
	vuk_data_array_push_back(items, entry);
	vuk_scene *holder = scene("Holder");
	vuk_sceneitems_add(holder, items);
	vuk_sceneitem *item = holder->first_item;
	ASSERT_NE(item, nullptr);
	EXPECT_FLOAT_EQ(item->pos.x, 0.0f) << "pixels through the position rule";
	EXPECT_FLOAT_EQ(item->scale.x, 2.0f) << "the scale as stored";
	EXPECT_EQ(item->crop.left, -7) << "a saved crop is taken as it is";
	EXPECT_EQ(item->align, uint32_t(VUK_ALIGN_TOP | VUK_ALIGN_LEFT));
	EXPECT_EQ(item->scale_filter, VUK_SCALE_LANCZOS);
	EXPECT_EQ(item->blend_type, VUK_BLEND_SCREEN);
	EXPECT_EQ(item->blend_method, VUK_BLEND_METHOD_SRGB_OFF);

	vuk_data *unknown = keep(vuk_data_create_from_json(R"({"name": "Camera", "scale_filter": "sharpest"})"));
	// The array now holds the first entry and the unknown one, and adding it again appends both.
	// The scene then has three items, and the one with the unknown filter name is the third.
	vuk_data_array_push_back(items, unknown);
	vuk_sceneitems_add(holder, items);
	EXPECT_EQ(holder->first_item->next->next->scale_filter, VUK_SCALE_DISABLE);
}

TEST_F(scene_saved_test, AGroupSavesItsMembersFirstAndLoadsOnlyItself)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *members[] = {vuk_scene_add(holder, input("A")), vuk_scene_add(holder, input("B"))};
	vuk_sceneitem *group = vuk_scene_insert_group(holder, "Group", members, 2);
	ASSERT_NE(group, nullptr);
	vuk_data_array *items = save_items(holder);
	ASSERT_EQ(vuk_data_array_count(items), 3u);
	const char *expected[] = {"A", "B", "Group"};
	for (size_t i = 0; i < 3; i++) {
		vuk_data *entry = keep(saved_entry(items, i));
		EXPECT_STREQ(vuk_data_get_string(entry, "name"), expected[i]);
		// The members are marked as backups and the group itself is not, which lets a load tell
		// them apart.
		EXPECT_EQ(vuk_data_get_bool(entry, "group_item_backup"), i < 2);
	}

	vuk_scene *copy = scene("Copy");
	vuk_sceneitems_add(copy, items);
	// The two marked entries are passed over, as the members live in the group's own scene.
	// Loading them as well would show them a second time beside the group.
	EXPECT_EQ(item_ids(copy), (std::vector<int64_t>{group->id}));
	EXPECT_TRUE(copy->first_item->is_group);
}

TEST_F(scene_saved_test, SourcesAreFoundByAFullUuidThenByName)
{
	vuk_source *by_name = input("By name");
	vuk_source *by_uuid = input("By uuid");
	// Has the full length and form of a UUID but belongs to no source, so the lookup by UUID runs
	// and fails before the name is tried.
	const std::string unknown_uuid = "00000000-0000-4000-8000-000000000000";
	// Five entries in turn: a UUID that contradicts the name and wins, an unknown UUID, one too
	// short to be used, a name nobody has, and a name alone. The second and third fall back to the
	// name, and the fourth yields no item, so four sources are found.
	const std::string json = std::string(R"({"items": [)") + R"({"name": "By name", "source_uuid": ")" +
				 vuk_source_get_uuid(by_uuid) + R"("},)" + R"({"name": "By name", "source_uuid": ")" +
				 unknown_uuid + R"("},)" + R"({"name": "By name", "source_uuid": "short"},)" +
				 R"({"name": "Nobody"},)" + R"({"name": "By uuid"}]})";
	vuk_data *settings = keep(vuk_data_create_from_json(json.c_str()));
	vuk_scene *holder = scene("Holder");
	scene_load(holder, settings);
	std::vector<vuk_source *> found;
	for (vuk_sceneitem *item = holder->first_item; item; item = item->next)
		found.push_back(item->source);
	EXPECT_EQ(found, (std::vector<vuk_source *>{by_uuid, by_name, by_name, by_uuid}));
	EXPECT_TRUE(logged(LOG_WARNING, "[scene_load_item] Source Nobody not found!"));
}

TEST_F(scene_saved_test, LoadingReplacesEveryItemAndAHiddenOneStaysQuiet)
{
	vuk_scene *holder = scene("Holder");
	vuk_scene_add(holder, input("Old"));
	vuk_scene_add(holder, input("Older"));
	input("Camera");
	vuk_data *settings = keep(vuk_data_create_from_json(
		R"({"id_counter": 40, "items": [{"name": "Camera", "id": 7, "visible": false}, {"name": "Camera"}]})"));
	// Listening starts after the first two items are added, so the record opens with their
	// removal.
	scene_test_support::listen_to_scene(holder);
	scene_load(holder, settings);
	// Both old items go before the first new one arrives. The first entry keeps its saved id 7,
	// and the second, having none, takes the next after the saved counter: 40 + 1 = 41.
	EXPECT_EQ(scene_signals(), (std::vector<std::string>{"item_remove 1", "item_remove 2", "item_add 7",
							     "item_transform 7", "item_add 41", "item_transform 41"}));
	EXPECT_EQ(item_ids(holder), (std::vector<int64_t>{7, 41}));
	EXPECT_FALSE(holder->first_item->user_visible);
	// Being hidden is how the loaded item starts out and not a change to it, so nothing is queued
	// for the audio side.
	EXPECT_TRUE(holder->first_item->audio_actions.empty());
}

} // namespace
