// The preview's editing arithmetic on plain values: hit tests, handles, cursors, snapping, the
// resize, crop and rotation of an item, the placement of the picture and the zoom levels.
#include "main-window/preview/preview-geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds the transform that takes the unit square to an item's box: (u, v) lands at the origin
// plus u times the x side plus v times the y side. For plainBox, (1, 1) gives (100 + 200, 100 +
// 100) = (300, 200).
matrix4 BoxMatrix(float ox, float oy, float xx, float xy, float yx, float yy)
{
	matrix4 m;
	matrix4_identity(&m);
	vec4_set(&m.x, xx, xy, 0.0f, 0.0f);
	vec4_set(&m.y, yx, yy, 0.0f, 0.0f);
	vec4_set(&m.t, ox, oy, 0.0f, 1.0f);
	return m;
}

matrix4 Identity()
{
	matrix4 m;
	matrix4_identity(&m);
	return m;
}

// 200 x 100 at (100, 100); the same turned by 90 degrees about (500, 100); one of no width.
const matrix4 plainBox = BoxMatrix(100, 100, 200, 0, 0, 100);
// Its x side points down and its y side points left, so it covers x from 400 to 500 and y from 100
// to 300.
const matrix4 turnedBox = BoxMatrix(500, 100, 0, 200, -100, 0);
// With a zero x side the matrix has no inverse, so a point cannot be mapped back into the box.
const matrix4 flatBox = BoxMatrix(100, 100, 0, 0, 0, 100);

SnapSettings Snap(bool enabled, bool screen, bool center, float distance = 10.0f)
{
	SnapSettings snap;
	snap.enabled = enabled;
	snap.screen = screen;
	snap.center = center;
	snap.distance = distance;
	return snap;
}

vec3 Point3(float x, float y)
{
	vec3 v;
	vec3_set(&v, x, y, 0.0f);
	return v;
}

// Describes a full-canvas item whose handle is dragged to (x, y). Both transforms are the
// identity, so item and canvas coordinates are equal and the expected numbers can be read straight
// from the mouse position. Tests change single fields from there.
StretchInput Stretch(ItemHandle handle, float x, float y)
{
	StretchInput in;
	in.handle = handle;
	in.mouse = Vec2(x, y);
	in.itemSize = Vec2(1920, 1080);
	in.itemToCanvas = Identity();
	in.canvasToItem = Identity();
	in.sourceWidth = 1920;
	in.sourceHeight = 1080;
	in.alignment = VUK_ALIGN_LEFT | VUK_ALIGN_TOP;
	in.canvas = Vec2(1920, 1080);
	in.snap = Snap(true, true, false);
	return in;
}

// The mouse height stays at the middle, 540, because only the left and right handles are tried.
CropInput Crop(ItemHandle handle, float x, uint32_t alignment)
{
	CropInput in;
	in.handle = handle;
	in.mouse = Vec2(x, 540);
	in.scale = Vec2(1, 1);
	in.itemSize = Vec2(1920, 1080);
	in.alignment = alignment;
	return in;
}

float Degrees(float radians)
{
	return radians * 57.29578f;
}

float Radians(float degrees)
{
	return degrees / 57.29578f;
}

} // namespace

TEST(PreviewGeometry, HitTestsFindPointsInsidePlainTurnedAndNeverDegenerateBoxes)
{
	struct HitCase {
		const matrix4 *box;
		float x, y;
		bool inside;
	};
	// The corners belong to the box, while one pixel outside does not. The flat box contains
	// nothing, not even a point on its own line.
	const HitCase cases[] = {
		{&plainBox, 100, 100, true},  {&plainBox, 300, 200, true},   {&plainBox, 200, 150, true},
		{&plainBox, 99, 150, false},  {&plainBox, 200, 201, false},  {&turnedBox, 450, 200, true},
		{&turnedBox, 401, 299, true}, {&turnedBox, 550, 200, false}, {&turnedBox, 450, 310, false},
		{&flatBox, 100, 150, false},
	};
	for (const HitCase &c : cases)
		EXPECT_EQ(ItemBoxContains(*c.box, Vec2(c.x, c.y)), c.inside) << c.x << ", " << c.y;
	EXPECT_TRUE(BoxTransformDegenerate(flatBox));
	EXPECT_FALSE(BoxTransformDegenerate(turnedBox));
}

