// Item ordering: the four moves, moves to an index, whole new orders of a scene, and new orders of
// a scene with its groups that move items in and out of groups.
#include "libvuk/vuk-scene-test-support.hpp"

#include "libvuk/graphics/vec4.h"

namespace {

using scene_test_support::item_ids;
using scene_test_support::scene_signals;

// Checks the order of a scene's item list after single moves, moves to an index and whole new
// orders, some of which carry items into or out of a group. Ids are listed from bottom to top
// throughout. order_test_canvas_corner() maps an item's box corner to the canvas, multiplying by
// the group's draw transform for an item inside one, so a place can be compared before and after
// the parent changes. Only reorder signals are recorded, and a refused order must leave the lists
// and the signals untouched.
vec2 order_test_canvas_corner(const vuk_sceneitem *item, const vuk_sceneitem *group)
{
	matrix4 transform = item->box_transform;
	if (group)
		matrix4_mul(&transform, &item->box_transform, &group->draw_transform);
	vec4 point;
	vec4_set(&point, 0.0f, 0.0f, 0.0f, 1.0f);
	vec4_transform(&point, &point, &transform);
	vec2 corner;
	vec2_set(&corner, point.x, point.y);
	return corner;
}

class scene_order_test : public scene_test {
      protected:
	// A (id 1) at the bottom, then B (2) and C (3).
	vuk_scene *abc(std::vector<vuk_sceneitem *> &items)
	{
		vuk_scene *holder = scene("Holder");
		for (const char *name : {"A", "B", "C"})
			items.push_back(vuk_scene_add(holder, input(name)));
		scene_test_support::listen_to_signals(holder, {"reorder"});
		return holder;
	}
};

// item is an index into what abc() filled, so item 0 has id 1. Moving item 0 to the top turns 1,
// 2, 3 into 2, 3, 1.
struct move_case {
	size_t item;
	vuk_order_move movement;
	std::vector<int64_t> order;
};

TEST_F(scene_order_test, TheFourMovesAlwaysAnnounceAReorder)
{
	const move_case cases[] = {
		{2, VUK_ORDER_MOVE_UP, {1, 2, 3}},     {1, VUK_ORDER_MOVE_DOWN, {2, 1, 3}},
		{0, VUK_ORDER_MOVE_DOWN, {1, 2, 3}},   {0, VUK_ORDER_MOVE_TOP, {2, 3, 1}},
		{2, VUK_ORDER_MOVE_BOTTOM, {3, 1, 2}}, {0, VUK_ORDER_MOVE_UP, {2, 1, 3}},
	};
	for (const move_case &c : cases) {
		std::vector<vuk_sceneitem *> items;
		vuk_scene *holder = abc(items);
		// The signal list is shared between the passes, so each one starts it empty.
		scene_signals().clear();
		vuk_sceneitem_set_order(items[c.item], c.movement);
		EXPECT_EQ(item_ids(holder), c.order) << "item " << c.item << " move " << c.movement;
		// One signal comes even when the order stays the same, as when the top item moves up.
		EXPECT_EQ(scene_signals(), (std::vector<std::string>{"reorder -1"}));
	}
}

struct position_case {
	size_t item;
	int position;
	std::vector<int64_t> order;
};

TEST_F(scene_order_test, MovingToAPositionCountsFromTheBottom)
{
	const position_case cases[] = {
		{2, 0, {3, 1, 2}}, {0, 5, {2, 3, 1}}, {2, -1, {1, 3, 2}}, {0, 1, {2, 1, 3}}, {0, 2, {2, 3, 1}},
	};
	// Index 0 is the bottom. Position 5 lies past the end and puts A on top, while -1 puts C at
	// index 1, giving 1, 3, 2.
	for (const position_case &c : cases) {
		std::vector<vuk_sceneitem *> items;
		vuk_scene *holder = abc(items);
		vuk_sceneitem_set_order_position(items[c.item], c.position);
		EXPECT_EQ(item_ids(holder), c.order) << "item " << c.item << " to " << c.position;
		// The position read back must be the item's index in the expected order, also where the
		// one asked for was out of range.
		EXPECT_EQ(vuk_sceneitem_get_order_position(items[c.item]),
			  int(std::find(c.order.begin(), c.order.end(), items[c.item]->id) - c.order.begin()));
	}

	vuk_scene *single = scene("Single");
	vuk_sceneitem *only = vuk_scene_add(single, input("Only"));
	vuk_sceneitem_set_order_position(only, 3);
	EXPECT_EQ(item_ids(single), (std::vector<int64_t>{1}));
}

TEST_F(scene_order_test, AWholeOrderMustHoldEveryItemOnceInAnotherOrder)
{
	std::vector<vuk_sceneitem *> items;
	vuk_scene *holder = abc(items);
	vuk_sceneitem *stranger = vuk_scene_add(scene("Other"), input("D"));
	// In turn: the order the scene already has, one item left out, and all items plus one from
	// another scene.
	const std::vector<std::vector<vuk_sceneitem *>> refused = {
		{items[0], items[1], items[2]},
		{items[2], items[0]},
		{items[2], items[1], items[0], stranger},
	};
	for (const auto &order : refused)
		EXPECT_FALSE(vuk_scene_reorder_items(holder, order.data(), order.size()));
	EXPECT_TRUE(scene_signals().empty());
	// A count of 0 is refused although the pointer is valid.
	EXPECT_FALSE(vuk_scene_reorder_items(holder, items.data(), 0));

	vuk_sceneitem *reversed[] = {items[2], items[1], items[0]};
	EXPECT_TRUE(vuk_scene_reorder_items(holder, reversed, 3));
	EXPECT_EQ(item_ids(holder), (std::vector<int64_t>{3, 2, 1}));
	EXPECT_EQ(scene_signals(), (std::vector<std::string>{"reorder -1"}));
	// Both ends of the linked list must be closed again: id 1 is now the last item and id 3 the
	// first.
	EXPECT_EQ(items[0]->next, nullptr);
	EXPECT_EQ(items[2]->prev, nullptr);
}

class scene_tree_order_test : public scene_order_test {
      protected:
	void SetUp() override
	{
		scene_order_test::SetUp();
		// All inputs measure 100 by 50, so the group sizes expected below can be worked out from
		// the positions.
		scene_test_support::video_input_size() = {100, 50};
		holder = scene("Holder");
		a = placed("A", 10, 10);
		b = placed("B", 200, 100);
		c = placed("C", 600, 400);
		vuk_sceneitem *members[] = {a, b};
		// A and B keep the ids 1 and 2 inside the group. The group itself gets id 4 and lies below
		// C, so the scene lists 4, 3.
		group = vuk_scene_insert_group(holder, "Group", members, 2);
		scene_test_support::listen_to_signals(holder, {"reorder"});
	}

