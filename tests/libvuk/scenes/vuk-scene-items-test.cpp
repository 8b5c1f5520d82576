// Scenes and their items: the two built-in types, item ids, refused adds, the first visibility of
// audio and video items, detaching and removing, and each item's show and hide hotkey pair.
#include "libvuk/vuk-scene-test-support.hpp"

#include "libvuk/util/platform.h"

#include <chrono>
#include <thread>

namespace {

using scene_test_support::scene_signals;

// Builds scenes through the library's calls and checks the item records behind them: ids, list
// order, reference counts, queued audio changes, signals and hotkeys. strong_count() shows whether
// refused, removed and destroyed items gave back the source references they took. texts_of() finds
// an item's hotkey pair by name, and the tests use the ids it returns to press the keys. The
// signal list is shared, so tests begin to listen after their adds when only later signals should
// count.
int32_t strong_count(vuk_source *source)
{
	// The cast relies on the context sitting at the very start of the source.
	return reinterpret_cast<vuk_context_data *>(source)->control->strong.load();
}

// "(missing)" and the invalid ids remain when a hotkey was not found, which sets that case apart
// from the "(none)" of one found without a description.
struct pair_texts {
	std::string show_description = "(missing)", hide_description = "(missing)";
	vuk_hotkey_id show_id = VUK_INVALID_HOTKEY_ID, hide_id = VUK_INVALID_HOTKEY_ID;
};

// A std::string must not be built from a null pointer, so a hotkey without a description gets a
// text of its own.
std::string describe(vuk_hotkey_t *key)
{
	const char *description = vuk_hotkey_get_description(key);
	return description ? description : "(none)";
}

// The item's two hotkeys, found by the names they must have.
pair_texts texts_of(const vuk_sceneitem *item)
{
	// Holds the wanted names and the results together, because the enumeration passes the callback
	// a single void pointer.
	struct search {
		std::string show_name, hide_name;
		pair_texts texts;
	} wanted = {"libvuk.show_scene_item." + std::to_string(item->id),
		    "libvuk.hide_scene_item." + std::to_string(item->id),
		    {}};
	vuk_enum_hotkeys(
		[](void *data, vuk_hotkey_id id, vuk_hotkey_t *key) {
			search *wanted = static_cast<search *>(data);
			if (wanted->show_name == vuk_hotkey_get_name(key)) {
				wanted->texts.show_description = describe(key);
				wanted->texts.show_id = id;
			} else if (wanted->hide_name == vuk_hotkey_get_name(key)) {
				wanted->texts.hide_description = describe(key);
				wanted->texts.hide_id = id;
			}
			// Goes on after a match, since both halves are wanted and may come in either order.
			return true;
		},
		&wanted);
	return wanted.texts;
}

class scene_items_test : public scene_test {};

TEST_F(scene_items_test, TheBuiltInTypesAreScenesAndGroups)
{
	// The two masks differ in one bit, 0x80, which scenes have and groups do not.
	EXPECT_EQ(scene_info.output_flags, 0x280c9u);
	EXPECT_EQ(group_info.output_flags, 0x28049u);
	EXPECT_STREQ(vuk_source_get_display_name("scene"), "Scene");
	EXPECT_STREQ(vuk_source_get_display_name("group"), "Group");

	vuk_source *group_source = input("Group", "group");
	vuk_scene *group = vuk_group_from_source(group_source);
	ASSERT_NE(group, nullptr);
	EXPECT_TRUE(group->is_group);
	EXPECT_TRUE(group->custom_size);
	// An empty group with a size of its own measures 0 by 0, while the plain scene below takes the
	// size of the canvas.
	EXPECT_EQ(vuk_source_get_width(group_source), 0u);
	EXPECT_EQ(vuk_source_get_height(group_source), 0u);

	vuk_scene *plain = scene("Plain");
	EXPECT_FALSE(plain->is_group);
	EXPECT_EQ(vuk_source_get_width(vuk_scene_get_source(plain)), 1920u) << "the main canvas's size";
}

TEST_F(scene_items_test, ItemIdsCountUpAndAnExplicitIdLeavesTheCounterAlone)
{
	vuk_scene *holder = scene("Holder");
	vuk_source *camera = input("Camera");
	std::vector<int64_t> ids;
	for (int i = 0; i < 3; i++)
		ids.push_back(vuk_scene_add(holder, camera)->id);
	ids.push_back(add_scene_item(holder, camera, nullptr, 50)->id);
	// The counter still stands at 4 after the explicit 50, so this item gets 4 and not 51.
	ids.push_back(vuk_scene_add(holder, camera)->id);
	EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3, 50, 4}));

	// Listed bottom to top in the order added.
	std::vector<int64_t> listed;
	for (vuk_sceneitem *item = holder->first_item; item; item = item->next)
		listed.push_back(item->id);
	EXPECT_EQ(listed, ids);
}

