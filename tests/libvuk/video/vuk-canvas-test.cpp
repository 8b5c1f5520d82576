// Canvases: flags, saving and loading, renames with long names, removal, channels with their
// counts and replacing handlers, and groups leaving a canvas.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/scenes/vuk-scene-internal.hpp"
#include "libvuk/video/vuk-canvas-internal.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

#include "libvuk/util/threading.h"

namespace {

struct rename_seen {
	std::vector<std::string> canvas_new_names;
	std::vector<std::string> core_new_names;
	std::vector<std::string> prev_names;
};

void on_rename(void *param, calldata *data)
{
	rename_seen *seen = static_cast<rename_seen *>(param);
	seen->canvas_new_names.push_back(calldata_string(data, "new_name"));
	seen->prev_names.push_back(calldata_string(data, "prev_name"));
}

void on_core_rename(void *param, calldata *data)
{
	static_cast<rename_seen *>(param)->core_new_names.push_back(calldata_string(data, "new_name"));
}

class canvas_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_source_info input = test_input_type("canvas_input");
		vuk_register_source(&input);
	}

	static int32_t shows(vuk_source *source) { return source->show_refs.load(); }
	static int32_t activations(vuk_source *source) { return source->activate_refs.load(); }
	static int32_t strong(void *object) { return static_cast<vuk_context_data *>(object)->control->strong.load(); }
};

TEST_F(canvas_test, PublicCreationClearsTheMainFlagAndAnnounces)
{
	int created = 0;
	signal_handler_connect(
		vuk_get_signal_handler(), "canvas_create",
		[](void *param, calldata *) { ++*static_cast<int *>(param); }, &created);
	vuk_canvas *canvas = vuk_canvas_create("Second", nullptr, 15);
	vuk_canvas *hidden = vuk_canvas_create_private("Hidden", nullptr, 15);
	EXPECT_EQ(vuk_canvas_get_flags(canvas), 14u);
	EXPECT_EQ(vuk_canvas_get_flags(hidden), 14u);
	EXPECT_EQ(created, 1);
	EXPECT_TRUE(logged(LOG_DEBUG, std::string("canvas 'Second' (") + vuk_canvas_get_uuid(canvas) + ") created"));
	EXPECT_TRUE(logged(LOG_DEBUG,
			   std::string("private canvas 'Hidden' (") + vuk_canvas_get_uuid(hidden) + ") created"));
	EXPECT_EQ(vuk_get_canvas_by_name("Hidden"), nullptr);
	vuk_canvas *by_uuid = vuk_get_canvas_by_uuid(vuk_canvas_get_uuid(hidden));
	EXPECT_EQ(by_uuid, hidden);
	vuk_canvas_release(by_uuid);
	vuk_canvas_release(canvas);
	vuk_canvas_release(hidden);
}

TEST_F(canvas_test, SavedCanvasesComeBackWithoutMainFlagOrMix)
{
	vuk_video_info video = {};
	video.base_width = 640;
	vuk_canvas *canvas = vuk_canvas_create_private("Saved", &video, VUK_CANVAS_ACTIVATE | VUK_CANVAS_SCENE_REF);
	vuk_canvas *ephemeral = vuk_canvas_create("Ephemeral", nullptr, VUK_CANVAS_EPHEMERAL);
	EXPECT_EQ(vuk_save_canvas(ephemeral), nullptr);

	vuk_data *saved = vuk_save_canvas(canvas);
	ASSERT_NE(saved, nullptr);
	std::string uuid = vuk_canvas_get_uuid(canvas);
	vuk_canvas_release(canvas);
	vuk_data_set_int(saved, "flags", vuk_data_get_int(saved, "flags") | VUK_CANVAS_MAIN);

	vuk_canvas *loaded = vuk_load_canvas(saved);
	EXPECT_STREQ(vuk_canvas_get_name(loaded), "Saved");
	EXPECT_EQ(vuk_canvas_get_uuid(loaded), uuid);
	EXPECT_TRUE(vuk_obj_is_private(loaded));
	EXPECT_EQ(vuk_canvas_get_flags(loaded), static_cast<uint32_t>(VUK_CANVAS_ACTIVATE | VUK_CANVAS_SCENE_REF));
	EXPECT_FALSE(vuk_canvas_has_video(loaded));
	vuk_canvas_remove(loaded);
	EXPECT_EQ(vuk_save_canvas(loaded), nullptr) << "removed canvases are not saved";
	vuk_data_release(saved);
	vuk_canvas_release(loaded);
	vuk_canvas_release(ephemeral);
}