	vuk_sceneitem *placed(const char *name, float x, float y)
	{
		vuk_sceneitem *item = vuk_scene_add(holder, input(name));
		vec2 pos;
		vec2_set(&pos, x, y);
		vuk_sceneitem_set_pos(item, &pos);
		return item;
	}

	vuk_scene *inner() const { return vuk_sceneitem_group_get_scene(group); }

	vuk_scene *holder = nullptr;
	vuk_sceneitem *a = nullptr, *b = nullptr, *c = nullptr, *group = nullptr;
};

TEST_F(scene_tree_order_test, TheCurrentTreeChangesNothing)
{
	// Each entry pairs a group with an item, and a null group means the scene itself. Entries run
	// from bottom to top, with a group's members straight after the group's own entry.
	const vuk_item_order_entry current[] = {{nullptr, group}, {group, a}, {group, b}, {nullptr, c}};
	EXPECT_FALSE(vuk_scene_reorder_items2(holder, current, 4));
	EXPECT_TRUE(scene_signals().empty());
}

TEST_F(scene_tree_order_test, AnInnerItemMovedOutKeepsItsPlaceAndItsBindings)
{
	scene_test_support::bind_show_key(b, "VUK_KEY_F7");
	const vec2 before = order_test_canvas_corner(b, group);
	const vuk_item_order_entry order[] = {{nullptr, group}, {group, a}, {nullptr, c}, {nullptr, b}};
	EXPECT_TRUE(vuk_scene_reorder_items2(holder, order, 4));
	EXPECT_EQ(scene_signals(), (std::vector<std::string>{"reorder -1"}));
	EXPECT_EQ(item_ids(holder), (std::vector<int64_t>{4, 3, 2}));
	EXPECT_EQ(item_ids(inner()), (std::vector<int64_t>{1}));
	EXPECT_EQ(b->parent, holder);
	const vec2 after = order_test_canvas_corner(b, nullptr);
	// The corner goes through different matrices before and after, so half a unit is allowed for
	// rounding.
	EXPECT_NEAR(after.x, before.x, 0.5f);
	EXPECT_NEAR(after.y, before.y, 0.5f);
	EXPECT_EQ(inner()->cx, 100u) << "the group is resized to A alone";
	EXPECT_EQ(inner()->cy, 50u);
	EXPECT_EQ(scene_test_support::show_keys(b), (std::vector<std::string>{"VUK_KEY_F7"}));
}

TEST_F(scene_tree_order_test, AnItemPlacedAfterTheGroupsEntriesJoinsIt)
{
	const vec2 before = order_test_canvas_corner(c, nullptr);
	// C stands between A and B here, so the group must list 1, 3, 2 and not simply append the
	// newcomer.
	const vuk_item_order_entry order[] = {{nullptr, group}, {group, a}, {group, c}, {group, b}};
	EXPECT_TRUE(vuk_scene_reorder_items2(holder, order, 4));
	EXPECT_EQ(item_ids(holder), (std::vector<int64_t>{4}));
	EXPECT_EQ(item_ids(inner()), (std::vector<int64_t>{1, 3, 2}));
	const vec2 after = order_test_canvas_corner(c, group);
	EXPECT_NEAR(after.x, before.x, 0.5f);
	EXPECT_NEAR(after.y, before.y, 0.5f);
	// From A's left edge at 10 to C's right edge at 600 + 100, which makes 690.
	EXPECT_EQ(inner()->cx, 600u + 100u - 10u);
}

TEST_F(scene_tree_order_test, TreesThatLoseOrRepeatItemsAreRefused)
{
	vuk_sceneitem *stranger = vuk_scene_add(scene("Other"), input("D"));
	// In turn: B left out, a foreign item added, A given twice, B cut off from the group's other
	// entries, a member ahead of its group, and C swapped for a foreign item so that the count
	// still fits.
	const std::vector<std::vector<vuk_item_order_entry>> refused = {
		{{nullptr, group}, {group, a}, {nullptr, c}},
		{{nullptr, group}, {group, a}, {group, b}, {nullptr, c}, {nullptr, stranger}},
		{{nullptr, group}, {group, a}, {group, a}, {nullptr, c}},
		{{nullptr, group}, {group, a}, {nullptr, c}, {group, b}},
		{{group, a}, {nullptr, group}, {group, b}, {nullptr, c}},
		{{nullptr, group}, {group, a}, {group, b}, {nullptr, stranger}},
	};
	for (const auto &order : refused)
		EXPECT_FALSE(vuk_scene_reorder_items2(holder, order.data(), order.size()));
	EXPECT_TRUE(scene_signals().empty());
	// Both levels are checked, since a refusal after part of the work could leave the scene or the
	// group changed.
	EXPECT_EQ(item_ids(holder), (std::vector<int64_t>{4, 3}));
	EXPECT_EQ(item_ids(inner()), (std::vector<int64_t>{1, 2}));
	EXPECT_FALSE(vuk_scene_reorder_items2(holder, nullptr, 4));
}

} // namespace
