// The saved form of sources: keys in order with their defaults, type ids, the monitoring upgrade,
// filter order, canvases, the filtered list save, and the three-pass list load.
#include "libvuk/vuk-scene-test-support.hpp"

#include "libvuk/util/task-queue.h"
#include "libvuk/vuk-transition.h"
#include "support/transition-types.hpp"
#include "libvuk/video/vuk-canvas-internal.hpp"

#include <string>

namespace {

using vuk_test::video_source_type;

// Adds to the scene fixture the types that saving needs and a second list of things to release:
// data objects go into held, loaded sources into the inherited sources list. Tests can then nest
// calls and stop early without releasing by hand.
class source_save_test : public scene_test {
      protected:
	void SetUp() override
	{
		scene_test::SetUp();
		// The only type here that is monitored by default, which is what the upgrade of old saves
		// looks at.
		register_type("save_monitored", VUK_SOURCE_TYPE_INPUT,
			      VUK_SOURCE_AUDIO | VUK_SOURCE_MONITOR_BY_DEFAULT);
		register_type("save_filter", VUK_SOURCE_TYPE_FILTER, VUK_SOURCE_VIDEO);
		const vuk_source_info fade = vuk_test::noted_transition_type("save_fade");
		vuk_register_source(&fade);
	}

	void TearDown() override
	{
		for (vuk_data *data : held)
			vuk_data_release(data);
		scene_test::TearDown();
	}

	static void register_type(const char *id, vuk_source_type kind, uint32_t flags)
	{
		const vuk_source_info info = video_source_type(id, kind, flags);
		vuk_register_source(&info);
	}

	// Takes over the caller's reference and returns the same pointer, so a save or a parse can be
	// wrapped where it is used. What goes in here must not be released by the test as well.
	vuk_data *keep(vuk_data *data)
	{
		held.push_back(data);
		return data;
	}

	// Loads a source and leaves its reference with the fixture's list; a test that only looks at
	// the result has nothing to release.
	vuk_source *loaded(vuk_data *data)
	{
		sources.push_back(vuk_load_source(data));
		return sources.back();
	}