TEST_F(scene_items_test, AnItemIsAddedAboveTheGivenItem)
{
	vuk_scene *holder = scene("Holder");
	vuk_source *camera = input("Camera");
	vuk_sceneitem *bottom = vuk_scene_add(holder, camera);
	vuk_scene_add(holder, camera);
	// An id of 0 asks for the next one from the counter, here 3. The item goes directly above the
	// bottom one, which gives 1, 3, 2.
	add_scene_item(holder, camera, bottom, 0);
	std::vector<int64_t> listed;
	for (vuk_sceneitem *item = holder->first_item; item; item = item->next)
		listed.push_back(item->id);
	EXPECT_EQ(listed, (std::vector<int64_t>{1, 3, 2}));
}

TEST_F(scene_items_test, RefusedAddsLeaveNoReferenceBehind)
{
	vuk_scene *outer = scene("Outer");
	vuk_scene *inner = scene("Inner");
	vuk_source *outer_source = vuk_scene_get_source(outer);
	vuk_source *inner_source = vuk_scene_get_source(inner);
	ASSERT_NE(vuk_scene_add(outer, inner_source), nullptr);

	// Read after the successful add, so any rise below could only come from the refused ones.
	const int32_t outer_count = strong_count(outer_source);
	EXPECT_EQ(vuk_scene_add(outer, outer_source), nullptr) << "a scene inside itself";
	// Inner already sits in Outer, so this add would close a loop even though neither scene is
	// added to itself.
	EXPECT_EQ(vuk_scene_add(inner, outer_source), nullptr) << "a scene inside what it contains";
	EXPECT_EQ(strong_count(outer_source), outer_count);
	EXPECT_EQ(inner->first_item, nullptr);
	EXPECT_EQ(count_logged(LOG_WARNING, "Failed to add source to scene due to infinite source recursion"), 2u);

	EXPECT_EQ(vuk_scene_add(outer, nullptr), nullptr);
	EXPECT_TRUE(logged(LOG_ERROR, "Tried to add a NULL source to a scene"));
	EXPECT_EQ(vuk_scene_add(nullptr, inner_source), nullptr);

	vuk_source *gone = input("Gone");
	// The source is marked as removed but still held, so its count can be compared before and
	// after the refused add.
	vuk_source_remove(gone);
	const int32_t gone_count = strong_count(gone);
	EXPECT_EQ(vuk_scene_add(outer, gone), nullptr);
	EXPECT_TRUE(logged(LOG_WARNING, "Tried to add a removed source to a scene"));
	EXPECT_EQ(strong_count(gone), gone_count);
}

TEST_F(scene_items_test, AudioItemsStartHiddenOnTheAudioTimelineUntilTheirAddIsReached)
{
	vuk_scene *holder = scene("Holder");
	// A lower bound for the timestamp that the add gives its queued change.
	const uint64_t before = os_gettime_ns();
	vuk_sceneitem *audio = vuk_scene_add(holder, input("Microphone", "scene_audio"));
	vuk_sceneitem *video = vuk_scene_add(holder, input("Camera"));

	// user_visible is set at once, while visible follows only when the audio timeline reaches the
	// queued change.
	EXPECT_TRUE(audio->user_visible);
	EXPECT_FALSE(audio->visible);
	ASSERT_EQ(audio->audio_actions.size(), 1u);
	EXPECT_TRUE(audio->audio_actions[0].visible);
	EXPECT_GE(audio->audio_actions[0].timestamp, before);
	// The add already counts as one active reference, though the item is not visible yet.
	EXPECT_EQ(audio->active_refs.load(), 1);

	EXPECT_TRUE(video->user_visible);
	EXPECT_TRUE(video->visible);
	EXPECT_TRUE(video->audio_actions.empty());
	EXPECT_EQ(video->align, uint32_t(VUK_ALIGN_LEFT | VUK_ALIGN_TOP));
	EXPECT_EQ(video->scale.x, 1.0f);
}