TEST(PreviewGeometry, ItemBoxSizeIsTheBoundsOrTheCroppedSourceTimesScale)
{
	ItemSizeFacts facts;
	facts.sourceWidth = 100;
	facts.sourceHeight = 50;
	// The order is left, top, right, bottom. The width is (100 - 10 - 20) * 2 = 140 and the height
	// (50 - 5) * -1 = -45, so a mirrored item keeps its negative size.
	facts.crop = {10, 5, 20, 0};
	facts.scale = Vec2(2.0f, -1.0f);
	vec2 size = ItemBoxSize(facts);
	EXPECT_FLOAT_EQ(size.x, 140.0f);
	EXPECT_FLOAT_EQ(size.y, -45.0f);

	// The crops add up to 160 of 100 pixels, and the size stops at zero instead of turning
	// negative.
	facts.crop = {80, 0, 80, 0};
	EXPECT_FLOAT_EQ(ItemBoxSize(facts).x, 0.0f);

	// Bounds take the place of the source size, crop and scale altogether, so the excessive crop
	// above no longer matters.
	facts.hasBounds = true;
	facts.bounds = Vec2(300, 200);
	size = ItemBoxSize(facts);
	EXPECT_FLOAT_EQ(size.x, 300.0f);
	EXPECT_FLOAT_EQ(size.y, 200.0f);
}

TEST(PreviewGeometry, TheNearestHandleWithinReachIsTaken)
{
	struct HandleCase {
		const matrix4 *box;
		float x, y;
		ItemHandle handle;
	};
	// The rotation handle stands 30 above the top centre, here at (200, 70). The point (200, 90)
	// is 10 from the top handle and 20 from the rotation handle, both beyond the radius of 6.
	const HandleCase cases[] = {
		{&plainBox, 100, 100, ItemHandle::Top | ItemHandle::Left},
		{&plainBox, 203, 101, ItemHandle::Top},
		{&plainBox, 296, 150, ItemHandle::Right},
		{&plainBox, 300, 205, ItemHandle::Bottom | ItemHandle::Right},
		{&plainBox, 200, 70, ItemHandle::Rotation},
		{&plainBox, 200, 90, ItemHandle::None},
		{&plainBox, 150, 150, ItemHandle::None},
		// Turned by 90 degrees its top edge faces right, and the rotation handle lies beyond it.
		{&turnedBox, 530, 200, ItemHandle::Rotation},
		{&turnedBox, 500, 100, ItemHandle::Top | ItemHandle::Left},
	};
	for (const HandleCase &c : cases) {
		HandleSearch search;
		search.point = Vec2(c.x, c.y);
		search.radius = 6.0f;
		// The best distance is passed in and out, so a search over several items can carry it
		// along; it starts at the radius, which limits the reach.
		float best = search.radius;
		EXPECT_EQ(uint32_t(NearestHandle(*c.box, Identity(), search, best)), uint32_t(c.handle))
			<< c.x << ", " << c.y;
	}
}

TEST(PreviewGeometry, AHandleCloserThanTheBestSoFarIsNeededToWin)
{
	HandleSearch search;
	// Two pixels from the top left corner: too far to beat a best of 1, but near enough for 6,
	// after which the best becomes 2.
	search.point = Vec2(102, 100);
	search.radius = 6.0f;
	float best = 1.0f;
	EXPECT_EQ(NearestHandle(plainBox, Identity(), search, best), ItemHandle::None);
	best = 6.0f;
	EXPECT_EQ(NearestHandle(plainBox, Identity(), search, best), ItemHandle::Top | ItemHandle::Left);
	EXPECT_FLOAT_EQ(best, 2.0f);
}

