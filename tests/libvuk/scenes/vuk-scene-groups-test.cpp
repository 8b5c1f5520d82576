// Groups: grouping items where they are, empty groups, dissolving into copies with their bindings,
// moving one item in and out, the refusals, deferred resizes, and the scene and group type tests.
#include "libvuk/vuk-scene-test-support.hpp"

#include "libvuk/graphics/vec4.h"

#include <atomic>
#include <cmath>

namespace {

using scene_test_support::item_ids;
using scene_test_support::scene_signals;

// Holds two mapped corners, not a bounding box: left and top are where the item's (0, 0) corner
// lands, right and bottom where (1, 1) lands. For a rotated item they would not enclose it, which
// the unrotated items here never meet.
struct canvas_box {
	float left, top, right, bottom;
};

// Maps a point of the transform's own space to the canvas. The fourth component is 1 so that the
// matrix's translation counts; with 0 the point would turn and scale but not move. Depth is
// dropped because the comparison is flat.
vec2 corner_on(const matrix4 &transform, float x, float y)
{
	vec4 point;
	vec4_set(&point, x, y, 0.0f, 1.0f);
	vec4_transform(&point, &point, &transform);
	vec2 result;
	vec2_set(&result, point.x, point.y);
	return result;
}

// Where the item's box lies on the canvas, through its group when it has one.
canvas_box box_on_canvas(const vuk_sceneitem *item, const vuk_sceneitem *group)
{
	matrix4 transform = item->box_transform;
	// The order matters: a point goes through the item's box first and then through the group's
	// draw transform. The group's box transform would not do here, as a box transform expects
	// coordinates running from 0 to 1, while the item's result is already in pixels of the group's
	// space.
	if (group)
		matrix4_mul(&transform, &item->box_transform, &group->draw_transform);
	// The box transform stretches the unit square over the item's box, so (0, 0) and (1, 1) give
	// two opposite corners whatever the source's size.
	const vec2 top_left = corner_on(transform, 0.0f, 0.0f);
	const vec2 bottom_right = corner_on(transform, 1.0f, 1.0f);
	return {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
}

// Allows half a pixel on each edge, since the two boxes come from different chains of float
// arithmetic, one of them with a group's matrix in it. The caller's text names the item that
// moved.
void expect_same_place(const canvas_box &before, const canvas_box &after, const std::string &what)
{
	EXPECT_NEAR(after.left, before.left, 0.5f) << what;
	EXPECT_NEAR(after.top, before.top, 0.5f) << what;
	EXPECT_NEAR(after.right, before.right, 0.5f) << what;
	EXPECT_NEAR(after.bottom, before.bottom, 0.5f) << what;
}

class scene_groups_test : public scene_test {
      protected:
	void SetUp() override
	{
		scene_test::SetUp();
		// Set after the base setup, so that this size is the one in force when a test makes its
		// inputs. The sizes expected below, such as 192 for a group holding one item, depend on
		// it.
		scene_test_support::video_input_size() = {192, 108};
	}

	// Adds a new input to the scene and then moves it. Ids count up from 1 within each scene in
	// the order of the calls, and the id lists in the tests rely on that, so adding or reordering
	// calls changes the expected numbers.
	vuk_sceneitem *placed(vuk_scene *holder, const char *name, float x, float y)
	{
		vuk_sceneitem *item = vuk_scene_add(holder, input(name));
		vec2 pos;
		vec2_set(&pos, x, y);
		vuk_sceneitem_set_pos(item, &pos);
		return item;
	}
};

TEST_F(scene_groups_test, GroupingKeepsEveryItemsPlaceOnTheCanvas)
{
	for (const bool absolute : {true, false}) {
		use_absolute_coordinates(absolute);
		vuk_scene *holder = scene("Holder");
		// A braced list is evaluated from left to right, so A, B and C surely get ids 1, 2 and 3.
		// B's fractional top checks that grouping does not snap items to whole pixels.
		vuk_sceneitem *items[] = {placed(holder, "A", 100, 100), placed(holder, "B", 400, 300.25f),
					  placed(holder, "C", 50, 700)};
		// Measured before the grouping, because that rewrites the items' positions to count from
		// the group's corner.
		canvas_box before[3];
		for (int i = 0; i < 3; i++)
			before[i] = box_on_canvas(items[i], nullptr);

		vuk_sceneitem *group = vuk_scene_insert_group(holder, "Group", items, 3);
		ASSERT_NE(group, nullptr);
		vuk_scene *inner = vuk_sceneitem_group_get_scene(group);
		for (int i = 0; i < 3; i++)
			expect_same_place(before[i], box_on_canvas(items[i], group),
					  std::string(absolute ? "absolute " : "relative ") + char('A' + i));
		vec2 pos;
		vuk_sceneitem_get_pos(group, &pos);
		// The smallest left of 100, 400 and 50 is C's 50, and the smallest top of 100, 300.25 and
		// 700 is A's 100, so the corner belongs to no single item.
		EXPECT_NEAR(pos.x, 50.0f, 0.5f) << "the joint box's left";
		EXPECT_NEAR(pos.y, 100.0f, 0.5f) << "the joint box's top";
		// B reaches furthest right, 400 + 192 = 592, and C furthest down, 700 + 108 = 808. Less
		// the corner at (50, 100), that makes the group 542 by 708.
		EXPECT_EQ(inner->cx, uint32_t(std::ceil(400.0f + 192.0f - 50.0f)));
		EXPECT_EQ(inner->cy, uint32_t(std::ceil(700.0f + 108.0f - 100.0f)));
		// Members keep their ids when they move to the inner scene; the group takes the holder's
		// next one, 4.
		EXPECT_EQ(item_ids(holder), (std::vector<int64_t>{4}));
		EXPECT_EQ(item_ids(inner), (std::vector<int64_t>{1, 2, 3}));
		EXPECT_EQ(items[0]->parent, inner);
	}
}

TEST_F(scene_groups_test, GroupingWithAStrangerAGroupOrAnItemTwiceChangesNothing)
{
	vuk_scene *holder = scene("Holder");
	vuk_scene *other = scene("Other");
	vuk_sceneitem *mine = placed(holder, "A", 0, 0);
	vuk_sceneitem *stranger = placed(other, "B", 0, 0);
	vuk_sceneitem *with_stranger[] = {mine, stranger};
	// The first entry is valid and the second is not, so a version that moved items while still
	// checking the list would already have taken A out of the holder. The parent and id checks at
	// the end would show that.
	EXPECT_EQ(vuk_scene_insert_group(holder, "Group", with_stranger, 2), nullptr);

	vuk_sceneitem *group = vuk_scene_add_group(holder, "Existing");
	vuk_sceneitem *with_group[] = {mine, group};
	EXPECT_EQ(vuk_scene_insert_group(holder, "Group", with_group, 2), nullptr);
	vuk_sceneitem *twice[] = {mine, mine};
	EXPECT_EQ(vuk_scene_insert_group(holder, "Group", twice, 2), nullptr);
	EXPECT_EQ(item_ids(holder), (std::vector<int64_t>{1, 2}));
	EXPECT_EQ(mine->parent, holder);
	// The three refused calls all used this name and the group made on purpose is called
	// "Existing", so one lookup covers them all.
	EXPECT_EQ(vuk_get_source_by_name("Group"), nullptr) << "no group source was made";
}

TEST_F(scene_groups_test, AnEmptyGroupHasNoSizeAndAnnouncesOnlyARefresh)
{
	vuk_scene *holder = scene("Holder");
	placed(holder, "A", 0, 0);
	// Listening starts after A is added, so that A's own item_add is not in the log.
	scene_test_support::listen_to_signals(holder, {"item_add", "refresh"});
	vuk_sceneitem *quiet = vuk_scene_add_group(holder, "Quiet");
	vuk_sceneitem *loud = vuk_scene_add_group2(holder, "Loud", true);
	EXPECT_EQ(item_ids(holder), (std::vector<int64_t>{1, 2, 3}));
	// Only the group added with the flag set to true gives a refresh, and neither gives an
	// item_add. The -1 stands where other signals show an item's id.
	EXPECT_EQ(scene_signals(), (std::vector<std::string>{"refresh -1"}));
	EXPECT_EQ(vuk_sceneitem_group_get_scene(quiet)->cx, 0u);
	EXPECT_EQ(vuk_source_get_height(loud->source), 0u);
	EXPECT_TRUE(vuk_sceneitem_is_group(loud));
}

TEST_F(scene_groups_test, UngroupingPutsCopiesInTheGroupsPlaceWithTheirBindings)
{
	vuk_scene *holder = scene("Holder");
	placed(holder, "Below", 0, 0);
	vuk_sceneitem *a = placed(holder, "A", 100, 100);
	vuk_sceneitem *b = placed(holder, "B", 300, 500);
	placed(holder, "Above", 0, 0);
	scene_test_support::bind_show_key(a, "VUK_KEY_F5");
	// Taken before the grouping, so the final comparison spans the whole round trip of grouping
	// and ungrouping.
	const canvas_box a_before = box_on_canvas(a, nullptr);
	const canvas_box b_before = box_on_canvas(b, nullptr);
	vuk_sceneitem *members[] = {a, b};
	vuk_sceneitem *group = vuk_scene_insert_group(holder, "Group", members, 2);
	ASSERT_NE(group, nullptr);
	// Group 5 stands where A and B (2 and 3) stood, between Below and Above, and not at the end of
	// the list.
	EXPECT_EQ(item_ids(holder), (std::vector<int64_t>{1, 5, 4}));

	// The members go with the group's source, on the destruction thread.
	vuk_source *a_source = a->source;
	vuk_source *b_source = b->source;
	scene_test_support::listen_to_signals(holder, {"item_remove", "refresh"});
	vuk_sceneitem_group_ungroup2(group, true);
	EXPECT_EQ(scene_signals(), (std::vector<std::string>{"item_remove 5", "refresh -1"}));
	// The copies get fresh ids, 6 and 7, in the slot the group had, and in the members' order.
	// From here on the test uses the copies and the saved sources, as the old item pointers may
	// already be freed.
	EXPECT_EQ(item_ids(holder), (std::vector<int64_t>{1, 6, 7, 4}));
	vuk_sceneitem *a_copy = vuk_scene_find_sceneitem_by_id(holder, 6);
	vuk_sceneitem *b_copy = vuk_scene_find_sceneitem_by_id(holder, 7);
	EXPECT_EQ(a_copy->source, a_source);
	EXPECT_EQ(b_copy->source, b_source);
	EXPECT_TRUE(a_copy->update_transform.load()) << "the copy is recomputed by the next pass";
	// Runs the pass that recomputes marked items; until then the copies' box transforms are out of
	// date and could not be compared.
	vuk_scene_prune_sources(holder);
	expect_same_place(a_before, box_on_canvas(a_copy, nullptr), "A");
	expect_same_place(b_before, box_on_canvas(b_copy, nullptr), "B");
	EXPECT_EQ(scene_test_support::show_keys(a_copy), (std::vector<std::string>{"VUK_KEY_F5"}));
	EXPECT_EQ(vuk_scene_get_group(holder, "Group"), nullptr);
}

TEST_F(scene_groups_test, AnItemMovesInAndOutOfAGroup)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *a = placed(holder, "A", 100, 100);
	vuk_sceneitem *b = placed(holder, "B", 400, 300);
	vuk_sceneitem *members[] = {a};
	vuk_sceneitem *group = vuk_scene_insert_group(holder, "Group", members, 1);
	vuk_scene *inner = vuk_sceneitem_group_get_scene(group);

	scene_test_support::listen_to_signals(holder, {"refresh"});
	vuk_sceneitem_group_add_item(group, b);
	// The newcomer goes to the head of the group's list, ahead of A.
	EXPECT_EQ(item_ids(inner), (std::vector<int64_t>{2, 1}));
	EXPECT_EQ(b->parent, inner);
	vec2 stored;
	vuk_sceneitem_get_pos(b, &stored);
	EXPECT_NEAR(stored.x, 400.0f, 0.5f) << "its values are kept, now read in the group's space";

	// B is measured again here because joining did move it: its stored 400 now counts from the
	// group's left edge at 100, so it lies at about 500 on the canvas. Leaving, unlike joining,
	// must keep the place.
	const canvas_box b_inside = box_on_canvas(b, group);
	vuk_sceneitem_group_remove_item(group, b);
	// B returns with its old id 2 and is listed just before the group.
	EXPECT_EQ(item_ids(holder), (std::vector<int64_t>{2, 3}));
	expect_same_place(b_inside, box_on_canvas(b, nullptr), "leaving keeps the place");

	const canvas_box a_inside = box_on_canvas(a, group);
	vec2 group_pos;
	vuk_sceneitem_get_pos(group, &group_pos);
	vuk_sceneitem_group_remove_item(group, a);
	EXPECT_EQ(inner->cx, 0u) << "an emptied group has no size";
	EXPECT_EQ(inner->cy, 0u);
	vec2 after;
	vuk_sceneitem_get_pos(group, &after);
	EXPECT_FLOAT_EQ(after.x, group_pos.x) << "and keeps its position";
	expect_same_place(a_inside, box_on_canvas(a, nullptr), "A");
	// One refresh for the addition and one for each of the two removals; the grouping itself came
	// before the listener.
	EXPECT_EQ(scene_signals(), (std::vector<std::string>{"refresh -1", "refresh -1", "refresh -1"}));
}

TEST_F(scene_groups_test, AddingAndRemovingRefuseWhatDoesNotBelong)
{
	vuk_scene *holder = scene("Holder");
	vuk_scene *other = scene("Other");
	vuk_sceneitem *a = placed(holder, "A", 0, 0);
	vuk_sceneitem *members[] = {a};
	vuk_sceneitem *group = vuk_scene_insert_group(holder, "Group", members, 1);
	vuk_sceneitem *second = vuk_scene_add_group(holder, "Second");
	vuk_sceneitem *stranger = placed(other, "Stranger", 0, 0);
	vuk_sceneitem *outside = placed(holder, "Outside", 0, 0);
	vuk_scene *inner = vuk_sceneitem_group_get_scene(group);
	scene_test_support::listen_to_signals(holder, {"refresh"});

	// In order: the group itself, another group, an item already inside, an item of another scene,
	// and a target that is no group. The removals then try an item still in the holder, one of
	// another scene, and one that sits in a different group.
	vuk_sceneitem_group_add_item(group, group);
	vuk_sceneitem_group_add_item(group, second);
	vuk_sceneitem_group_add_item(group, a);
	vuk_sceneitem_group_add_item(group, stranger);
	vuk_sceneitem_group_add_item(outside, a);
	vuk_sceneitem_group_remove_item(group, outside);
	vuk_sceneitem_group_remove_item(group, stranger);
	vuk_sceneitem_group_remove_item(second, a);

	EXPECT_EQ(item_ids(holder), (std::vector<int64_t>{2, 3, 4}));
	EXPECT_EQ(item_ids(inner), (std::vector<int64_t>{1}));
	EXPECT_EQ(item_ids(other), (std::vector<int64_t>{1}));
	EXPECT_TRUE(scene_signals().empty());
}

TEST_F(scene_groups_test, ADeferredGroupIsNotResized)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *group = vuk_scene_add_group(holder, "Group");
	vuk_sceneitem_defer_group_resize_begin(group);
	// The argument is evaluated first, so the item is briefly in the holder before it joins the
	// group.
	vuk_sceneitem_group_add_item(group, placed(holder, "A", 10, 10));
	EXPECT_EQ(vuk_sceneitem_group_get_scene(group)->cx, 0u);
	vuk_sceneitem_defer_group_resize_end(group);
	// Ending the deferral does not resize; it only leaves a flag for the next pass, which then
	// gives 192 because the item's offset of 10 is not counted in the width.
	EXPECT_TRUE(group->update_group_resize.load());
	vuk_scene_prune_sources(holder);
	EXPECT_EQ(vuk_sceneitem_group_get_scene(group)->cx, 192u) << "the next pass resizes it";
	EXPECT_FALSE(group->update_group_resize.load());
}