TEST_F(scene_items_test, RemovingDeselectsFirstAndHappensOnce)
{
	vuk_scene *holder = scene("Holder");
	vuk_source *camera = input("Camera");
	vuk_sceneitem *item = vuk_scene_add(holder, camera);
	scene_test_support::listen_to_scene(holder);
	// Selected so that the removal has something to deselect; the signal order below depends on
	// it.
	vuk_sceneitem_select(item, true);
	// Keeps the item record readable after the scene has given up its own reference.
	vuk_sceneitem_addref(item);
	const int32_t held = strong_count(camera);

	vuk_sceneitem_remove(item);
	// The second removal must change nothing: one item_remove is expected, not two.
	vuk_sceneitem_remove(item);
	EXPECT_EQ(scene_signals(), (std::vector<std::string>{"item_select 1", "item_deselect 1", "item_remove 1"}));
	EXPECT_TRUE(vuk_sceneitem_removed(item));
	EXPECT_EQ(vuk_sceneitem_get_scene(item), nullptr);
	EXPECT_FALSE(item->user_visible);
	EXPECT_EQ(item->active_refs.load(), 0);
	EXPECT_EQ(holder->first_item, nullptr);
	EXPECT_EQ(strong_count(camera), held) << "our reference keeps the item and its source";

	// This was the last reference, so the item goes and gives back its hold on the camera, one
	// less than before.
	vuk_sceneitem_release(item);
	EXPECT_EQ(strong_count(camera), held - 1);
}

TEST_F(scene_items_test, DestroyingASceneRemovesEveryItem)
{
	// Created directly because this test releases the scene itself.
	vuk_scene *holder = vuk_scene_create("Short-lived");
	vuk_source *camera = input("Camera");
	vuk_scene_add(holder, camera);
	vuk_scene_add(holder, camera);
	scene_test_support::listen_to_scene(holder);
	// Includes the references of both items, so the count must fall by exactly 2.
	const int32_t held = strong_count(camera);
	vuk_canvas_scene_remove(holder);
	vuk_scene_release(holder);
	// The scene's record goes on the destruction thread.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	// Looks every 5 ms for at most 30 seconds. If the count never falls, the loop ends and the
	// check below reports it instead of the test hanging.
	while (strong_count(camera) != held - 2 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	EXPECT_EQ(strong_count(camera), held - 2);
	EXPECT_EQ(scene_signals(), (std::vector<std::string>{"item_remove 1", "item_remove 2"}));
}

TEST_F(scene_items_test, EnumerationsPassOnlyActiveItemsAsActive)
{
	vuk_scene *holder = scene("Holder");
	vuk_source *camera = input("Camera");
	vuk_source *screen = input("Screen");
	vuk_scene_add(holder, camera);
	vuk_sceneitem *hidden = vuk_scene_add(holder, screen);
	// The input has only video, so the hide takes effect at once and the enumeration need not wait
	// for the audio timeline.
	vuk_sceneitem_set_visible(hidden, false);

	std::vector<vuk_source *> active, all;
	auto collect = [](vuk_source *, vuk_source *child, void *param) {
		static_cast<std::vector<vuk_source *> *>(param)->push_back(child);
	};
	vuk_source *holder_source = vuk_scene_get_source(holder);
	holder_source->info.enum_active_sources(holder, collect, &active);
	holder_source->info.enum_all_sources(holder, collect, &all);
	EXPECT_EQ(active, std::vector<vuk_source *>{camera});
	EXPECT_EQ(all, (std::vector<vuk_source *>{camera, screen}));
}

TEST_F(scene_items_test, ItemHotkeysAreNamedByIdAndDescribedByTheSourcesName)
{
	vuk_scene *holder = scene("Holder");
	vuk_source *camera = input("Camera");
	vuk_sceneitem *item = vuk_scene_add(holder, camera);
	// An invalid pair would make the text checks below meaningless, so the test stops here.
	ASSERT_NE(item->toggle_visibility, VUK_INVALID_HOTKEY_PAIR_ID);
	pair_texts texts = texts_of(item);
	EXPECT_EQ(texts.show_description, "Show 'Camera'");
	EXPECT_EQ(texts.hide_description, "Hide 'Camera'");

	// The hotkey names hold the item's id and not the source's name, so texts_of() finds the same
	// pair after the rename.
	vuk_source_set_name(camera, "Webcam");
	texts = texts_of(item);
	EXPECT_EQ(texts.show_description, "Show 'Webcam'");
	EXPECT_EQ(texts.hide_description, "Hide 'Webcam'");

	vuk_scene *quiet = vuk_scene_create_private("Private");
	scenes.push_back(quiet);
	vuk_sceneitem *unlisted = vuk_scene_add(quiet, camera);
	// Items of a private scene get no hotkey pair. The rename that follows must cope with such an
	// item and still update the listed one.
	EXPECT_EQ(unlisted->toggle_visibility, VUK_INVALID_HOTKEY_PAIR_ID);
	vuk_source_set_name(camera, "Camera again");
	EXPECT_EQ(texts_of(item).show_description, "Show 'Camera again'");
}

TEST_F(scene_items_test, TheHotkeysShowAndHideOnlyOnAPressThatChangesSomething)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *item = vuk_scene_add(holder, input("Camera"));
	const pair_texts keys = texts_of(item);
	ASSERT_NE(keys.show_id, VUK_INVALID_HOTKEY_ID);
	// Switched on only for the presses and off again after the loop, so later tests find it as
	// before.
	vuk_hotkey_enable_callback_rerouting(true);
	struct press_case {
		bool show;
		bool pressed;
		bool visible_after;
	};
	// Each press is released before the other half is pressed.
	const press_case cases[] = {
		{true, true, true},   {true, false, true},   {false, true, false}, {false, false, false},
		{false, true, false}, {false, false, false}, {true, false, false}, {true, true, true},
	};
	// The cases run in sequence on one item that starts visible, each from the state the last one
	// left. The first press of show changes nothing, the third case hides, the fifth hides what is
	// hidden, and the seventh releases show without showing. Only the last press brings the item
	// back.
	for (const press_case &c : cases) {
		vuk_hotkey_trigger_routed_callback(c.show ? keys.show_id : keys.hide_id, c.pressed);
		EXPECT_EQ(item->user_visible, c.visible_after)
			<< (c.show ? "show" : "hide") << (c.pressed ? " pressed" : " released");
	}
	vuk_hotkey_enable_callback_rerouting(false);
}