TEST(PreviewGeometry, TheRotationHandleOfAGroupMemberTurnsWithTheGroup)
{
	// The group's draw transform turns by 90 degrees and moves by (1000, 0).
	const matrix4 group = BoxMatrix(1000, 0, 0, 1, -1, 0);
	HandleSearch search;
	search.radius = 6.0f;
	search.groupRotation = 90.0f;
	// The box's top centre (200, 100) lands at (900, 200); 30 beyond it, turned with the group.
	search.point = Vec2(930, 200);
	float best = search.radius;
	EXPECT_EQ(NearestHandle(plainBox, group, search, best), ItemHandle::Rotation);
}

TEST(PreviewGeometry, HandleCursorsFollowRotationAndMirroring)
{
	struct CursorCase {
		ItemHandle handle;
		float rot;
		float scaleX, scaleY;
		Qt::CursorShape shape;
	};
	const ItemHandle topLeft = ItemHandle::Top | ItemHandle::Left;
	const ItemHandle topRight = ItemHandle::Top | ItemHandle::Right;
	// Angles turn clockwise on the screen: at 45 degrees the left handle faces the upper left and
	// takes that diagonal. Mirroring one axis swaps the two diagonals.
	const CursorCase cases[] = {
		{ItemHandle::Left, 0, 1, 1, Qt::SizeHorCursor},    {ItemHandle::Top, 0, 1, 1, Qt::SizeVerCursor},
		{topLeft, 0, 1, 1, Qt::SizeFDiagCursor},           {topRight, 0, 1, 1, Qt::SizeBDiagCursor},
		{ItemHandle::Left, 90, 1, 1, Qt::SizeVerCursor},   {ItemHandle::Right, 90, 1, 1, Qt::SizeVerCursor},
		{ItemHandle::Left, 45, 1, 1, Qt::SizeFDiagCursor}, {ItemHandle::Bottom, 45, 1, 1, Qt::SizeBDiagCursor},
		{topRight, 45, 1, 1, Qt::SizeHorCursor},           {topLeft, 45, 1, 1, Qt::SizeVerCursor},
		{ItemHandle::Top, -90, 1, 1, Qt::SizeHorCursor},   {topLeft, 0, -1, 1, Qt::SizeBDiagCursor},
		{topLeft, 0, 1, -1, Qt::SizeBDiagCursor},          {topLeft, 135, 1, 1, Qt::SizeHorCursor},
		{topLeft, 180, 1, 1, Qt::SizeFDiagCursor},
	};
	for (const CursorCase &c : cases)
		EXPECT_EQ(HandleCursorShape(c.handle, c.rot, Vec2(c.scaleX, c.scaleY)), c.shape)
			<< uint32_t(c.handle) << " at " << c.rot;
}

TEST(PreviewGeometry, BoxSelectionEnclosesItemsByPointCornerOrCrossingEdge)
{
	struct BoxCase {
		const matrix4 *box;
		float x1, y1, x2, y2;
		bool enclosed;
	};
	const BoxCase cases[] = {
		{&plainBox, 0, 0, 400, 400, true},      // all corners inside
		{&plainBox, 150, 120, 160, 130, true},  // the box lies inside the item
		{&plainBox, 120, 50, 140, 250, true},   // only edges cross
		{&plainBox, 400, 400, 500, 500, false}, // apart
		{&plainBox, 0, 0, 99, 99, false},       // short of the corner
		{&turnedBox, 420, 150, 430, 160, true}, // a turned item around the whole box
		{&flatBox, 0, 0, 50, 50, false},
	};
	for (const BoxCase &c : cases)
		EXPECT_EQ(BoxEnclosesItem(*c.box, Vec2(c.x1, c.y1), Vec2(c.x2, c.y2)), c.enclosed)
			<< c.x1 << ", " << c.y1 << " - " << c.x2 << ", " << c.y2;
	EXPECT_TRUE(SegmentsCross(Vec2(0, 0), Vec2(10, 10), Vec2(0, 10), Vec2(10, 0)));
	// Segments that only share an end point do not count as crossing.
	EXPECT_FALSE(SegmentsCross(Vec2(0, 0), Vec2(10, 0), Vec2(10, 0), Vec2(10, 10)));
}