TEST_F(canvas_test, RenamesToATakenNameCarryTheUniqueName)
{
	vuk_canvas *first = vuk_canvas_create("Stage", nullptr, 0);
	vuk_canvas *second = vuk_canvas_create("Backstage", nullptr, 0);
	rename_seen seen;
	signal_handler_connect(vuk_canvas_get_signal_handler(second), "rename", on_rename, &seen);
	signal_handler_connect(vuk_get_signal_handler(), "canvas_rename", on_core_rename, &seen);
	vuk_canvas_set_name(second, "Stage");
	vuk_canvas_set_name(second, "Stage 2");
	vuk_canvas_set_name(second, "");
	EXPECT_STREQ(vuk_canvas_get_name(second), "Stage 2");
	EXPECT_EQ(seen.canvas_new_names, std::vector<std::string>{"Stage 2"});
	EXPECT_EQ(seen.core_new_names, std::vector<std::string>{"Stage 2"});
	EXPECT_EQ(seen.prev_names, std::vector<std::string>{"Backstage"});
	signal_handler_disconnect(vuk_get_signal_handler(), "canvas_rename", on_core_rename, &seen);
	vuk_canvas_release(first);
	vuk_canvas_release(second);
}

TEST_F(canvas_test, LongNamesArriveWhole)
{
	std::string long_name(300, 'n');
	std::string long_scene(400, 's');
	vuk_canvas *canvas = vuk_canvas_create("Short", nullptr, VUK_CANVAS_SCENE_REF);
	rename_seen seen;
	signal_handler_connect(vuk_canvas_get_signal_handler(canvas), "rename", on_rename, &seen);
	signal_handler_connect(vuk_get_signal_handler(), "canvas_rename", on_core_rename, &seen);
	vuk_canvas_set_name(canvas, long_name.c_str());
	EXPECT_EQ(seen.canvas_new_names, std::vector<std::string>{long_name});
	EXPECT_EQ(seen.core_new_names, std::vector<std::string>{long_name});

	vuk_scene *scene = vuk_canvas_scene_create(canvas, "Scene");
	rename_seen source_seen;
	signal_handler_connect(vuk_canvas_get_signal_handler(canvas), "source_rename", on_rename, &source_seen);
	signal_handler_connect(vuk_source_get_signal_handler(vuk_scene_get_source(scene)), "rename", on_core_rename,
			       &source_seen);
	vuk_source_set_name(vuk_scene_get_source(scene), long_scene.c_str());
	EXPECT_EQ(source_seen.canvas_new_names, std::vector<std::string>{long_scene});
	EXPECT_EQ(source_seen.prev_names, std::vector<std::string>{"Scene"});
	EXPECT_EQ(source_seen.core_new_names, std::vector<std::string>{long_scene});
	vuk_source *found = vuk_canvas_get_source_by_name(canvas, long_scene.c_str());
	EXPECT_EQ(found, vuk_scene_get_source(scene));
	vuk_source_release(found);

	signal_handler_disconnect(vuk_get_signal_handler(), "canvas_rename", on_core_rename, &seen);
	vuk_scene_release(scene);
	vuk_canvas_release(canvas);
}

TEST_F(canvas_test, TheMainCanvasIsNeverRemovedRenamedOrReset)
{
	vuk_canvas *main = vuk_get_main_canvas();
	vuk_canvas_set_name(main, "Other");
	vuk_canvas_remove(main);
	vuk_video_info video = {};
	EXPECT_FALSE(vuk_canvas_reset_video(main, &video));
	EXPECT_STREQ(vuk_canvas_get_name(main), "Main");
	EXPECT_FALSE(vuk_canvas_removed(main));
	vuk_canvas_release(main);
}

TEST_F(canvas_test, RemovalKeepsTheCountAndTheLastHolderDestroys)
{
	struct holder {
		vuk_canvas *canvas;
		std::vector<std::string> events;
	} held;
	held.canvas = vuk_canvas_create("Removable", nullptr, 0);
	signal_handler_connect(
		vuk_canvas_get_signal_handler(held.canvas), "remove",
		[](void *param, calldata *) { static_cast<holder *>(param)->events.push_back("remove"); }, &held);
	signal_handler_connect(
		vuk_canvas_get_signal_handler(held.canvas), "destroy",
		[](void *param, calldata *) { static_cast<holder *>(param)->events.push_back("destroy"); }, &held);
	vuk_canvas_remove(held.canvas);
	EXPECT_TRUE(vuk_canvas_removed(held.canvas));
	EXPECT_EQ(strong(held.canvas), 0);
	EXPECT_EQ(held.events, std::vector<std::string>{"remove"});
	vuk_canvas_remove(held.canvas);
	EXPECT_EQ(held.events, std::vector<std::string>{"remove"});
	vuk_canvas_release(held.canvas);
	EXPECT_EQ(held.events, (std::vector<std::string>{"remove", "destroy"}));
	EXPECT_EQ(vuk_get_canvas_by_name("Removable"), nullptr);
}