TEST_F(scene_groups_test, TypeTestsAndLookupsTellScenesFromGroups)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *a = placed(holder, "A", 0, 0);
	vuk_sceneitem *members[] = {a};
	vuk_sceneitem *group = vuk_scene_insert_group(holder, "Group", members, 1);
	vuk_source *group_source = vuk_sceneitem_get_source(group);

	EXPECT_TRUE(vuk_source_type_is_group("group"));
	// The type id is matched exactly, including case; "Group" is merely the name this test gives
	// its group.
	EXPECT_FALSE(vuk_source_type_is_group("Group"));
	EXPECT_FALSE(vuk_source_type_is_group(nullptr));
	EXPECT_TRUE(vuk_source_type_is_scene("scene"));
	EXPECT_TRUE(vuk_source_is_group(group_source));
	EXPECT_FALSE(vuk_source_is_scene(group_source));
	EXPECT_TRUE(vuk_source_is_scene(vuk_scene_get_source(holder)));
	// A group also holds a scene inside, yet the scene lookup refuses its source and the group
	// lookup refuses a plain scene's. Code that accepts both has to try both.
	EXPECT_EQ(vuk_scene_from_source(group_source), nullptr);
	EXPECT_EQ(vuk_group_from_source(group_source), vuk_sceneitem_group_get_scene(group));
	EXPECT_EQ(vuk_group_from_source(vuk_scene_get_source(holder)), nullptr);
	EXPECT_TRUE(vuk_scene_is_group(vuk_sceneitem_group_get_scene(group)));
	EXPECT_FALSE(vuk_scene_is_group(holder));

	EXPECT_EQ(vuk_scene_get_group(holder, "Group"), group);
	EXPECT_EQ(vuk_scene_get_group(holder, ""), nullptr);
	// Finds the group that contains an item. The group's own item lies directly in the holder, so
	// it has none.
	EXPECT_EQ(vuk_sceneitem_get_group(holder, a), group);
	EXPECT_EQ(vuk_sceneitem_get_group(holder, group), nullptr);
	EXPECT_EQ(vuk_sceneitem_group_get_scene(a), nullptr);
}