TEST(PreviewGeometry, CanvasSnapPullsEdgesAndCentreWithinTheDistance)
{
	struct SnapCase {
		float tlX, brX;
		bool center;
		float offset;
	};
	// An edge 11 away is out of reach. From 5 to 1915 both edges are 5 off, and the left one wins
	// with -5. From 8 to 1908 the middle is 958, and its pull of 2 towards 960 wins over the left
	// edge's -8.
	const SnapCase cases[] = {
		{9, 109, false, -9}, {-9, 91, false, 9},    {1815, 1915, false, 5}, {5, 1915, false, -5},
		{11, 111, false, 0}, {912, 1012, true, -2}, {912, 1012, false, 0},  {8, 1908, true, 2},
		{4, 1924, true, -4}, {950, 1050, true, 0},
	};
	const vec2 canvas = Vec2(1920, 1080);
	for (const SnapCase &c : cases) {
		const vec3 offset =
			CanvasSnapOffset(Point3(c.tlX, 500), Point3(c.brX, 600), canvas, Snap(true, true, c.center));
		EXPECT_FLOAT_EQ(offset.x, c.offset) << c.tlX << " - " << c.brX;
		// The box's middle height is 550, exactly 10 from the canvas middle of 540, and does not
		// snap: the distance itself is already out of reach.
		EXPECT_FLOAT_EQ(offset.y, 0.0f);
	}
	// With snapping switched off, an edge only 5 away stays where it is.
	const vec3 off = CanvasSnapOffset(Point3(5, 5), Point3(105, 105), canvas, Snap(false, true, true));
	EXPECT_FLOAT_EQ(off.x, 0.0f);
	const vec3 wide = CanvasSnapOffset(Point3(15, 5), Point3(115, 105), canvas, Snap(true, true, false, 20.0f));
	EXPECT_FLOAT_EQ(wide.x, -15.0f);
	EXPECT_FLOAT_EQ(wide.y, -5.0f);
}

TEST(PreviewGeometry, EdgeSnapAttractsFacingEdgesOfOverlappingItemsOnly)
{
	const vec3 tl = Point3(100, 100), br = Point3(200, 200);
	vec3 offset = Point3(0, 0);
	// The right edge at 200 is drawn to the other item's left edge at 205, as the two overlap in
	// height.
	EdgeSnap(offset, tl, br, Vec2(205, 150), Vec2(300, 250), 10.0f);
	EXPECT_FLOAT_EQ(offset.x, 5.0f);
	EXPECT_FLOAT_EQ(offset.y, 0.0f);

	offset = Point3(0, 0);
	// The same gap of 5, but the other item starts at 300, below this one's end at 200, so it has
	// no pull.
	EdgeSnap(offset, tl, br, Vec2(205, 300), Vec2(300, 400), 10.0f);
	EXPECT_FLOAT_EQ(offset.x, 0.0f);

	offset = Point3(0, 0);
	// The other way round: the left edge at 100 goes back to the neighbour's right edge at 96.
	EdgeSnap(offset, tl, br, Vec2(0, 150), Vec2(96, 180), 10.0f);
	EXPECT_FLOAT_EQ(offset.x, -4.0f);

	// An offset that is already set, as by an earlier snap, is kept and not replaced by the 5 from
	// this neighbour.
	offset = Point3(3, 0);
	EdgeSnap(offset, tl, br, Vec2(205, 150), Vec2(300, 250), 10.0f);
	EXPECT_FLOAT_EQ(offset.x, 3.0f);
}