	std::vector<vuk_data *> held;
};

TEST_F(source_save_test, KeysComeInTheirOrderFromTheVersionToThePrivateSettings)
{
	vuk_source *camera = input("Camera");
	// Both deinterlacing values are moved away from 0, so the checks below can tell a saved value
	// from a default one.
	vuk_source_set_deinterlace_mode(camera, VUK_DEINTERLACE_MODE_YADIF);
	vuk_source_set_deinterlace_field_order(camera, VUK_DEINTERLACE_FIELD_ORDER_BOTTOM);
	vuk_data *saved = keep(vuk_save_source(camera));
	// The list is exact: "filters" and "canvas_uuid" are missing because a plain input without
	// filters has neither. Adding, dropping or moving a key in the saved form has to be matched
	// here and in the golden collection.
	EXPECT_EQ(scene_test_support::key_order(saved), (std::vector<std::string>{"prev_ver",
										  "name",
										  "uuid",
										  "id",
										  "versioned_id",
										  "settings",
										  "mixers",
										  "sync",
										  "flags",
										  "volume",
										  "balance",
										  "enabled",
										  "muted",
										  "push-to-mute",
										  "push-to-mute-delay",
										  "push-to-talk",
										  "push-to-talk-delay",
										  "hotkeys",
										  "deinterlace_mode",
										  "deinterlace_field_order",
										  "monitoring_type",
										  "private_settings"}));
	// The same number stands in golden_collection, which must save back unchanged, so the two have
	// to be changed together.
	EXPECT_EQ(vuk_data_get_int(saved, "prev_ver"), 536936448);
	EXPECT_EQ(vuk_data_get_int(saved, "mixers"), 0) << "a video-only source";
	EXPECT_EQ(vuk_data_get_int(saved, "deinterlace_mode"), VUK_DEINTERLACE_MODE_YADIF);
	EXPECT_EQ(vuk_data_get_int(saved, "deinterlace_field_order"), 1);
	EXPECT_STREQ(vuk_data_get_string(saved, "uuid"), vuk_source_get_uuid(camera));
	EXPECT_DOUBLE_EQ(vuk_data_get_double(saved, "balance"), 0.5);

	vuk_source *microphone = input("Microphone", "scene_audio");
	// 5 is binary 101, the first and third mixer. An audio source saves its mask as it is, where
	// the video-only one above saves 0.
	vuk_source_set_audio_mixers(microphone, 5);
	EXPECT_EQ(vuk_data_get_int(keep(vuk_save_source(microphone)), "mixers"), 5);
	EXPECT_EQ(vuk_save_source(nullptr), nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_save_source: Null 'source' parameter"));
}

TEST_F(source_save_test, AnEmptyObjectLoadsWithTheDefaults)
{
	vuk_source *source = loaded(keep(vuk_data_create()));
	ASSERT_NE(source, nullptr);
	EXPECT_STREQ(vuk_source_get_id(source), "");
	// The object brings no uuid, so one is made: 32 hexadecimal digits and 4 hyphens.
	EXPECT_EQ(strlen(vuk_source_get_uuid(source)), 36u);
	EXPECT_FLOAT_EQ(vuk_source_get_volume(source), 1.0f);
	EXPECT_FLOAT_EQ(vuk_source_get_balance_value(source), 0.5f);
	// 63 is binary 111111, so all six mixers are on when the save says nothing about them.
	EXPECT_EQ(vuk_source_get_audio_mixers(source), 63u);
	EXPECT_TRUE(vuk_source_enabled(source));
	EXPECT_FALSE(vuk_source_muted(source));
	// The object exists even though nothing was saved for it, and it is empty. The call gives a
	// reference of its own, released below.
	vuk_data *private_settings = vuk_source_get_private_settings(source);
	EXPECT_EQ(vuk_data_first(private_settings), nullptr);
	vuk_data_release(private_settings);
}

TEST_F(source_save_test, TheVersionedIdWinsWhenItIsGiven)
{
	vuk_source *versioned =
		loaded(keep(vuk_data_create_from_json(R"({"id": "nothing", "versioned_id": "scene_video"})")));
	EXPECT_STREQ(vuk_source_get_id(versioned), "scene_video");
	// With no usable versioned id, the plain id names the type.
	vuk_source *plain = loaded(keep(vuk_data_create_from_json(R"({"id": "scene_video", "versioned_id": ""})")));
	EXPECT_STREQ(vuk_source_get_id(plain), "scene_video");

	// A type nobody registered keeps both ids, so it is written back as it came.
	vuk_source *unknown =
		loaded(keep(vuk_data_create_from_json(R"({"id": "gone_type", "versioned_id": "gone_type_v2"})")));
	vuk_data *saved = keep(vuk_save_source(unknown));
	EXPECT_STREQ(vuk_data_get_string(saved, "id"), "gone_type");
	EXPECT_STREQ(vuk_data_get_string(saved, "versioned_id"), "gone_type_v2");
}

// The version a save claims to come from, and the monitoring type and mixers the source should
// have once loaded.
struct upgrade_case {
	long long version;
	long long monitoring;
	long long mixers;
};

TEST_F(source_save_test, OldSavesOfMonitoredTypesAreUpgraded)
{
	// Each save holds monitoring type 2 and mixers 3. 386007041 is the last version that is
	// upgraded, to monitoring type 1 and all six mixers (63). From 386007042 on, the next number
	// up, the saved values are kept as they are.
	const upgrade_case cases[] = {{386007041, 1, 63}, {386007042, 2, 3}, {536936448, 2, 3}};
	for (const upgrade_case &c : cases) {
		const std::string json = R"({"id": "save_monitored", "monitoring_type": 2, "mixers": 3, "prev_ver": )" +
					 std::to_string(c.version) + "}";
		vuk_source *source = loaded(keep(vuk_data_create_from_json(json.c_str())));
		EXPECT_EQ(vuk_source_get_monitoring_type(source), c.monitoring) << c.version;
		EXPECT_EQ(vuk_source_get_audio_mixers(source), uint32_t(c.mixers)) << c.version;
	}
	// Version 1 is far below the limit, yet the saved 2 survives, because the upgrade applies only
	// to types monitored by default.
	vuk_source *unmonitored = loaded(
		keep(vuk_data_create_from_json(R"({"id": "scene_audio", "monitoring_type": 2, "prev_ver": 1})")));
	EXPECT_EQ(vuk_source_get_monitoring_type(unmonitored), VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT);
}

TEST_F(source_save_test, FiltersAreSavedInnermostFirstAndComeBackInTheirOrder)
{
	vuk_source *camera = input("Camera");
	// Neither key is written when there is nothing to put in it.
	EXPECT_FALSE(vuk_data_has_user_value(keep(vuk_save_source(camera)), "filters"));
	EXPECT_FALSE(vuk_data_has_user_value(keep(vuk_save_source(camera)), "canvas_uuid"));
	vuk_source *inner_filter = vuk_source_create_private("save_filter", "F2", nullptr);
	vuk_source *outer_filter = vuk_source_create_private("save_filter", "F1", nullptr);
	// Each added filter goes in front of the earlier ones, so after both calls filters[0] is F1,
	// the outermost, and filters[1] is F2.
	vuk_source_filter_add(camera, inner_filter);
	vuk_source_filter_add(camera, outer_filter);
	// The camera holds its filters from here on, so the test can let go of its own references.
	vuk_source_release(inner_filter);
	vuk_source_release(outer_filter);

	vuk_data *saved = keep(vuk_save_source(camera));
	vuk_data_array *filters = vuk_data_get_array(saved, "filters");
	ASSERT_EQ(vuk_data_array_count(filters), 2u);
	vuk_data *first = vuk_data_array_item(filters, 0);
	// The saved array runs opposite to the one in memory. Adding its entries one after the other,
	// F2 and then F1, therefore rebuilds the order F1, F2.
	EXPECT_STREQ(vuk_data_get_string(first, "name"), "F2");
	vuk_data_release(first);
	vuk_data_array_release(filters);

	// The original is taken out before its save is loaded, since the loaded source carries the
	// same name and uuid.
	vuk_source_remove(camera);
	vuk_source *back = loaded(saved);
	ASSERT_EQ(vuk_source_filter_count(back), 2u);
	EXPECT_STREQ(vuk_source_get_name(back->video.filters[0]), "F1");
	EXPECT_STREQ(vuk_source_get_name(back->video.filters[1]), "F2");
	EXPECT_TRUE(vuk_source_is_private(back->video.filters[0]));
}

TEST_F(source_save_test, ScenesKeepTheirCanvasOrFallBackToTheMainOne)
{
	vuk_scene *holder = scene("Holder");
	vuk_data *saved = keep(vuk_save_source(vuk_scene_get_source(holder)));
	vuk_canvas *main = vuk_get_main_canvas();
	// A scene belongs to a canvas and saves that canvas's uuid, here the main one's.
	EXPECT_STREQ(vuk_data_get_string(saved, "canvas_uuid"), main->context.uuid);
	// No canvas has this uuid, so the load has to fall back to the main canvas.
	vuk_data_set_string(saved, "canvas_uuid", "00000000-0000-4000-8000-000000000000");
	// The holder is still alive, so the copy gives up the saved uuid and takes another name to
	// avoid a clash with it.
	vuk_data_set_string(saved, "uuid", "");
	vuk_data_set_string(saved, "name", "Loaded");
	vuk_source *back = loaded(saved);
	// The canvas comes back with a reference of its own, so it is released separately from main
	// even though both are the same object.
	vuk_canvas *canvas = vuk_source_get_canvas(back);
	EXPECT_EQ(canvas, main);
	vuk_canvas_release(canvas);
	vuk_canvas_release(main);
}

TEST_F(source_save_test, TheListLeavesOutFiltersPrivateHiddenAndRemovedSources)
{
	input("Kept");
	vuk_source_set_hidden(input("Hidden"), true);
	vuk_source_remove(input("Removed"));
	vuk_source *filter = vuk_source_create_private("save_filter", "Filter", nullptr);
	// The filter is expected inside Parent's own save, not as an entry of the list.
	vuk_source_filter_add(input("Parent"), filter);
	vuk_source_release(filter);
	vuk_source *hidden_private = vuk_source_create_private("scene_video", "Private", nullptr);

	// A callback that looks sources up runs with no core lock held.
	vuk_data_array *array = vuk_save_sources_filtered(
		[](void *, vuk_source *source) {
			// The lookup also puts a condition on the result: only a source that can be found by
			// its name passes the callback.
			vuk_source *again = vuk_get_source_by_name(vuk_source_get_name(source));
			vuk_source_release(again);
			return again != nullptr;
		},
		nullptr);
	std::vector<std::string> names;
	for (size_t i = 0; i < vuk_data_array_count(array); i++) {
		vuk_data *saved = vuk_data_array_item(array, i);
		names.push_back(vuk_data_get_string(saved, "name"));
		vuk_data_release(saved);
	}
	vuk_data_array_release(array);
	// Released after the save on purpose, so the private source was alive while the list was made.
	vuk_source_release(hidden_private);
	EXPECT_EQ(names, (std::vector<std::string>{"Kept", "Parent"}));
}

// A scene listed before its items' sources still finds them: every source exists before any loads.
TEST_F(source_save_test, AListLoadCreatesEverySourceBeforeAnyLoads)
{
	vuk_scene *holder = vuk_scene_create("Holder");
	vuk_source *camera = vuk_source_create("scene_video", "Camera", nullptr, nullptr);
	// From here on the scene item depends on the camera, and so does the fade once the camera is
	// its source. These are the two links the load must restore.
	vuk_scene_add(holder, camera);
	vuk_source *fade = vuk_source_create("save_fade", "Fade", nullptr, nullptr);
	vuk_transition_set(fade, camera);
	vuk_transition_set_alignment(fade, VUK_ALIGN_BOTTOM);

	vuk_data_array *array = vuk_data_array_create();
	// The originals go before the load, so their names and ids are free again.
	for (vuk_source *source : {vuk_scene_get_source(holder), fade, camera}) {
		vuk_data *saved = vuk_save_source(source);
		vuk_data_array_push_back(array, saved);
		vuk_data_release(saved);
		vuk_source_remove(source);
		vuk_source_release(source);
	}
	// The holder's item lets go of the camera on the destroy thread, and only then is its name free.
	while (os_task_queue_wait(vuk->destruction_task_queue)) {
	}

	// The callback keeps what it is given, as a collection's owner does.
	std::vector<vuk_source *> called;
	vuk_load_sources(
		array,
		[](void *data, vuk_source *source) {
			// Takes a reference of its own for each source, since the pointer is only lent for the
			// call. These references pass to the sources list below.
			static_cast<std::vector<vuk_source *> *>(data)->push_back(vuk_source_get_ref(source));
		},
		&called);
	vuk_data_array_release(array);
	std::vector<std::string> names;
	for (vuk_source *source : called)
		names.push_back(vuk_source_get_name(source));
	// The callback runs in the order of the list, not in the order of dependence.
	EXPECT_EQ(names, (std::vector<std::string>{"Holder", "Fade", "Camera"}));
	sources.insert(sources.end(), called.begin(), called.end());

	vuk_source *loaded_holder = vuk_get_source_by_name("Holder");
	vuk_source *loaded_camera = vuk_get_source_by_name("Camera");
	// The transition is looked up with a function of its own, apart from the ordinary sources. All
	// three lookups give references, which the closing loop releases.
	vuk_source *loaded_fade = vuk_get_transition_by_name("Fade");
	ASSERT_NE(loaded_fade, nullptr);
	vuk_scene *loaded_scene = vuk_scene_from_source(loaded_holder);
	ASSERT_NE(loaded_scene, nullptr);
	ASSERT_NE(loaded_scene->first_item, nullptr);
	// Compared by address: the item must hold the very source created from the list, not another
	// one with the same name.
	EXPECT_EQ(loaded_scene->first_item->source, loaded_camera);
	EXPECT_EQ(vuk_transition_get_alignment(loaded_fade), uint32_t(VUK_ALIGN_BOTTOM));
	vuk_source *side = vuk_transition_get_source(loaded_fade, VUK_TRANSITION_SOURCE_A);
	EXPECT_EQ(side, loaded_camera);
	// Only the address is needed for the comparison, so the reference is dropped right away.
	vuk_source_release(side);
	for (vuk_source *source : {loaded_holder, loaded_camera, loaded_fade}) {
		vuk_source_remove(source);
		vuk_source_release(source);
	}
}

// A collection of ours: loaded and saved again, it reads byte for byte the same.
const char *const golden_collection = R"([
 {"prev_ver": 536936448, "name": "Camera", "uuid": "8a2c36b4-6f0e-4d8a-9c1b-2f5d7e9a1b30", "id": "scene_video",
  "versioned_id": "scene_video", "settings": {"device": "front"}, "mixers": 0, "sync": 0, "flags": 0,
  "volume": 1.0, "balance": 0.5, "enabled": true, "muted": false, "push-to-mute": false,
  "push-to-mute-delay": 0, "push-to-talk": false, "push-to-talk-delay": 0, "hotkeys": {},
  "deinterlace_mode": 0, "deinterlace_field_order": 0, "monitoring_type": 0, "private_settings": {},
  "filters": [{"prev_ver": 536936448, "name": "Sharpen", "uuid": "1d3f5b7c-9e0a-4c2e-8b4d-6f8a0c2e4a61",
   "id": "save_filter", "versioned_id": "save_filter", "settings": {}, "mixers": 0, "sync": 0, "flags": 0,
   "volume": 1.0, "balance": 0.5, "enabled": false, "muted": false, "push-to-mute": false,
   "push-to-mute-delay": 0, "push-to-talk": false, "push-to-talk-delay": 0, "hotkeys": {},
   "deinterlace_mode": 0, "deinterlace_field_order": 0, "monitoring_type": 0, "private_settings": {}}]},
 {"prev_ver": 536936448, "name": "Main", "uuid": "5e7a9c1d-3b5f-4d7a-8e0c-2a4c6e8a0c92", "id": "scene",
  "versioned_id": "scene", "settings": {"id_counter": 2, "custom_size": false, "items": [
   {"name": "Camera", "source_uuid": "8a2c36b4-6f0e-4d8a-9c1b-2f5d7e9a1b30", "visible": true, "locked": true,
    "rot": 0.0, "scale_ref": {"x": 1920.0, "y": 1080.0}, "align": 5, "bounds_type": 0, "bounds_align": 0, "bounds_crop": false, "crop_left": 0,
    "crop_top": 0, "crop_right": 0, "crop_bottom": 0, "id": 2, "group_item_backup": false,
    "pos": {"x": 100.0, "y": 50.0}, "scale": {"x": 0.5, "y": 0.5}, "bounds": {"x": 0.0, "y": 0.0},
    "scale_filter": "bilinear", "blend_method": "default", "blend_type": "screen",
    "show_transition": {"duration": 0}, "hide_transition": {"duration": 0}, "private_settings": {}}]},
  "mixers": 0, "sync": 0, "flags": 0, "volume": 1.0, "balance": 0.5, "enabled": true, "muted": false,
  "push-to-mute": false, "push-to-mute-delay": 0, "push-to-talk": false, "push-to-talk-delay": 0,
  "hotkeys": {"libvuk.show_scene_item.2": [], "libvuk.hide_scene_item.2": []},
  "deinterlace_mode": 0, "deinterlace_field_order": 0, "monitoring_type": 0,
  "canvas_uuid": "@MAIN@", "private_settings": {}}
])";

