// Scene item operations: pixel setters and getters in both coordinate modes, the finiteness rule
// of set_info2, what recomputes at once and what only marks, crops, deferred updates and resizes,
// visibility, lock, private settings and pruning.
#include "libvuk/vuk-scene-test-support.hpp"

#include "libvuk/util/platform.h"

#include <cmath>
#include <limits>
#include <thread>
#include <utility>

namespace {

using scene_test_support::scene_signals;

class scene_item_ops_test : public scene_test {
      protected:
	vuk_sceneitem *camera_in(vuk_scene *holder) { return vuk_scene_add(holder, input("Camera")); }

	// Counts whole log entries equal to the signal name and this item's id, so item 1 is not
	// confused with item 10. Ids repeat between scenes, so the log must hold signals of one scene
	// only for the count to mean anything.
	size_t transforms_of(const vuk_sceneitem *item) const
	{
		const std::string wanted = "item_transform " + std::to_string(item->id);
		return size_t(std::count(scene_signals().begin(), scene_signals().end(), wanted));
	}
};

TEST_F(scene_item_ops_test, SettersAndGettersSpeakCanvasPixelsInBothModes)
{
	// The same pixel values go in and come out in both modes; only the stored fields, read
	// directly at the end, differ.
	for (const bool absolute : {true, false}) {
		use_absolute_coordinates(absolute);
		vuk_sceneitem *item = camera_in(scene(absolute ? "Absolute" : "Relative"));
		const vec2 pos = scene_test_support::point(100.5f, 200.0f);
		const vec2 scale = scene_test_support::point(2.0f, 0.5f);
		const vec2 bounds = scene_test_support::point(640.0f, 360.0f);
		vuk_sceneitem_set_pos(item, &pos);
		vuk_sceneitem_set_scale(item, &scale);
		vuk_sceneitem_set_bounds(item, &bounds);
		vuk_sceneitem_set_rot(item, 45.0f);
		vuk_sceneitem_set_alignment(item, VUK_ALIGN_RIGHT);
		vuk_sceneitem_set_bounds_type(item, VUK_BOUNDS_SCALE_INNER);
		vuk_sceneitem_set_bounds_alignment(item, VUK_ALIGN_BOTTOM);
		vuk_sceneitem_set_bounds_crop(item, true);

		vec2 read;
		vuk_sceneitem_get_pos(item, &read);
		EXPECT_FLOAT_EQ(read.x, 100.5f) << absolute;
		EXPECT_FLOAT_EQ(read.y, 200.0f) << absolute;
		vuk_sceneitem_get_scale(item, &read);
		EXPECT_FLOAT_EQ(read.x, 2.0f) << absolute;
		EXPECT_FLOAT_EQ(read.y, 0.5f) << absolute;
		vuk_sceneitem_get_bounds(item, &read);
		EXPECT_FLOAT_EQ(read.x, 640.0f) << absolute;
		EXPECT_FLOAT_EQ(read.y, 360.0f) << absolute;
		EXPECT_FLOAT_EQ(vuk_sceneitem_get_rot(item), 45.0f);
		EXPECT_EQ(vuk_sceneitem_get_alignment(item), uint32_t(VUK_ALIGN_RIGHT));
		EXPECT_EQ(vuk_sceneitem_get_bounds_type(item), VUK_BOUNDS_SCALE_INNER);
		EXPECT_EQ(vuk_sceneitem_get_bounds_alignment(item), uint32_t(VUK_ALIGN_BOTTOM));
		EXPECT_TRUE(vuk_sceneitem_get_bounds_crop(item));

		// Relative units: the canvas height spans 2, its horizontal centre is 0.
		EXPECT_FLOAT_EQ(item->pos.x, absolute ? 100.5f : (2.0f * 100.5f - 1920.0f) / 1080.0f);
		// Bounds are a length, so they are scaled without subtracting the centre: 2 * 640 / 1080
		// is about 1.185. The position 100.5 is also shifted and becomes (201 - 1920) / 1080,
		// about -1.592.
		EXPECT_FLOAT_EQ(item->bounds.x, absolute ? 640.0f : 2.0f * 640.0f / 1080.0f);
	}
}

TEST_F(scene_item_ops_test, SetInfo2KeepsTheScaleWhenItIsNotFinite)
{
	const float infinity = std::numeric_limits<float>::infinity();
	const float not_a_number = std::numeric_limits<float>::quiet_NaN();
	// One bad component at a time, infinity in x and then NaN in y, so that a check of just one
	// axis or just one kind of value would fail.
	for (const vec2 scale :
	     {scene_test_support::point(infinity, 1.0f), scene_test_support::point(1.0f, not_a_number)}) {
		vuk_sceneitem *item = camera_in(scene("Holder"));
		vuk_item_transform_info info = {};
		info.pos = scene_test_support::point(10.0f, 20.0f);
		info.rot = 90.0f;
		info.scale = scale;
		info.alignment = VUK_ALIGN_CENTER;
		info.bounds_type = VUK_BOUNDS_STRETCH;
		info.bounds_alignment = VUK_ALIGN_LEFT;
		info.bounds = scene_test_support::point(300.0f, 200.0f);
		info.crop_to_bounds = true;
		// A bad scale does not reject the whole record: the other members are still applied, as
		// the reads below show.
		vuk_sceneitem_set_info2(item, &info);

		vuk_item_transform_info read = {};
		vuk_sceneitem_get_info2(item, &read);
		EXPECT_FLOAT_EQ(read.pos.x, 10.0f);
		EXPECT_FLOAT_EQ(read.pos.y, 20.0f);
		EXPECT_FLOAT_EQ(read.rot, 90.0f);
		// A new item's scale is 1 by 1, and that is what must still be there.
		EXPECT_FLOAT_EQ(read.scale.x, 1.0f) << "the stored scale stays";
		EXPECT_FLOAT_EQ(read.scale.y, 1.0f);
		EXPECT_EQ(read.alignment, uint32_t(VUK_ALIGN_CENTER));
		EXPECT_EQ(read.bounds_type, uint32_t(VUK_BOUNDS_STRETCH));
		EXPECT_EQ(read.bounds_alignment, uint32_t(VUK_ALIGN_LEFT));
		EXPECT_FLOAT_EQ(read.bounds.x, 300.0f);
		EXPECT_TRUE(read.crop_to_bounds);
	}
	// Nothing is asserted here; the call just has to return with both arguments null.
	vuk_sceneitem_set_info2(nullptr, nullptr);
}

// One row of the table. recomputes expects an item_transform signal during the call itself; marks
// expects the update flag to be left set for a later pass. The change is a plain function pointer,
// so its lambda can't capture and gets the item as its argument.
struct marking_case {
	const char *what;
	void (*change)(vuk_sceneitem *item);
	bool recomputes;
	bool marks;
};

TEST_F(scene_item_ops_test, PlacementRecomputesAtOnceWhileLookChangesOnlyMark)
{
	const marking_case cases[] = {
		{"position",
		 [](vuk_sceneitem *item) {
			 const vec2 pos = scene_test_support::point(5.0f, 5.0f);
			 vuk_sceneitem_set_pos(item, &pos);
		 },
		 true, false},
		{"rotation", [](vuk_sceneitem *item) { vuk_sceneitem_set_rot(item, 10.0f); }, true, false},
		{"crop",
		 [](vuk_sceneitem *item) {
			 const vuk_item_crop crop = {1, 2, 3, 4};
			 vuk_sceneitem_set_crop(item, &crop);
		 },
		 false, true},
		{"same crop",
		 [](vuk_sceneitem *item) {
			 // A new item has no crop, so this sets the value already stored and must neither
			 // recompute nor mark.
			 const vuk_item_crop crop = {};
			 vuk_sceneitem_set_crop(item, &crop);
		 },
		 false, false},
		{"scale filter", [](vuk_sceneitem *item) { vuk_sceneitem_set_scale_filter(item, VUK_SCALE_LANCZOS); },
		 false, true},
		{"blending mode", [](vuk_sceneitem *item) { vuk_sceneitem_set_blending_mode(item, VUK_BLEND_SCREEN); },
		 false, true},
		{"blending method",
		 [](vuk_sceneitem *item) { vuk_sceneitem_set_blending_method(item, VUK_BLEND_METHOD_SRGB_OFF); }, false,
		 false},
	};
	// No row expects both effects: a placement change is finished when the call returns, so it
	// leaves no mark. The blending method expects neither, unlike the blending mode, which marks.
	for (const marking_case &c : cases) {
		vuk_scene *holder = scene(c.what);
		vuk_sceneitem *item = camera_in(holder);
		// Each case has its own scene, whose first item is again id 1, so entries left by the
		// previous case would be counted for this one. Listening starts after the item is added
		// for the same reason.
		scene_signals().clear();
		scene_test_support::listen_to_scene(holder);
		c.change(item);
		EXPECT_EQ(transforms_of(item), c.recomputes ? 1u : 0u) << c.what;
		EXPECT_EQ(item->update_transform.load(), c.marks) << c.what;
	}
}

TEST_F(scene_item_ops_test, ACropIsNeverStoredNegative)
{
	vuk_sceneitem *item = camera_in(scene("Holder"));
	// Each side is clamped to 0 by itself: -5 and -1 become 0 while the valid 10 is kept.
	const vuk_item_crop crop = {-5, 10, 0, -1};
	vuk_sceneitem_set_crop(item, &crop);
	// Filled with 9 so that a zero read back proves the getter wrote it.
	vuk_item_crop read = {9, 9, 9, 9};
	vuk_sceneitem_get_crop(item, &read);
	EXPECT_EQ(read.left, 0);
	EXPECT_EQ(read.top, 10);
	EXPECT_EQ(read.right, 0);
	EXPECT_EQ(read.bottom, 0);

	// A null crop and a null item are both refused with a debug message that names the parameter.
	vuk_sceneitem_set_crop(item, nullptr);
	vuk_sceneitem_get_crop(nullptr, &read);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_sceneitem_set_crop: Null 'crop' parameter"));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_sceneitem_get_crop: Null 'item' parameter"));
}