TEST(PreviewGeometry, KeepAspectFollowsTheDraggedSide)
{
	// Half the width asks for half the height: 960 * 1080 / 1920 = 540.
	vec2 tl = Vec2(0, 0), br = Vec2(960, 1080), size = Vec2(960, 1080);
	KeepAspect(tl, br, size, Vec2(1920, 1080), ItemHandle::Right);
	EXPECT_FLOAT_EQ(size.y, 540.0f);
	EXPECT_FLOAT_EQ(br.x, 960.0f);
	EXPECT_FLOAT_EQ(br.y, 1080.0f) << "only the dragged side moves";

	// Dragging the top sets the height, and the width follows: 540 * 1920 / 1080 = 960.
	tl = Vec2(0, 540), br = Vec2(1920, 1080), size = Vec2(1920, 540);
	KeepAspect(tl, br, size, Vec2(1920, 1080), ItemHandle::Top);
	EXPECT_FLOAT_EQ(size.x, 960.0f);
	EXPECT_FLOAT_EQ(tl.y, 540.0f);
	EXPECT_FLOAT_EQ(br.x, 1920.0f);

	// A corner has no leading side, so the box grows to cover the dragged size: the height stays
	// 1000 and the width becomes 1000 * 16 / 9, rounded to 1778.
	tl = Vec2(0, 0), br = Vec2(1000, 1000), size = Vec2(1000, 1000);
	KeepAspect(tl, br, size, Vec2(1920, 1080), ItemHandle::Bottom | ItemHandle::Right);
	EXPECT_FLOAT_EQ(size.x, 1778.0f);
	EXPECT_FLOAT_EQ(size.y, 1000.0f);
	EXPECT_FLOAT_EQ(br.x, 1778.0f);
}

TEST(PreviewGeometry, StretchingKeepsTheAspectOfAnItemWithoutBoundsUnlessShiftIsHeld)
{
	StretchResult r = StretchItemBox(Stretch(ItemHandle::Right, 960, 300));
	ASSERT_TRUE(r.applies);
	EXPECT_FALSE(r.setsBounds);
	EXPECT_FLOAT_EQ(r.scale.x, 0.5f);
	EXPECT_FLOAT_EQ(r.scale.y, 0.5f);
	EXPECT_FLOAT_EQ(r.position.x, 0.0f);
	EXPECT_FLOAT_EQ(r.position.y, 0.0f);

	StretchInput free = Stretch(ItemHandle::Right, 960, 300);
	// Shift frees the aspect here, so only the width is halved. For an item with bounds it works
	// the other way round.
	free.shift = true;
	r = StretchItemBox(free);
	EXPECT_FLOAT_EQ(r.scale.x, 0.5f);
	EXPECT_FLOAT_EQ(r.scale.y, 1.0f);
}

TEST(PreviewGeometry, StretchingAnItemWithBoundsKeepsTheAspectOnlyWithShift)
{
	StretchInput in = Stretch(ItemHandle::Right, 960, 300);
	in.hasBounds = true;
	StretchResult r = StretchItemBox(in);
	ASSERT_TRUE(r.setsBounds);
	EXPECT_FLOAT_EQ(r.bounds.x, 960.0f);
	EXPECT_FLOAT_EQ(r.bounds.y, 1080.0f);
	in.shift = true;
	r = StretchItemBox(in);
	EXPECT_FLOAT_EQ(r.bounds.x, 960.0f);
	EXPECT_FLOAT_EQ(r.bounds.y, 540.0f);
}

TEST(PreviewGeometry, DraggingTheLeftSidePastTheRightMirrorsWithoutBoundsAndReordersWithBounds)
{
	// The left side at 2100 is 180 beyond the right side at 1920, so the width is -180. The scale
	// carries the sign and the position stays with the dragged side.
	StretchResult r = StretchItemBox(Stretch(ItemHandle::Left, 2100, 300));
	EXPECT_LT(r.scale.x, 0.0f);
	EXPECT_FLOAT_EQ(r.scale.x, -180.0f / 1920.0f);
	EXPECT_FLOAT_EQ(r.position.x, 2100.0f);

	StretchInput bounded = Stretch(ItemHandle::Left, 2100, 300);
	bounded.hasBounds = true;
	r = StretchItemBox(bounded);
	// Bounds cannot be negative, so the sides are swapped: the width is 180 and the position is
	// the smaller side, 1920.
	EXPECT_FLOAT_EQ(r.bounds.x, 180.0f);
	EXPECT_FLOAT_EQ(r.position.x, 1920.0f);
}