TEST_F(canvas_test, ChannelsCountShowsAndActivationsOnce)
{
	vuk_canvas *canvas = vuk_canvas_create("Program", nullptr, VUK_CANVAS_ACTIVATE);
	vuk_source *input = vuk_source_create("canvas_input", "Input", nullptr, nullptr);
	int changes = 0;
	signal_handler_connect(
		vuk_canvas_get_signal_handler(canvas), "channel_change",
		[](void *param, calldata *) { ++*static_cast<int *>(param); }, &changes);
	vuk_canvas_set_channel(canvas, 64, input);
	EXPECT_EQ(changes, 0);
	vuk_canvas_set_channel(canvas, 1, input);
	vuk_canvas_set_channel(canvas, 1, input);
	EXPECT_EQ(changes, 1);
	EXPECT_EQ(shows(input), 1);
	EXPECT_EQ(activations(input), 1);
	EXPECT_EQ(strong(input), 1);

	vuk_source *channel = vuk_canvas_get_channel(canvas, 1);
	EXPECT_EQ(channel, input);
	vuk_source_release(channel);
	EXPECT_EQ(vuk_canvas_get_channel(canvas, 64), nullptr);

	vuk_canvas_set_channel(canvas, 1, nullptr);
	EXPECT_EQ(changes, 2);
	EXPECT_EQ(shows(input), 0);
	EXPECT_EQ(activations(input), 0);
	EXPECT_EQ(strong(input), 0);
	vuk_source_release(input);
	vuk_canvas_release(canvas);
}

struct replacement {
	vuk_source *with;
};

TEST_F(canvas_test, AHandlerReplacingTheSourceGetsItHeldAndCounted)
{
	vuk_canvas *main = vuk_get_main_canvas();
	vuk_source *asked = vuk_source_create("canvas_input", "Asked", nullptr, nullptr);
	vuk_source *chosen = vuk_source_create("canvas_input", "Chosen", nullptr, nullptr);
	replacement swap = {chosen};
	auto replace = [](void *param, calldata *data) {
		calldata_set_ptr(data, "source", static_cast<replacement *>(param)->with);
	};
	signal_handler_connect(vuk_get_signal_handler(), "channel_change", replace, &swap);
	vuk_canvas_set_channel(main, 0, asked);

	EXPECT_EQ(strong(asked), 0) << "the reference taken on the asked source goes";
	EXPECT_EQ(shows(asked), 0);
	EXPECT_EQ(strong(chosen), 1) << "the channel holds the chosen one";
	EXPECT_EQ(shows(chosen), 1);
	EXPECT_EQ(activations(chosen), 1);
	vuk_source *stored = vuk_canvas_get_channel(main, 0);
	EXPECT_EQ(stored, chosen);
	vuk_source_release(stored);

	signal_handler_disconnect(vuk_get_signal_handler(), "channel_change", replace, &swap);
	vuk_canvas_set_channel(main, 0, nullptr);
	EXPECT_EQ(strong(chosen), 0);
	EXPECT_EQ(shows(chosen), 0);
	EXPECT_EQ(activations(chosen), 0);
	vuk_source_release(asked);
	vuk_source_release(chosen);
	vuk_canvas_release(main);
}

TEST_F(canvas_test, AReplacementBeingDestroyedLeavesTheChannelEmpty)
{
	vuk_canvas *canvas = vuk_canvas_create("Guarded", nullptr, 0);
	vuk_source *asked = vuk_source_create("canvas_input", "Asked", nullptr, nullptr);
	vuk_source *dying = vuk_source_create("canvas_input", "Dying", nullptr, nullptr);
	vuk_weak_source *weak = vuk_source_get_weak_source(dying);
	// The queue is held, so the source is being destroyed but not yet freed.
	os_event *gate = nullptr;
	ASSERT_EQ(os_event_init(&gate, OS_EVENT_TYPE_MANUAL), 0);
	vuk_queue_task(
		VUK_TASK_DESTROY, [](void *event) { os_event_wait(static_cast<os_event *>(event)); }, gate, false);
	vuk_source_release(dying);
	replacement swap = {dying};
	signal_handler_connect(
		vuk_canvas_get_signal_handler(canvas), "channel_change",
		[](void *param, calldata *data) {
			calldata_set_ptr(data, "source", static_cast<replacement *>(param)->with);
		},
		&swap);
	vuk_canvas_set_channel(canvas, 2, asked);
	EXPECT_EQ(vuk_canvas_get_channel(canvas, 2), nullptr);
	EXPECT_EQ(strong(asked), 0);
	EXPECT_EQ(shows(asked), 0);
	os_event_signal(gate);
	vuk_canvas_release(canvas);
	vuk_source_release(asked);
	vuk_shutdown();
	os_event_destroy(gate);
	vuk_weak_source_release(weak);
}