TEST_F(scene_item_ops_test, NestedDeferralsRecomputeOnceAtTheLastEnd)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *item = camera_in(holder);
	scene_test_support::listen_to_scene(holder);
	vuk_sceneitem_defer_update_begin(item);
	vuk_sceneitem_defer_update_begin(item);
	const vec2 pos = scene_test_support::point(50.0f, 60.0f);
	vuk_sceneitem_set_pos(item, &pos);
	vuk_sceneitem_set_rot(item, 30.0f);
	// Deferrals are counted: two begins and one end leave one open, so the changes still wait.
	vuk_sceneitem_defer_update_end(item);
	EXPECT_EQ(transforms_of(item), 0u);
	vuk_sceneitem_defer_update_end(item);
	// The position and the rotation changed separately, yet they share one recompute, made by the
	// end that closes the last deferral.
	EXPECT_EQ(transforms_of(item), 1u);
	EXPECT_FLOAT_EQ(item->draw_transform.t.x, 50.0f);
}

TEST_F(scene_item_ops_test, InsideAGroupSettersMarkAndThePassRecomputesAndResizes)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *group = vuk_scene_add_group(holder, "Group");
	vuk_sceneitem *item = camera_in(holder);
	vuk_sceneitem_group_add_item(group, item);
	vuk_scene *inner = vuk_sceneitem_group_get_scene(group);
	// The item now belongs to the inner scene, so its signals are heard there and not on the
	// holder. Listening starts after the move, so the move is not counted.
	scene_test_support::listen_to_scene(inner);

	const vec2 scale = scene_test_support::point(0.5f, 0.5f);
	// Outside a group a placement setter recomputes at once; inside one it only marks, because the
	// group's size may depend on the result.
	vuk_sceneitem_set_scale(item, &scale);
	EXPECT_EQ(transforms_of(item), 0u);
	EXPECT_TRUE(item->update_transform.load());

	// Pruning the holder also reaches the items inside its groups.
	vuk_scene_prune_sources(holder);
	// Once by the pass, once more when the group's resize moves its items.
	EXPECT_EQ(transforms_of(item), 2u);
	EXPECT_FALSE(item->update_transform.load());
	// Half of the 1920 by 1080 input: 960 by 540.
	EXPECT_EQ(inner->cx, 960u) << "the group follows its item at the end of the pass";
	EXPECT_EQ(inner->cy, 540u);
}