// Removes blanks inside strings as well as between tokens. That is harmless because both sides of
// the comparison go through it; the order of keys and the way numbers are written still count.
std::string without_blanks(const std::string &text)
{
	std::string out;
	for (char c : text)
		if (c != ' ' && c != '\n' && c != '\t')
			out += c;
	return out;
}

TEST_F(source_save_test, AGoldenCollectionSavesBackUnchanged)
{
	// The golden scene item is written in absolute pixels, at (100, 50) against a 1920 by 1080
	// reference, so it only saves back the same in this mode. It is switched off again at the end
	// so later tests do not inherit it.
	use_absolute_coordinates(true);
	vuk_canvas *main = vuk_get_main_canvas();
	std::string collection = golden_collection;
	// The main canvas's uuid is known only at run time, so it takes the place of the six
	// characters of the marker. With any other value the scene would fall back to the main canvas
	// and save a different uuid from the one it was given.
	collection.replace(collection.find("@MAIN@"), 6, main->context.uuid);
	vuk_canvas_release(main);
	// The parser yields an object, so the array is wrapped under a key and taken out again.
	vuk_data *wrapper = keep(vuk_data_create_from_json(("{\"sources\": " + collection + "}").c_str()));
	vuk_data_array *array = vuk_data_get_array(wrapper, "sources");
	vuk_load_sources(array, nullptr, nullptr);
	vuk_data_array_release(array);

	// Accepts every source offered, so any other public source alive at this point would appear in
	// the result and break the comparison.
	vuk_data_array *saved = vuk_save_sources_filtered([](void *, vuk_source *) { return true; }, nullptr);
	vuk_data *saved_wrapper = keep(vuk_data_create());
	vuk_data_set_array(saved_wrapper, "sources", saved);
	vuk_data_array_release(saved);
	// Read afresh: loading writes its defaults into the objects it is given.
	vuk_data *expected = keep(vuk_data_create_from_json(("{\"sources\": " + collection + "}").c_str()));
	// Both texts come from the same JSON writer, so layout and number style cannot differ by
	// themselves. What remains is a difference in keys, their order or their values.
	EXPECT_EQ(without_blanks(vuk_data_get_json(saved_wrapper)), without_blanks(vuk_data_get_json(expected)));
	use_absolute_coordinates(false);
}

} // namespace