TEST_F(canvas_test, AGroupLeavingACanvasLeavesEveryScenesItems)
{
	vuk_canvas *canvas = vuk_canvas_create("Groups", nullptr, VUK_CANVAS_SCENE_REF);
	vuk_scene *first = vuk_canvas_scene_create(canvas, "First");
	vuk_scene *second = vuk_canvas_scene_create(canvas, "Second");
	vuk_source *group = vuk_source_create_canvas(canvas, "group", "Group", nullptr, nullptr);
	vuk_source *input = vuk_source_create("canvas_input", "Input", nullptr, nullptr);
	vuk_scene_add(first, group);
	vuk_scene_add(first, input);
	vuk_scene_add(second, group);
	int source_removes = 0;
	signal_handler_connect(
		vuk_canvas_get_signal_handler(canvas), "source_remove",
		[](void *param, calldata *) { ++*static_cast<int *>(param); }, &source_removes);

	vuk_source_remove(group);
	EXPECT_EQ(source_removes, 1);
	EXPECT_EQ(vuk_canvas_get_source_by_name(canvas, "Group"), nullptr);
	ASSERT_NE(first->first_item, nullptr);
	EXPECT_EQ(vuk_sceneitem_get_source(first->first_item), input);
	EXPECT_EQ(first->first_item->next, nullptr);
	EXPECT_EQ(second->first_item, nullptr);
	EXPECT_EQ(strong(group), 0) << "the items' references are gone";

	vuk_source_release(group);
	vuk_source_release(input);
	vuk_scene_release(first);
	vuk_scene_release(second);
	vuk_canvas_release(canvas);
}

TEST_F(canvas_test, ScenesMoveBetweenCanvasesWithTheirGroups)
{
	vuk_canvas *from = vuk_canvas_create("From", nullptr, 0);
	vuk_canvas *to = vuk_canvas_create("To", nullptr, 0);
	vuk_scene *scene = vuk_canvas_scene_create(from, "Moving");
	vuk_source *group = vuk_source_create_canvas(from, "group", "Inner group", nullptr, nullptr);
	vuk_scene_add(scene, group);
	vuk_canvas_move_scene(scene, to);
	EXPECT_EQ(vuk_canvas_get_source_by_name(from, "Moving"), nullptr);
	EXPECT_EQ(vuk_canvas_get_source_by_name(from, "Inner group"), nullptr);
	vuk_source *moved = vuk_canvas_get_source_by_name(to, "Moving");
	vuk_source *moved_group = vuk_canvas_get_source_by_name(to, "Inner group");
	EXPECT_EQ(moved, vuk_scene_get_source(scene));
	EXPECT_EQ(moved_group, group);
	vuk_canvas *owner = vuk_source_get_canvas(group);
	EXPECT_EQ(owner, to);
	vuk_canvas_release(owner);
	for (vuk_source *source : {moved, moved_group, group})
		vuk_source_release(source);
	vuk_scene_release(scene);
	vuk_canvas_release(from);
	vuk_canvas_release(to);
}

TEST_F(canvas_test, AVideoResetKeepsTheSettingsWithoutAMix)
{
	vuk_canvas *canvas = vuk_canvas_create("Reset", nullptr, 0);
	int resets = 0;
	signal_handler_connect(
		vuk_canvas_get_signal_handler(canvas), "video_reset",
		[](void *param, calldata *) { ++*static_cast<int *>(param); }, &resets);
	EXPECT_TRUE(vuk_canvas_reset_video(canvas, nullptr)) << "nothing to do without a mix";
	EXPECT_EQ(resets, 0);
	vuk_video_info video = {};
	video.base_width = 1920;
	EXPECT_FALSE(vuk_canvas_reset_video(canvas, &video)) << "no mix until the video mixes exist";
	EXPECT_EQ(resets, 1);
	EXPECT_EQ(canvas->video.base_width, 1920u);
	vuk_video_info out = {};
	EXPECT_FALSE(vuk_canvas_get_video_info(canvas, &out));
	vuk_canvas_render(canvas);
	vuk_canvas_release(canvas);
}

} // namespace