TEST(PreviewGeometry, StretchingSnapsTheDraggedSideToTheCanvasUnlessCtrlIsHeld)
{
	StretchInput in = Stretch(ItemHandle::Right, 1915, 300);
	in.shift = true;
	// The side at 1915 is within 10 of the canvas edge and is drawn to 1920, the full width.
	EXPECT_FLOAT_EQ(StretchItemBox(in).scale.x, 1.0f);
	in.snapToCanvas = false;
	EXPECT_FLOAT_EQ(StretchItemBox(in).scale.x, 1915.0f / 1920.0f);
}

TEST(PreviewGeometry, StretchingASourceWithoutSizeDoesNothing)
{
	StretchInput in = Stretch(ItemHandle::Right, 960, 300);
	in.sourceWidth = 0;
	// The scale is the new size divided by the source size, so a zero width has no answer and the
	// result is marked as not to be applied.
	EXPECT_FALSE(StretchItemBox(in).applies);
}

TEST(PreviewGeometry, CroppingMovesTheAnchorByAlignmentAndStaysWithinTheSource)
{
	struct CropCase {
		ItemHandle handle;
		float x;
		uint32_t alignment;
		int32_t startRight;
		float width;
		vuk_item_crop crop;
		float anchorX;
	};
	const uint32_t left = VUK_ALIGN_LEFT | VUK_ALIGN_TOP;
	// At 1800 the right crop is 1920 - 1800 = 120. The anchor follows the alignment: a
	// left-aligned item keeps 0, a right-aligned one moves to 1800, and without a side bit it
	// stays at 960. At 1 the crop stops at 1918, which leaves two pixels of the source.
	const CropCase cases[] = {
		{ItemHandle::Right, 1800, left, 0, 1920, {0, 0, 120, 0}, 0},
		{ItemHandle::Left, 100, left, 0, 1920, {100, 0, 0, 0}, 100},
		{ItemHandle::Right, 1800, 0, 0, 1920, {0, 0, 120, 0}, 960},
		{ItemHandle::Right, 1800, VUK_ALIGN_RIGHT, 0, 1920, {0, 0, 120, 0}, 1800},
		{ItemHandle::Right, 1, left, 0, 1920, {0, 0, 1918, 0}, 0},
		{ItemHandle::Right, 2500, left, 0, 1920, {0, 0, 0, 0}, 0},
		{ItemHandle::Right, 2500, left, 100, 1820, {0, 0, 0, 0}, 0},
		{ItemHandle::Left, -300, left, 0, 1920, {0, 0, 0, 0}, 0},
	};
	for (const CropCase &c : cases) {
		CropInput in = Crop(c.handle, c.x, c.alignment);
		// An item already cropped by 100 on the right is only 1820 wide. Dragged outwards to 2500,
		// its crop goes back to 0 and no further.
		in.startCrop.right = c.startRight;
		in.itemSize.x = c.width;
		const CropResult r = CropItemBox(in);
		EXPECT_EQ(r.crop.left, c.crop.left) << c.x;
		EXPECT_EQ(r.crop.right, c.crop.right) << c.x;
		EXPECT_FLOAT_EQ(r.anchor.x, c.anchorX) << c.x;
	}
}

TEST(PreviewGeometry, CroppingAnItemOfZeroScaleLeavesTheCropAlone)
{
	CropInput in = Crop(ItemHandle::Right, 900, VUK_ALIGN_LEFT);
	// A zero scale cannot turn a mouse distance into source pixels, so the crop from the start of
	// the drag is returned.
	in.scale = Vec2(0, 1);
	in.startCrop = {3, 0, 4, 0};
	EXPECT_EQ(CropItemBox(in).crop.right, 4);
}

TEST(PreviewGeometry, RotationSnapsToRoundAnglesAsTheModifiersAllow)
{
	struct RotationCase {
		float degrees;
		float start;
		bool shift, ctrl;
		float snapped;
	};
	// Without modifiers, angles near a multiple of 45 or near the start angle snap, which is why
	// 33 goes back to a start of 30. Shift rounds to steps of 15, so 7 gives 0 and 8 gives 15.
	// Ctrl turns the snapping off unless shift is held too.
	const RotationCase cases[] = {
		{3.5f, 0, false, false, 0},     {6.0f, 0, false, false, 6},   {43.0f, 0, false, false, 45},
		{33.0f, 30, false, false, 30},  {3.5f, 0, false, true, 3.5f}, {7.0f, 0, true, false, 0},
		{8.0f, 0, true, false, 15},     {8.0f, 0, true, true, 15},    {268.0f, 0, false, false, 270},
		{-88.0f, 0, false, false, -90},
	};
	for (const RotationCase &c : cases)
		EXPECT_NEAR(Degrees(SnapRotation(Radians(c.degrees), c.start, c.shift, c.ctrl)), c.snapped, 1e-3)
			<< c.degrees;
}