TEST_F(scene_item_ops_test, TheLastGroupResizeEndSetsTheResizeFlag)
{
	vuk_sceneitem *group = vuk_scene_add_group(scene("Holder"), "Group");
	vuk_sceneitem_defer_group_resize_begin(group);
	vuk_sceneitem_defer_group_resize_begin(group);
	vuk_sceneitem_defer_group_resize_end(group);
	// One of the two deferrals is still open, so the flag must not be set yet. The last end sets
	// it, and the resize itself is left to a later pass.
	EXPECT_FALSE(group->update_group_resize.load());
	vuk_sceneitem_defer_group_resize_end(group);
	EXPECT_TRUE(group->update_group_resize.load());
}

TEST_F(scene_item_ops_test, ForcingAnUpdateRecomputesOnlyWhatIsPending)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *item = camera_in(holder);
	scene_test_support::listen_to_scene(holder);
	// Nothing is marked on a freshly added item, so forcing does nothing. After the filter change
	// has marked it, the same call recomputes and clears the mark.
	vuk_sceneitem_force_update_transform(item);
	EXPECT_EQ(transforms_of(item), 0u);
	vuk_sceneitem_set_scale_filter(item, VUK_SCALE_POINT);
	vuk_sceneitem_force_update_transform(item);
	EXPECT_EQ(transforms_of(item), 1u);
	EXPECT_FALSE(item->update_transform.load());
}