TEST_F(scene_items_test, BindingsSavedUnderTheOldNameBasedNamesAreFoundAgain)
{
	vuk_data *hotkeys = vuk_data_create();
	vuk_data_array *binding = vuk_data_array_create();
	vuk_data *key = vuk_data_create();
	vuk_data_set_string(key, "key", "VUK_KEY_F5");
	vuk_data_array_push_back(binding, key);
	// The key is built from the source's name and not from an item id, and only the show half has
	// an entry.
	vuk_data_set_array(hotkeys, "libvuk.show_scene_item.Camera", binding);
	// Called directly so that the saved hotkeys can be passed in when the scene is created.
	vuk_source *holder_source = create_source_object("scene", "Saved", nullptr, nullptr, hotkeys, false,
							 LIBVUK_API_VER, vuk->data.main_canvas);
	scenes.push_back(vuk_scene_from_source(holder_source));

	// The input's name must be the one in the old entry, or the binding would not be found.
	vuk_sceneitem *item = vuk_scene_add(scenes.back(), input("Camera"));
	vuk_data_array *show = nullptr;
	vuk_data_array *hide = nullptr;
	// Both arrays are handed to the caller, who releases them at the end of the test.
	vuk_hotkey_pair_save(item->toggle_visibility, &show, &hide);
	ASSERT_NE(show, nullptr);
	ASSERT_EQ(vuk_data_array_count(show), 1u);
	vuk_data *saved = vuk_data_array_item(show, 0);
	EXPECT_STREQ(vuk_data_get_string(saved, "key"), "VUK_KEY_F5");
	// No old entry existed for the hide half, so it stays without a binding.
	EXPECT_EQ(vuk_data_array_count(hide), 0u);
	vuk_data_array *old_entry = vuk_data_get_array(hotkeys, "libvuk.show_scene_item.Camera");
	EXPECT_NE(old_entry, nullptr) << "the old entry stays";
	vuk_data_array_release(old_entry);

	vuk_data_release(saved);
	vuk_data_array_release(show);
	vuk_data_array_release(hide);
	vuk_data_release(key);
	vuk_data_array_release(binding);
	vuk_data_release(hotkeys);
}

TEST_F(scene_items_test, SettingTheVisibilityItHasChangesNothing)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *video = vuk_scene_add(holder, input("Camera"));
	vuk_sceneitem *audio = vuk_scene_add(holder, input("Microphone", "scene_audio"));
	scene_test_support::listen_to_scene(holder);
	// False means no change was made, and no signal follows.
	EXPECT_FALSE(vuk_sceneitem_set_visible(video, true));
	EXPECT_TRUE(scene_signals().empty());

	// Video-only sources hide at once; audio ones queue the change for the audio timeline.
	EXPECT_TRUE(vuk_sceneitem_set_visible(video, false));
	EXPECT_FALSE(video->visible);
	EXPECT_EQ(video->active_refs.load(), 0);
	EXPECT_TRUE(vuk_sceneitem_set_visible(audio, false));
	// The show queued by the add has not been reached yet, so the hide is second in the queue.
	EXPECT_EQ(audio->audio_actions.size(), 2u);
	EXPECT_EQ(audio->active_refs.load(), 1) << "kept until the hide is reached";
	// The signal for the audio item is sent when the change is asked for, not when the timeline
	// gets to it.
	EXPECT_EQ(scene_signals(), (std::vector<std::string>{"item_visible 1", "item_visible 2"}));
}

} // namespace