TEST(PreviewGeometry, TheRotationHandleAngleIsZeroAboveTheCentreAndTheBoxTurnsAboutIt)
{
	EXPECT_NEAR(HandleAngle(Vec2(100, 0), Vec2(100, 100)), 0.0f, 1e-6);
	EXPECT_NEAR(Degrees(HandleAngle(Vec2(200, 100), Vec2(100, 100))), 90.0f, 1e-3);
	// A quarter turn takes the offset (-50, -20) to (20, -50), which is added to the centre at
	// (100, 100).
	const vec2 pos = RotatedPosition(Vec2(100, 100), Vec2(-50, -20), Radians(90));
	EXPECT_NEAR(pos.x, 120.0f, 1e-3);
	EXPECT_NEAR(pos.y, 50.0f, 1e-3);
}

TEST(PreviewGeometry, FitToWindowCentresTheCanvasWithAMarginOfTen)
{
	// The margins leave 980 x 580, and the width is the tighter limit. The picture is then 551
	// high, so y is 290 - 275 + 10 = 25.
	const PreviewPlacement p = FitPreview(QSize(1000, 600), 1.0, 1920, 1080);
	EXPECT_EQ(p.x, 10);
	EXPECT_EQ(p.y, 25);
	EXPECT_FLOAT_EQ(p.scale, 980.0f / 1920.0f);

	const PreviewPlacement tall = FitPreview(QSize(400, 1000), 1.0, 1920, 1080);
	EXPECT_FLOAT_EQ(tall.scale, 380.0f / 1920.0f);
	EXPECT_EQ(tall.x, 10);

	// The widget size is multiplied by the pixel ratio first: 2000 x 500 becomes 3000 x 750, and
	// 2980 x 730 within the margins, so now the height limits the scale.
	const PreviewPlacement wide = FitPreview(QSize(2000, 500), 1.5, 1920, 1080);
	EXPECT_FLOAT_EQ(wide.scale, 730.0f / 1080.0f);
	EXPECT_EQ(wide.y, 10);
	EXPECT_EQ(wide.x, 1490 - int(730 * (1920.0 / 1080.0)) / 2 + 10);
}

TEST(PreviewGeometry, FixedScalingCentresTheScaledCanvasAndAddsTheScroll)
{
	PreviewPlacement p = FixedPreview(QSize(1000, 600), 1.0, 1920, 1080, 1.0f, Vec2(0, 0));
	// Half of the 980 inside the margins less half the canvas, plus the margin: 490 - 960 + 10 =
	// -460. A canvas larger than the widget starts at a negative position.
	EXPECT_EQ(p.x, -460);
	EXPECT_EQ(p.y, -240);
	p = FixedPreview(QSize(1000, 600), 1.0, 1920, 1080, 0.5f, Vec2(30.5f, -12.0f));
	// The scroll of 30.5 is cut to whole pixels, 30.
	EXPECT_EQ(p.x, 10 + 30 + 10);
	EXPECT_EQ(p.y, 20 - 12 + 10);
}

TEST(PreviewGeometry, ZoomLevelsRunFromAnEighthToEightTimes)
{
	EXPECT_FLOAT_EQ(ScalingAmountOfLevel(0), 1.0f);
	// Each level multiplies by the 32nd root of 8, about 1.067, so 32 levels make 8 and the same
	// number down make an eighth.
	EXPECT_NEAR(ScalingAmountOfLevel(1), 1.0671f, 1e-4);
	EXPECT_NEAR(ScalingAmountOfLevel(32), 8.0f, 1e-4);
	EXPECT_NEAR(ScalingAmountOfLevel(-32), 0.125f, 1e-5);
	EXPECT_EQ(ScalingLevelOfAmount(1.0f), 0);
	// An amount between two levels gets the nearby whole level: 0.51 lies at about -10.3 and gives
	// -10.
	EXPECT_EQ(ScalingLevelOfAmount(980.0f / 1920.0f), -10);
	EXPECT_EQ(ScalingLevelOfAmount(1280.0f / 1920.0f), -6);
	EXPECT_EQ(ScalingLevelOfAmount(ScalingAmountOfLevel(17)), 17);
}

