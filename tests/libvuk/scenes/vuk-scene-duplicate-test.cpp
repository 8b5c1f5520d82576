// Scene duplication in its four modes, the item-data copy, and the finds and the enumeration of
// a scene's items.
#include "libvuk/vuk-scene-test-support.hpp"
#include "support/transition-types.hpp"

namespace {

using scene_test_support::item_ids;
using scene_test_support::scene_signals;

class scene_duplicate_test : public scene_test {
      protected:
	// Puts the copy in the fixture's list of scenes, so the tests do not release it themselves.
	vuk_scene *keep(vuk_scene *copy)
	{
		scenes.push_back(copy);
		return copy;
	}

	// Walks the item list in its order and takes no references, so the pointers are good while the
	// scene keeps its items.
	std::vector<vuk_source *> sources_of(vuk_scene *holder)
	{
		std::vector<vuk_source *> found;
		for (vuk_sceneitem *item = holder->first_item; item; item = item->next)
			found.push_back(item->source);
		return found;
	}
};

// is_private applies to the new scene and, where the sources are copied, to those copies too.
struct copy_mode_case {
	vuk_scene_copy_mode mode;
	bool is_private;
	bool copies_sources;
};

TEST_F(scene_duplicate_test, TheFourModesShareOrCopySourcesPubliclyOrPrivately)
{
	const copy_mode_case cases[] = {
		{VUK_SCENE_DUP_REFS, false, false},
		{VUK_SCENE_DUP_COPY, false, true},
		{VUK_SCENE_DUP_PRIVATE_REFS, true, false},
		{VUK_SCENE_DUP_PRIVATE_COPY, true, true},
	};
	for (const copy_mode_case &c : cases) {
		vuk_scene *original = scene("Original");
		vuk_source *image = input("Image");
		// Image is added twice with another source between, so the copy must remember which
		// sources it has already copied and not just compare neighbours.
		vuk_scene_add(original, image);
		vuk_scene_add(original, input("Other"));
		vuk_scene_add(original, image);
		vuk_scene *copy = keep(vuk_scene_duplicate(original, "Copy", c.mode));
		ASSERT_NE(copy, nullptr) << c.mode;
		EXPECT_EQ(vuk_source_is_private(vuk_scene_get_source(copy)), c.is_private) << c.mode;
		// A public copy belongs to a canvas and a private one does not.
		EXPECT_EQ(vuk_source_get_canvas(vuk_scene_get_source(copy)) != nullptr, !c.is_private) << c.mode;
		vuk_canvas_release(vuk_source_get_canvas(vuk_scene_get_source(copy)));
		const std::vector<vuk_source *> shown = sources_of(copy);
		ASSERT_EQ(shown.size(), 3u);
		// The reference modes show the same source object and the copy modes a new one, so the
		// comparison flips with copies_sources.
		EXPECT_EQ(shown[0] == image, !c.copies_sources) << c.mode;
		EXPECT_EQ(shown[0], shown[2]) << "a source shown twice is copied once";
		if (c.copies_sources) {
			EXPECT_EQ(vuk_source_is_private(shown[0]), c.is_private);
			if (c.is_private) {
				EXPECT_STREQ(vuk_source_get_name(shown[0]), vuk_source_get_name(image))
					<< "private copies keep their names";
			}
		}
		EXPECT_EQ(item_ids(copy), (std::vector<int64_t>{1, 2, 3}));
	}
}

TEST_F(scene_duplicate_test, CopiesKeepPlacementVisibilityAndLockButNumberTheirOwnIds)
{
	vuk_scene *original = scene("Original");
	vuk_source *camera = input("Camera");
	// The ids 40 and 41 are given by hand so that renumbering shows: the copy counts from 1 again.
	add_scene_item(original, camera, nullptr, 40);
	vuk_sceneitem *item = add_scene_item(original, camera, nullptr, 41);
	vec2 pos;
	vec2_set(&pos, 300.0f, 200.0f);
	vuk_sceneitem_set_pos(item, &pos);
	vuk_sceneitem_set_rot(item, 30.0f);
	const vuk_item_crop crop = {4, 0, 0, 0};
	vuk_sceneitem_set_crop(item, &crop);
	vuk_sceneitem_set_visible(item, false);
	vuk_sceneitem_set_locked(item, true);
	vuk_data_set_int(vuk_scene_get_source(original)->private_settings, "kept", 3);

	vuk_scene *copy = keep(vuk_scene_duplicate(original, "Copy", VUK_SCENE_DUP_REFS));
	EXPECT_EQ(item_ids(copy), (std::vector<int64_t>{1, 2}));
	// The second item is the one that was changed above; the first has the defaults.
	vuk_sceneitem *copied = copy->first_item->next;
	vec2 read;
	vuk_sceneitem_get_pos(copied, &read);
	EXPECT_FLOAT_EQ(read.x, 300.0f);
	EXPECT_FLOAT_EQ(copied->rot, 30.0f);
	EXPECT_EQ(copied->crop.left, 4);
	EXPECT_FALSE(copied->user_visible);
	// user_visible is what was asked for and visible is what is in effect. The copy has both at
	// false without an audio render having run to apply a queued hide.
	EXPECT_FALSE(copied->visible) << "hidden at once";
	EXPECT_TRUE(copied->locked);
	EXPECT_EQ(vuk_data_get_int(vuk_scene_get_source(copy)->private_settings, "kept"), 3);
}

TEST_F(scene_duplicate_test, ADuplicatedGroupKeepsItsMembersSourcesAndIsResized)
{
	scene_test_support::video_input_size() = {100, 100};
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *a = vuk_scene_add(holder, input("A"));
	vuk_sceneitem *members[] = {a};
	vuk_sceneitem *group = vuk_scene_insert_group(holder, "Group", members, 1);
	// The copy mode asks for new sources, but a group is an exception: its members' sources are
	// shared, as the comparison of the first item shows.
	vuk_scene *copy = keep(vuk_scene_duplicate(vuk_sceneitem_group_get_scene(group), "Copy", VUK_SCENE_DUP_COPY));
	ASSERT_NE(copy, nullptr);
	EXPECT_TRUE(copy->is_group);
	EXPECT_TRUE(copy->custom_size);
	// The one member is a 100 x 100 input, so the copied group gets its size from its content and
	// does not stay at 0.
	EXPECT_EQ(copy->cx, 100u);
	EXPECT_EQ(copy->first_item->source, a->source);
	EXPECT_STREQ(vuk_source_get_id(vuk_scene_get_source(copy)), "group");
}

TEST_F(scene_duplicate_test, TransitionsAreCopiedPrivately)
{
	const vuk_source_info fade = vuk_test::noted_transition_type("dup_fade");
	vuk_register_source(&fade);
	vuk_scene *original = scene("Original");
	vuk_sceneitem *item = vuk_scene_add(original, input("Camera"));
	vuk_source *transition = vuk_source_create_private("dup_fade", "Fade", nullptr);
	vuk_sceneitem_set_transition(item, true, transition);
	vuk_sceneitem_set_transition_duration(item, true, 700);
	// The item holds its own reference, so the transition lives on and its address can still be
	// compared with the copy's below.
	vuk_source_release(transition);

	vuk_scene *copy = keep(vuk_scene_duplicate(original, "Copy", VUK_SCENE_DUP_REFS));
	vuk_source *copied = vuk_sceneitem_get_transition(copy->first_item, true);
	ASSERT_NE(copied, nullptr);
	EXPECT_NE(copied, transition);
	EXPECT_TRUE(vuk_source_is_private(copied));
	EXPECT_STREQ(vuk_source_get_name(copied), "Fade");
	EXPECT_EQ(vuk_sceneitem_get_transition_duration(copy->first_item, true), 700u);
	// The transition was set for one direction alone, and the copy must not fill in the other.
	EXPECT_EQ(vuk_sceneitem_get_transition(copy->first_item, false), nullptr);
}

TEST_F(scene_duplicate_test, DuplicatingASourceSharesPublicScenesAndCopiesGroups)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *a = vuk_scene_add(holder, input("A"));
	vuk_source *holder_source = vuk_scene_get_source(holder);
	vuk_source *same = vuk_source_duplicate(holder_source, "Shared", false);
	// A public duplicate of a scene is the scene itself, with one more reference for the caller to
	// release; the new name is not used.
	EXPECT_EQ(same, holder_source);
	vuk_source_release(same);