TEST_F(scene_item_ops_test, HidingAnAudioItemQueuesAnActionDatedAtTheCall)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *audio = vuk_scene_add(holder, input("Microphone", "scene_audio"));
	vuk_sceneitem *video = camera_in(holder);
	// Adding the item may have queued actions of its own; they are dropped so that the one found
	// below comes from hiding it.
	audio->audio_actions.clear();

	// The clock is read on both sides of the call, so the action's time can be checked against a
	// range instead of an exact value.
	const uint64_t before = os_gettime_ns();
	EXPECT_TRUE(vuk_sceneitem_set_visible(audio, false));
	const uint64_t after = os_gettime_ns();
	ASSERT_EQ(audio->audio_actions.size(), 1u);
	EXPECT_FALSE(audio->audio_actions[0].visible);
	EXPECT_GE(audio->audio_actions[0].timestamp, before);
	EXPECT_LE(audio->audio_actions[0].timestamp, after);
	// The item already reports itself hidden although the dated action is still in its queue. The
	// video item below has no queue to wait for, so its visible field and active count change
	// within the call.
	EXPECT_FALSE(vuk_sceneitem_visible(audio));

	EXPECT_TRUE(vuk_sceneitem_set_visible(video, false));
	EXPECT_TRUE(video->audio_actions.empty());
	EXPECT_FALSE(video->visible) << "applied at once";
	EXPECT_EQ(video->active_refs.load(), 0);
}

// A source whose tree names, once, the child a test arms it with: enough for the loop check to
// find it, never a walk that goes round for ever.
vuk_source *&item_ops_wrapped_child()
{
	// The source callbacks below can't capture, so the test hands them the child through this
	// static. It is returned by reference so that the test can arm it and the callback can empty
	// it.
	static vuk_source *child = nullptr;
	return child;
}

TEST_F(scene_item_ops_test, ARefusedShowLeavesTheItemHidden)
{
	vuk_source_info wrapper =
		vuk_test::video_source_type("item_ops_wrapper", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
	wrapper.enum_active_sources = [](void *data, vuk_source_enum_proc_t callback, void *param) {
		// Taking the child also clears it, so one arming is reported once and a second walk finds
		// an empty tree.
		if (vuk_source *child = std::exchange(item_ops_wrapped_child(), nullptr))
			callback(static_cast<vuk_source *>(data), child, param);
	};
	wrapper.enum_all_sources = wrapper.enum_active_sources;
	vuk_register_source(&wrapper);
	// The static outlives a single run of the test, so a child left from an earlier run is cleared
	// before the wrapper is added.
	item_ops_wrapped_child() = nullptr;

	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *item = vuk_scene_add(holder, input("Wrapper", "item_ops_wrapper"));
	// Hiding is done while the wrapper is still unarmed. The test stops if it fails, since an item
	// already shown could not test a refused show.
	ASSERT_TRUE(vuk_sceneitem_set_visible(item, false));
	// Now the wrapper contains the scene that holds it: showing it would make a loop.
	item_ops_wrapped_child() = vuk_scene_get_source(holder);

	scene_test_support::listen_to_scene(holder);
	// The loop is found before anything changes: no active reference is taken and no signal is
	// sent. False here means refusal, while the false from the last call means there was no change
	// to make.
	EXPECT_FALSE(vuk_sceneitem_set_visible(item, true));
	EXPECT_FALSE(vuk_sceneitem_visible(item));
	EXPECT_EQ(item->active_refs.load(), 0);
	EXPECT_TRUE(scene_signals().empty());
	EXPECT_FALSE(vuk_sceneitem_set_visible(item, false)) << "it was left hidden";
}

TEST_F(scene_item_ops_test, LockingEmitsOnlyForAChange)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *item = camera_in(holder);
	scene_test_support::listen_to_signals(holder, {"item_locked"});
	EXPECT_TRUE(vuk_sceneitem_set_locked(item, true));
	EXPECT_FALSE(vuk_sceneitem_set_locked(item, true));
	EXPECT_TRUE(vuk_sceneitem_locked(item));
	EXPECT_TRUE(vuk_sceneitem_set_locked(item, false));
	// Three calls but two signals, as the repeated lock changed nothing. The 1 is the item's id,
	// not the lock state, so locking and unlocking look alike in this log.
	EXPECT_EQ(scene_signals(), (std::vector<std::string>{"item_locked 1", "item_locked 1"}));
	EXPECT_FALSE(vuk_sceneitem_locked(nullptr));
}