TEST(PreviewGeometry, ScrollingReachesTheMiddleOfTheWidget)
{
	// On each axis the limit is the larger of half the widget and half the picture: here 960 over
	// 500, and 540 over 300.
	vec2 limit = ScrollLimit(QSize(1000, 600), Vec2(1920, 1080));
	EXPECT_FLOAT_EQ(limit.x, 960.0f);
	EXPECT_FLOAT_EQ(limit.y, 540.0f);
	// The small picture's halves are 250 and 150, so half the widget sets the limit.
	limit = ScrollLimit(QSize(1000, 600), Vec2(500, 300));
	EXPECT_FLOAT_EQ(limit.x, 500.0f);
	EXPECT_FLOAT_EQ(limit.y, 300.0f);
}

TEST(PreviewGeometry, NudgesMoveByTheDistanceInTheirDirectionAndGroupsTurnTheMove)
{
	struct NudgeCase {
		int distance, direction;
		float x, y;
	};
	// Directions 0 to 3 are up, down, left and right, with y growing downwards; an unknown
	// direction gives no move.
	const NudgeCase cases[] = {{1, 0, 0, -1}, {1, 1, 0, 1}, {10, 2, -10, 0}, {10, 3, 10, 0}, {10, 4, 0, 0}};
	for (const NudgeCase &c : cases) {
		const vec2 offset = NudgeOffset(c.distance, c.direction);
		EXPECT_FLOAT_EQ(offset.x, c.x) << c.direction;
		EXPECT_FLOAT_EQ(offset.y, c.y) << c.direction;
	}
	// A group scaled by two and moved: the move is halved and not shifted.
	const vec2 inner = DirectionInto(BoxMatrix(500, 300, 2, 0, 0, 2), Vec2(10, -4));
	EXPECT_FLOAT_EQ(inner.x, 5.0f);
	EXPECT_FLOAT_EQ(inner.y, -2.0f);
}

TEST(PreviewGeometry, SpacingLabelsCountWholeCanvasPixelsToTheFacingEdge)
{
	struct SpacingCase {
		vec2 point;
		CanvasEdge edge;
		int pixels;
	};
	const vec2 canvas = Vec2(1600, 1000);
	// A 1280 x 720 item at the top left, its sides mapped a hair off.
	const SpacingCase cases[] = {
		{Vec2(640.0f, std::nextafter(0.0f, 1.0f)), CanvasEdge::Top, 0},
		{Vec2(640.0f, std::nextafter(720.0f, 0.0f)), CanvasEdge::Bottom, 280},
		{Vec2(std::nextafter(0.0f, -1.0f), 360.0f), CanvasEdge::Left, 0},
		{Vec2(std::nextafter(1280.0f, 2000.0f), 360.0f), CanvasEdge::Right, 320},
		{Vec2(1279.6f, 360.0f), CanvasEdge::Right, 320},
		{Vec2(320.0f, 360.0f), CanvasEdge::Left, 320},
		{Vec2(800.0f, 179.7f), CanvasEdge::Top, 180},
		{Vec2(1600.0f, 1000.0f), CanvasEdge::Bottom, 0},
	};
	// The gap is rounded to the nearest pixel. A side a hair beyond 1280 leaves slightly less than
	// 320, which cutting off would show as 319, and 179.7 counts as 180.
	for (const SpacingCase &c : cases)
		EXPECT_EQ(SpacingPixels(c.point, canvas, c.edge), c.pixels)
			<< "edge " << int(c.edge) << " point " << c.point.x << ", " << c.point.y;
}