	vuk_source *private_copy = vuk_source_duplicate(holder_source, "Private", true);
	ASSERT_NE(private_copy, holder_source);
	EXPECT_TRUE(vuk_source_is_private(private_copy));
	vuk_source *copied_a = vuk_scene_from_source(private_copy)->first_item->source;
	// A private duplicate goes further than the scene: its items get new sources too, under their
	// old names.
	EXPECT_NE(copied_a, a->source) << "a private copy has private copies of its sources";
	EXPECT_STREQ(vuk_source_get_name(copied_a), "A");
	vuk_source_release(private_copy);

	vuk_sceneitem *members[] = {a};
	vuk_sceneitem *group = vuk_scene_insert_group(holder, "Group", members, 1);
	// A group is copied even when a public duplicate is asked for, whereas the scene above was
	// shared. Its members still point at the same sources.
	vuk_source *group_copy = vuk_source_duplicate(vuk_sceneitem_get_source(group), "Group copy", false);
	ASSERT_NE(group_copy, nullptr);
	EXPECT_NE(group_copy, vuk_sceneitem_get_source(group));
	EXPECT_TRUE(vuk_source_is_group(group_copy));
	EXPECT_EQ(vuk_group_from_source(group_copy)->first_item->source, a->source);
	vuk_source_release(group_copy);
}