// The group's last holder goes first; its items leave during the final free on the destruction
// thread, where a listener asking for the group back must be refused, not read a freed record.
TEST_F(scene_groups_test, AGroupFreedOnTheDestructionThreadRefusesNewReferences)
{
	vuk_scene *holder = scene("Holder");
	vuk_sceneitem *members[] = {placed(holder, "A", 0, 0)};
	vuk_sceneitem *group = vuk_scene_insert_group(holder, "Group", members, 1);
	vuk_source *group_source = vuk_sceneitem_get_source(group);

	// The counters are atomic because the listener runs on the destruction thread while they
	// belong to the test's thread. They live on the test's stack, so the test must not end before
	// that thread is done with them.
	struct removal_log {
		std::atomic<int> removals{0};
		std::atomic<int> references{0};
	} log;
	// Connected to the group's own source, as the item leaves the inner scene and not the holder.
	signal_handler_connect(
		vuk_source_get_signal_handler(group_source), "item_remove",
		[](void *data, calldata *params) {
			auto *seen = static_cast<removal_log *>(data);
			vuk_scene *scene = static_cast<vuk_scene *>(calldata_ptr(params, "scene"));
			if (vuk_scene *held = vuk_scene_get_ref(scene)) {
				seen->references++;
				vuk_scene_release(held);
			}
			seen->removals++;
		},
		&log);

	vuk_sceneitem_remove(group);
	// Everything queued for the destruction thread has run once this waiting task has.
	vuk_queue_task(
		VUK_TASK_DESTROY, [](void *) {}, nullptr, true);
	// Shows that the listener really ran; without it, a count of zero references would prove
	// nothing.
	EXPECT_EQ(log.removals.load(), 1);
	EXPECT_EQ(log.references.load(), 0);
}

} // namespace