TEST_F(scene_item_ops_test, PrivateSettingsComeWithANewReferenceEachCall)
{
	vuk_sceneitem *item = camera_in(scene("Holder"));
	vuk_data *first = vuk_sceneitem_get_private_settings(item);
	vuk_data *second = vuk_sceneitem_get_private_settings(item);
	// Both calls hand out the same object, but each adds a reference that the caller must release.
	EXPECT_EQ(first, second);
	vuk_data_release(first);
	vuk_data_release(second);
	vuk_data_set_int(item->private_settings, "kept", 1);
	EXPECT_EQ(vuk_data_get_int(item->private_settings, "kept"), 1) << "the item's own reference is left";
	EXPECT_EQ(vuk_sceneitem_get_private_settings(nullptr), nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_sceneitem_get_private_settings: Null 'item' parameter"));
}

TEST_F(scene_item_ops_test, AnAtomicUpdateRunsWithTheScenesLocksHeld)
{
	vuk_scene *holder = scene("Holder");
	struct seen {
		vuk_scene *scene = nullptr;
		bool locked_elsewhere = false;
	} state;
	vuk_scene_atomic_update(
		holder,
		[](void *data, vuk_scene *scene) {
			auto *state = static_cast<seen *>(data);
			state->scene = scene;
			// The lock is tried from a second thread, since a recursive mutex would let the thread
			// that holds it lock it again and the test would learn nothing.
			std::thread other([&] {
				state->locked_elsewhere = pthread_mutex_trylock(&scene->audio_mutex) != 0;
				// If the lock was free after all, it is given back, so that a failing check does
				// not leave the mutex held by a finished thread.
				if (!state->locked_elsewhere)
					pthread_mutex_unlock(&scene->audio_mutex);
			});
			// Joined inside the callback, because the locks are held only while it runs.
			other.join();
		},
		&state);
	EXPECT_EQ(state.scene, holder);
	EXPECT_TRUE(state.locked_elsewhere);
}

TEST_F(scene_item_ops_test, PruningDropsItemsWhoseSourceWasRemoved)
{
	vuk_scene *holder = scene("Holder");
	vuk_source *gone = input("Gone");
	vuk_scene_add(holder, gone);
	camera_in(holder);
	scene_test_support::listen_to_signals(holder, {"item_remove"});
	vuk_source_remove(gone);
	vuk_scene_prune_sources(holder);
	// The removed source's item had id 1; the camera keeps id 2, as ids are not renumbered.
	EXPECT_EQ(scene_test_support::item_ids(holder), (std::vector<int64_t>{2}));
	EXPECT_EQ(scene_signals(), (std::vector<std::string>{"item_remove 1"}));

	vuk_scene_prune_sources(nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_scene_prune_sources: Null 'scene' parameter"));
}

TEST_F(scene_item_ops_test, NullItemsGiveNeutralValues)
{
	// The sevens show that a null item leaves the output untouched instead of zeroing it, so a
	// caller has to initialise its own variable.
	vec2 untouched = scene_test_support::point(7.0f, 7.0f);
	vuk_sceneitem_get_pos(nullptr, &untouched);
	EXPECT_FLOAT_EQ(untouched.x, 7.0f);
	EXPECT_EQ(vuk_sceneitem_get_rot(nullptr), 0.0f);
	EXPECT_EQ(vuk_sceneitem_get_id(nullptr), 0);
	EXPECT_EQ(vuk_sceneitem_get_scale_filter(nullptr), VUK_SCALE_DISABLE);
	vuk_sceneitem_defer_update_begin(nullptr);
	vuk_sceneitem_defer_update_end(nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_sceneitem_get_id: Null 'item' parameter"));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_sceneitem_defer_update_begin: Null 'item' parameter"));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_sceneitem_defer_update_end: Null 'item' parameter"));
	EXPECT_FALSE(vuk_sceneitem_set_visible(nullptr, true));
}

} // namespace