TEST_F(scene_duplicate_test, ANullSceneIsLogged)
{
	EXPECT_EQ(vuk_scene_duplicate(nullptr, "Copy", VUK_SCENE_DUP_REFS), nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_scene_duplicate: Null 'scene' parameter"));
}

TEST_F(scene_duplicate_test, FindsLookOneGroupLevelDeep)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *top = vuk_scene_add(holder, input("Top"));
	vuk_sceneitem *inside = vuk_scene_add(holder, input("Inside"));
	vuk_sceneitem *members[] = {inside};
	// Grouping moves the item out of the holder's own list into the group's, so the plain find no
	// longer sees it. The item pointer stays valid, and the recursive find returns that same item.
	vuk_scene_insert_group(holder, "Group", members, 1);
	vuk_scene *nested_scene = scene("Nested");
	vuk_scene_add(nested_scene, input("Deep"));
	vuk_scene_add(holder, vuk_scene_get_source(nested_scene));

	EXPECT_EQ(vuk_scene_find_source(holder, "Top"), top);
	EXPECT_EQ(vuk_scene_find_source(holder, "Inside"), nullptr);
	EXPECT_EQ(vuk_scene_find_source_recursive(holder, "Inside"), inside);
	EXPECT_EQ(vuk_scene_find_source_recursive(holder, "Deep"), nullptr) << "a nested scene is no group";
	EXPECT_EQ(vuk_scene_find_sceneitem_by_id(holder, top->id), top);
	// An unknown id and a null scene both answer null, without a failure.
	EXPECT_EQ(vuk_scene_find_sceneitem_by_id(holder, 99), nullptr);
	EXPECT_EQ(vuk_scene_find_source(nullptr, "Top"), nullptr);
}

TEST_F(scene_duplicate_test, TheEnumerationStopsWhenTheCallbackSaysSo)
{
	vuk_scene *holder = scene("Holder");
	for (const char *name : {"A", "B", "C"})
		vuk_scene_add(holder, input(name));
	std::vector<int64_t> visited;
	vuk_scene_enum_items(
		holder,
		[](vuk_scene *, vuk_sceneitem *item, void *data) {
			auto *visited = static_cast<std::vector<int64_t> *>(data);
			visited->push_back(item->id);
			// False at the second item ends the walk. That item has been visited already, so ids 1
			// and 2 are recorded and 3 is not.
			return visited->size() < 2;
		},
		&visited);
	EXPECT_EQ(visited, (std::vector<int64_t>{1, 2}));

	// The callback may remove the item it is given.
	vuk_scene_enum_items(
		holder,
		[](vuk_scene *, vuk_sceneitem *item, void *) {
			// The walk must not depend on the removed item to reach the next one; otherwise it
			// would break off or read freed memory instead of emptying the list.
			vuk_sceneitem_remove(item);
			return true;
		},
		nullptr);
	EXPECT_EQ(holder->first_item, nullptr);
}

} // namespace
