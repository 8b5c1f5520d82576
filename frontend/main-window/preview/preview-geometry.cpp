// The preview's editing arithmetic: every function works on plain values, so the widget only reads
// the scene and writes back what these answer.
#include "main-window/preview/preview-geometry.hpp"

#include "libvuk/graphics/axisang.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A snap offset smaller than this counts as not yet set.
constexpr float kEpsilon = 1e-4f;

vec3 Vec3(float x, float y)
{
	vec3 v;
	vec3_set(&v, x, y, 0.0f);
	return v;
}

// The x and y rows of a box matrix are the edges of its unit square and the t row is its origin;
// this takes the flat part of one.
vec2 AxisOf(const vec4 &row)
{
	return Vec2(row.x, row.y);
}

vec2 Add(const vec2 &a, const vec2 &b)
{
	return Vec2(a.x + b.x, a.y + b.y);
}

vec2 Sub(const vec2 &a, const vec2 &b)
{
	return Vec2(a.x - b.x, a.y - b.y);
}

// A quarter turn takes (1, 0) to (0, 1), which looks clockwise on a screen whose y grows
// downwards.
vec2 Turned(const vec2 &v, float radians)
{
	const float c = std::cos(radians);
	const float s = std::sin(radians);
	return Vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// A point on the border counts as outside.
bool StrictlyInside(const vec2 &point, const vec2 &min, const vec2 &max)
{
	return point.x > min.x && point.x < max.x && point.y > min.y && point.y < max.y;
}

// The sign tells on which side of the line from a to b the point c lies; zero means it is on the
// line. For (0, 0), (1, 0) and (0, 1) the result is 1.
float Orientation(const vec2 &a, const vec2 &b, const vec2 &c)
{
	return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Zero on either side answers false, so mere touching does not count.
bool OppositeSides(float a, float b)
{
	return (a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f);
}

bool IsCorner(ItemHandle handle)
{
	return HasSide(handle, ItemHandle::Left | ItemHandle::Right) &&
	       HasSide(handle, ItemHandle::Top | ItemHandle::Bottom);
}

void SnapCanvasAxis(float &offset, float tl, float br, float screen, const SnapSettings &snap)
{
	const float size = br - tl;
	if (snap.screen) {
		// The near edge comes first and the far edge is tried only while no offset is set. With a
		// distance of 10, a box starting at 5 gets -5.
		if (std::fabs(tl) < snap.distance)
			offset = -tl;
		if (std::fabs(offset) < kEpsilon && std::fabs(screen - br) < snap.distance)
			offset = screen - br;
	}
	// Skipped for a box about as large as the canvas, where centre and edges would compete.
	// Otherwise the centre overrides an edge snap: a box from 855 to 1055 on a 1920 canvas has its
	// middle at 955 and gets 5.
	if (snap.center && std::fabs(screen - size) > snap.distance) {
		const float centre = screen * 0.5f - (br - size * 0.5f);
		if (std::fabs(centre) < snap.distance)
			offset = centre;
	}
}

// The box-space shift that the canvas snap of the dragged box asks for.
void SnapStretchToCanvas(vec2 &tl, vec2 &br, const StretchInput &in)
{
	const vec2 corners[] = {tl, Vec2(br.x, tl.y), Vec2(tl.x, br.y), br};
	// Snapping works on the upright rectangle around the mapped corners, since the item may be
	// rotated.
	vec2 min = TransformPoint(corners[0], in.itemToCanvas);
	vec2 max = min;
	for (const vec2 &corner : corners) {
		const vec2 mapped = TransformPoint(corner, in.itemToCanvas);
		min = Vec2(std::min(min.x, mapped.x), std::min(min.y, mapped.y));
		max = Vec2(std::max(max.x, mapped.x), std::max(max.y, mapped.y));
	}
	const vec3 snap = CanvasSnapOffset(Vec3(min.x, min.y), Vec3(max.x, max.y), in.canvas, in.snap);
	// The snap is found along the canvas axes, so it is applied to a mapped corner and taken back
	// into the box. For a rotated item one canvas axis then spreads over both box axes.
	const vec2 moved = Add(TransformPoint(tl, in.itemToCanvas), Vec2(snap.x, snap.y));
	const vec2 shift = Sub(TransformPoint(moved, in.canvasToItem), tl);
	// Only the dragged sides take the shift; the opposite sides stay where they are.
	if (HasSide(in.handle, ItemHandle::Left))
		tl.x += shift.x;
	else if (HasSide(in.handle, ItemHandle::Right))
		br.x += shift.x;
	if (HasSide(in.handle, ItemHandle::Top))
		tl.y += shift.y;
	else if (HasSide(in.handle, ItemHandle::Bottom))
		br.y += shift.y;
}

// With neither bit set the item is centred on this axis, so the middle is returned.
float AlignedCoordinate(uint32_t alignment, uint32_t low, uint32_t high, float tl, float br)
{
	if (alignment & low)
		return tl;
	if (alignment & high)
		return br;
	return tl + (br - tl) * 0.5f;
}

// Lets one clamp serve both directions, because a mirrored axis turns its lower limit into an
// upper one.
float Limit(bool takeMax, float a, float b)
{
	return takeMax ? std::max(a, b) : std::min(a, b);
}

// Turns a box length into source pixels: 30 at a scale of 0.5 is 60. A zero scale changes nothing
// instead of dividing by zero.
int RoundedCropChange(float length, float scale)
{
	return scale == 0.0f ? 0 : int(std::round(length / scale));
}

// Finds where the alignment point sits after the crop. It follows the mouse only if the dragged
// side is the aligned one; otherwise it stays at the far side, the middle or zero.
float CropAnchor(uint32_t alignment, uint32_t handle, uint32_t low, uint32_t high, float dragged, float size)
{
	const uint32_t aligned = alignment & (low | high);
	// The zero test matters for a centred item whose handle does not touch this axis: both masks
	// are then zero and would match.
	if (aligned != 0 && aligned == (handle & (low | high)))
		return dragged;
	if (alignment & high)
		return size;
	if (!(alignment & low))
		return size * 0.5f;
	return 0.0f;
}

float Radians(float degrees)
{
	return degrees * std::numbers::pi_v<float> / 180.0f;
}

bool Near(double a, double b, double within)
{
	return std::fabs(a - b) < within;
}

} // namespace

// Applies the translation too, so it is meant for positions; DirectionInto deals with directions.
vec2 TransformPoint(const vec2 &point, const matrix4 &transform)
{
	const vec3 in = Vec3(point.x, point.y);
	vec3 out;
	vec3_transform(&out, &in, &transform);
	return Vec2(out.x, out.y);
}

bool ItemBoxContains(const matrix4 &box, const vec2 &point)
{
	matrix4 inverse;
	if (!matrix4_inv(&inverse, &box))
		return false;
	const vec2 q = TransformPoint(point, inverse);
	// A nearly flat box can have an inverse too imprecise to use. If the point does not come back
	// to within 0.01, it counts as a miss.
	const vec2 back = TransformPoint(q, box);
	if (std::fabs(back.x - point.x) > 0.01f || std::fabs(back.y - point.y) > 0.01f)
		return false;
	// In box space the item is the unit square, borders included, whatever its rotation or size.
	return q.x >= 0.0f && q.x <= 1.0f && q.y >= 0.0f && q.y <= 1.0f;
}

bool BoxTransformDegenerate(const matrix4 &box)
{
	matrix4 inverse;
	if (!matrix4_inv(&inverse, &box))
		return true;
	// Sends the corners there and back. If a box is squashed flat, its corners cannot be recovered
	// and the box counts as degenerate.
	for (const vec2 &corner : {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(1, 1)}) {
		const vec2 back = TransformPoint(TransformPoint(corner, box), inverse);
		if (std::fabs(back.x - corner.x) > 0.01f || std::fabs(back.y - corner.y) > 0.01f)
			return true;
	}
	return false;
}

vec2 ItemBoxSize(const ItemSizeFacts &facts)
{
	// Bounds fix the box size, so source, crop and scale play no part.
	if (facts.hasBounds)
		return facts.bounds;
	// Signed 64-bit arithmetic lets a crop larger than the source go below zero before it is
	// clamped. A width of 1920 with crops of 100 and 20 at a scale of 0.5 gives 900.
	const int64_t width = std::max<int64_t>(int64_t(facts.sourceWidth) - facts.crop.left - facts.crop.right, 0);
	const int64_t height = std::max<int64_t>(int64_t(facts.sourceHeight) - facts.crop.top - facts.crop.bottom, 0);
	// A negative scale gives a negative size, which keeps the mirroring visible to the caller.
	return Vec2(float(width) * facts.scale.x, float(height) * facts.scale.y);
}

// best is both input and output: a handle is returned only if it lies within the radius and closer
// than best, which is then lowered. The same variable can therefore be passed for several items in
// turn; None means that this one did not improve it.
ItemHandle NearestHandle(const matrix4 &box, const matrix4 &parent, const HandleSearch &search, float &best)
{
	struct HandlePoint {
		float x, y;
		ItemHandle handle;
	};
	static const HandlePoint points[] = {
		{0.0f, 0.0f, ItemHandle::Top | ItemHandle::Left},
		{0.5f, 0.0f, ItemHandle::Top},
		{1.0f, 0.0f, ItemHandle::Top | ItemHandle::Right},
		{0.0f, 0.5f, ItemHandle::Left},
		{1.0f, 0.5f, ItemHandle::Right},
		{0.0f, 1.0f, ItemHandle::Bottom | ItemHandle::Left},
		{0.5f, 1.0f, ItemHandle::Bottom},
		{1.0f, 1.0f, ItemHandle::Bottom | ItemHandle::Right},
	};
	// The box maps into the parent's space and the parent's matrix from there to the space of the
	// search point.
	auto mapped = [&](const vec2 &p) { return TransformPoint(TransformPoint(p, box), parent); };
	ItemHandle found = ItemHandle::None;
	for (const HandlePoint &point : points) {
		const vec2 offset = Sub(mapped(Vec2(point.x, point.y)), search.point);
		const float distance = vec2_len(&offset);
		if (distance < search.radius && distance < best) {
			best = distance;
			found = point.handle;
		}
	}

	vec2 xAxis = AxisOf(box.x);
	// A horizontal flip turns the x axis by half a turn, which would put the handle on the wrong
	// side, so it is undone first.
	if (search.flipX)
		xAxis = Vec2(-xAxis.x, -xAxis.y);
	const float angle = std::atan2(xAxis.y, xAxis.x);
	// The rotation handle sits five radii from its edge. This downward vector is turned with the
	// item and its group, then subtracted, so an unrotated item with a radius of 4 has the handle
	// 20 above the anchor.
	const vec2 reach = Turned(Turned(Vec2(0.0f, 5.0f * search.radius), angle), Radians(search.groupRotation));
	const vec2 anchor = search.flipY ? Vec2(0.5f, 1.0f) : Vec2(0.5f, 0.0f);
	const vec2 offset = Sub(Sub(mapped(anchor), reach), search.point);
	const float distance = vec2_len(&offset);
	// Uses the same best, so the rotation handle wins only if it is nearer than the eight others.
	if (distance < search.radius && distance < best) {
		best = distance;
		found = ItemHandle::Rotation;
	}
	return found;
}

// Turns the handle's side bits (1 left, 2 right, 4 top, 8 bottom) to where the side appears on
// screen, then picks the arrow for that direction.
Qt::CursorShape HandleCursorShape(ItemHandle handle, float rot, const vec2 &scale)
{
	uint32_t h = uint32_t(handle);
	const bool corner = IsCorner(handle);
	// Keeps the step from going negative, which the remainders below rely on.
	if (rot < 0.0f)
		rot += 360.0f;
	// Rounds to the nearest eighth of a turn: 100 degrees gives step 2.
	const int step = int(std::round(rot / 45.0f));
	if (corner) {
		// Flipping both bits of a pair swaps its sides: top-left, 5, becomes top-right, 6. Edges
		// need no swap, because left and right share a cursor, as do top and bottom.
		if (scale.x < 0.0f)
			h ^= 3;
		if (scale.y < 0.0f)
			h ^= 12;
	}
	// These steps contain a quarter turn. A corner moves to the other diagonal, while an edge
	// changes its axis: left, 1, becomes top, 4.
	if (step % 4 == 2 || step % 4 == 3) {
		if (corner)
			h ^= 12;
		else
			h = ((h >> 2) | (h << 2)) & 15;
	}
	// The remaining eighth of a turn makes an edge of each corner and a corner of each edge.
	if (step % 2 == 1) {
		if (corner) {
			// Bottom-left, 9, and top-right, 6, divide by 3 and keep their horizontal bit;
			// top-left, 5, and bottom-right, 10, keep the vertical one.
			if (h % 3 == 0)
				h &= ~12u;
			else
				h &= ~3u;
		} else if ((h & 3) == 0) {
			// Top, 4, is shifted by 1 and becomes top-right, 6; bottom, 8, is shifted by 3 and
			// becomes bottom-left, 9.
			h |= h >> (h / 2 - 1);
		} else {
			// Left, 1, becomes top-left, 5, and right, 2, becomes bottom-right, 10.
			h |= (h >> 2) | (h << 2);
		}
	}
	const bool left = h & 1, right = h & 2, top = h & 4, bottom = h & 8;
	// Diagonals are tested first, since a corner would also satisfy the edge tests below.
	if ((left && top) || (right && bottom))
		return Qt::SizeFDiagCursor;
	if ((left && bottom) || (right && top))
		return Qt::SizeBDiagCursor;
	if (left || right)
		return Qt::SizeHorCursor;
	if (top || bottom)
		return Qt::SizeVerCursor;
	return Qt::ArrowCursor;
}

// Two segments cross when each has its ends on opposite sides of the other. Segments that only
// touch or lie on one line do not count.
bool SegmentsCross(const vec2 &a1, const vec2 &a2, const vec2 &b1, const vec2 &b2)
{
	return OppositeSides(Orientation(a1, a2, b1), Orientation(a1, a2, b2)) &&
	       OppositeSides(Orientation(b1, b2, a1), Orientation(b1, b2, a2));
}

bool BoxEnclosesItem(const matrix4 &box, const vec2 &start, const vec2 &end)
{
	// Catches a drag that ends inside an item too large to have a corner in the rectangle.
	if (ItemBoxContains(box, end))
		return true;
	// The drag can go in any direction, so its corners are sorted before the inside tests.
	const vec2 min = Vec2(std::min(start.x, end.x), std::min(start.y, end.y));
	const vec2 max = Vec2(std::max(start.x, end.x), std::max(start.y, end.y));
	const vec2 o = AxisOf(box.t);
	const vec2 x = AxisOf(box.x);
	const vec2 y = AxisOf(box.y);
	const vec2 ox = Add(o, x), oy = Add(o, y), oxy = Add(ox, y);
	const vec2 centre = Add(o, Vec2((x.x + y.x) * 0.5f, (x.y + y.y) * 0.5f));
	for (const vec2 &point : {o, ox, oy, oxy, centre})
		if (StrictlyInside(point, min, max))
			return true;
	const vec2 itemEdges[][2] = {{o, ox}, {o, oy}, {ox, oxy}, {oy, oxy}};
	const vec2 boxEdges[][2] = {{min, Vec2(min.x, max.y)},
				    {min, Vec2(max.x, min.y)},
				    {Vec2(max.x, min.y), max},
				    {Vec2(min.x, max.y), max}};
	// Catches a narrow rectangle that cuts across an item without containing any of its corners or
	// its centre.
	for (const auto &edge : itemEdges)
		for (const auto &side : boxEdges)
			if (SegmentsCross(edge[0], edge[1], side[0], side[1]))
				return true;
	return false;
}

vec3 CanvasSnapOffset(const vec3 &tl, const vec3 &br, const vec2 &canvas, const SnapSettings &snap)
{
	vec3 offset = Vec3(0.0f, 0.0f);
	if (!snap.enabled)
		return offset;
	// The axes are independent, so a box can snap to an edge on one and to the centre on the
	// other.
	SnapCanvasAxis(offset.x, tl.x, br.x, canvas.x, snap);
	SnapCanvasAxis(offset.y, tl.y, br.y, canvas.y, snap);
	return offset;
}

void EdgeSnap(vec3 &offset, const vec3 &tl, const vec3 &br, const vec2 &itemMin, const vec2 &itemMax, float distance)
{
	// An item attracts along one axis only if it overlaps the box on the other; otherwise items in
	// distant rows or columns would pull too.
	const bool overlapsVertically = itemMax.y > tl.y && br.y > itemMin.y;
	const bool overlapsHorizontally = itemMax.x > tl.x && br.x > itemMin.x;
	// The first match on an axis wins, as a set offset blocks later ones, even from other calls.
	// An item starting at 500 and a box ending at 495 give 5.
	if (std::fabs(itemMin.x - br.x) < distance && std::fabs(offset.x) < kEpsilon && overlapsVertically)
		offset.x = itemMin.x - br.x;
	if (std::fabs(itemMin.y - br.y) < distance && std::fabs(offset.y) < kEpsilon && overlapsHorizontally)
		offset.y = itemMin.y - br.y;
	if (std::fabs(itemMax.x - tl.x) < distance && std::fabs(offset.x) < kEpsilon && overlapsVertically)
		offset.x = itemMax.x - tl.x;
	if (std::fabs(itemMax.y - tl.y) < distance && std::fabs(offset.y) < kEpsilon && overlapsHorizontally)
		offset.y = itemMax.y - tl.y;
}

void KeepAspect(vec2 &tl, vec2 &br, vec2 &size, const vec2 &baseSize, ItemHandle handle)
{
	const float baseAspect = baseSize.x / baseSize.y;
	const float aspect = size.x / size.y;
	// If just one dimension is negative, the item is mirrored on one axis. The sign then keeps the
	// computed dimension on its own side: -160 x 100 with a base aspect of 2 becomes -200 x 100.
	const bool sameSigns = (size.x >= 0.0f && size.y >= 0.0f) || (size.x <= 0.0f && size.y <= 0.0f);
	const float sign = sameSigns ? 1.0f : -1.0f;
	// At a corner the dimension that is too short grows: 100 x 100 becomes 200 x 100 for an aspect
	// of 2 and 100 x 200 for 0.5.
	if (IsCorner(handle)) {
		if (baseAspect > aspect)
			size.x = size.y * baseAspect * sign;
		else
			size.y = size.x / baseAspect * sign;
	} else if (HasSide(handle, ItemHandle::Top | ItemHandle::Bottom)) {
		// On an edge the dragged dimension leads and the other follows.
		size.x = size.y * baseAspect * sign;
	} else if (HasSide(handle, ItemHandle::Left | ItemHandle::Right)) {
		size.y = size.x / baseAspect * sign;
	}
	size = Vec2(std::round(size.x), std::round(size.y));
	// Moves only the sides that are held. With a top or bottom handle tl.x and br.x stay as they
	// are, and the new width is carried by size alone.
	if (HasSide(handle, ItemHandle::Left))
		tl.x = br.x - size.x;
	else if (HasSide(handle, ItemHandle::Right))
		br.x = tl.x + size.x;
	if (HasSide(handle, ItemHandle::Top))
		tl.y = br.y - size.y;
	else if (HasSide(handle, ItemHandle::Bottom))
		br.y = tl.y + size.y;
}

StretchResult StretchItemBox(const StretchInput &in)
{
	StretchResult result;
	// The box is handled in its own space, starting at the origin, so the rotation is already out
	// of the way when the mouse replaces the held sides.
	vec2 tl = Vec2(0.0f, 0.0f);
	vec2 br = in.itemSize;
	const vec2 q = TransformPoint(in.mouse, in.canvasToItem);
	if (HasSide(in.handle, ItemHandle::Left))
		tl.x = q.x;
	else if (HasSide(in.handle, ItemHandle::Right))
		br.x = q.x;
	if (HasSide(in.handle, ItemHandle::Top))
		tl.y = q.y;
	else if (HasSide(in.handle, ItemHandle::Bottom))
		br.y = q.y;
	if (in.snapToCanvas)
		SnapStretchToCanvas(tl, br, in);
	// Leaves before the source size is used as a divisor, without setting applies.
	if (in.sourceWidth == 0 || in.sourceHeight == 0)
		return result;

	vec2 size = Sub(br, tl);
	vec2 baseSize = Vec2(float(in.sourceWidth), float(in.sourceHeight));
	if (in.hasBounds) {
		// Shift has opposite effects: with bounds it keeps the aspect, without bounds it releases
		// it.
		if (in.shift)
			KeepAspect(tl, br, size, baseSize, in.handle);
		// Bounds have no sign, so dragging past the opposite side reorders the corners here and
		// the size is taken without its sign.
		const vec2 low = Vec2(std::min(tl.x, br.x), std::min(tl.y, br.y));
		const vec2 high = Vec2(std::max(tl.x, br.x), std::max(tl.y, br.y));
		tl = low;
		br = high;
		result.setsBounds = true;
		result.bounds = Vec2(std::fabs(size.x), std::fabs(size.y));
	} else {
		// Aspect and scale refer to the cropped picture: a source 1920 wide with 320 cropped
		// counts as 1600, so a box 800 wide means a scale of 0.5.
		baseSize.x -= float(in.crop.left + in.crop.right);
		baseSize.y -= float(in.crop.top + in.crop.bottom);
		if (!in.shift)
			KeepAspect(tl, br, size, baseSize, in.handle);
		// A side dragged past its opposite gives a negative scale, which mirrors the item.
		result.scale = Vec2(size.x / baseSize.x, size.y / baseSize.y);
	}
	// An item is positioned by its alignment point, so that point of the new box is what gets
	// mapped to the canvas.
	const vec2 anchor = Vec2(AlignedCoordinate(in.alignment, VUK_ALIGN_LEFT, VUK_ALIGN_RIGHT, tl.x, br.x),
				 AlignedCoordinate(in.alignment, VUK_ALIGN_TOP, VUK_ALIGN_BOTTOM, tl.y, br.y));
	const vec2 position = TransformPoint(anchor, in.itemToCanvas);
	result.position = Vec2(std::round(position.x), std::round(position.y));
	result.applies = true;
	return result;
}

CropResult CropItemBox(const CropInput &in)
{
	vec2 q = in.mouse;
	vec2 sc = in.scale;
	if (in.hasBounds)
		sc = Vec2(std::fabs(sc.x), std::fabs(sc.y));
	const vec2 size = in.itemSize;
	const bool flipX = sc.x < 0.0f && !in.hasBounds;
	const bool flipY = sc.y < 0.0f && !in.hasBounds;
	const vuk_item_crop &crop = in.startCrop;

	// f1/f2 keep the near side, f3/f4 the far side, swapped on a mirrored axis.
	q.x = Limit(flipX, q.x, float(crop.right) * sc.x + size.x);
	// Stops the mouse where the crop reaches zero: a left crop of 40 at a scale of 0.5 allows -20,
	// and -20 / 0.5 takes back exactly 40.
	q.x = Limit(!flipX, q.x, -float(crop.left) * sc.x);
	q.y = Limit(flipY, q.y, float(crop.bottom) * sc.y + size.y);
	q.y = Limit(!flipY, q.y, -float(crop.top) * sc.y);

	vec2 tl = Vec2(0.0f, 0.0f);
	vec2 br = size;
	// Leaves at least two source pixels: a box 100 wide at a scale of 0.5 lets the left side go no
	// further than 99. The mouse value is limited too, as the anchor is taken from it.
	if (HasSide(in.handle, ItemHandle::Left))
		q.x = tl.x = Limit(flipX, q.x, size.x - 2.0f * sc.x);
	else if (HasSide(in.handle, ItemHandle::Right))
		q.x = br.x = Limit(!flipX, q.x, 2.0f * sc.x);
	if (HasSide(in.handle, ItemHandle::Top))
		q.y = tl.y = Limit(flipY, q.y, size.y - 2.0f * sc.y);
	else if (HasSide(in.handle, ItemHandle::Bottom))
		q.y = br.y = Limit(!flipY, q.y, 2.0f * sc.y);

	CropResult result;
	const uint32_t handle = uint32_t(in.handle);
	result.anchor = Vec2(CropAnchor(in.alignment, handle, VUK_ALIGN_LEFT, VUK_ALIGN_RIGHT, q.x, size.x),
			     CropAnchor(in.alignment, handle, VUK_ALIGN_TOP, VUK_ALIGN_BOTTOM, q.y, size.y));
	// Changes are added to the starting crop. Dragging the left side inwards by 30 at a scale of
	// 0.5 crops 60 more pixels, and dragging outwards gives some back.
	result.crop = crop;
	if (HasSide(in.handle, ItemHandle::Left))
		result.crop.left += RoundedCropChange(tl.x, sc.x);
	else if (HasSide(in.handle, ItemHandle::Right))
		result.crop.right += RoundedCropChange(size.x - br.x, sc.x);
	if (HasSide(in.handle, ItemHandle::Top))
		result.crop.top += RoundedCropChange(tl.y, sc.y);
	else if (HasSide(in.handle, ItemHandle::Bottom))
		result.crop.bottom += RoundedCropChange(size.y - br.y, sc.y);
	return result;
}

float HandleAngle(const vec2 &mouse, const vec2 &centre)
{
	// The added quarter turn makes straight above the centre zero, so results run from -90 to 270
	// degrees, the range that SnapRotation steps through with Shift.
	return std::atan2(mouse.y - centre.y, mouse.x - centre.x) + std::numbers::pi_v<float> / 2.0f;
}

float SnapRotation(float radians, float startDegrees, bool shift, bool ctrl)
{
	double a = radians;
	// Steps of 15 degrees with a reach of 7.5 on both sides, so practically every angle lands on a
	// step.
	if (shift) {
		for (int degrees = -90; degrees <= 270; degrees += 15)
			if (Near(a, Radians(float(degrees)), 0.13089969))
				a = Radians(float(degrees));
	} else if (!ctrl) {
		// Without modifiers the angle sticks within 5 degrees of the starting angle or of a
		// multiple of 45: 43 degrees becomes 45. The multiples are tested last and so have the
		// final word.
		const float start = Radians(startDegrees);
		if (Near(a, start, 0.08726646))
			a = start;
		for (int degrees = -90; degrees <= 315; degrees += 45)
			if (Near(a, Radians(float(degrees)), 0.08726646))
				a = Radians(float(degrees));
	}
	return float(a);
}

// The whole angle is applied each time, so offset has to be the one that belongs to a rotation of
// zero.
vec2 RotatedPosition(const vec2 &centre, const vec2 &offset, float radians)
{
	return Add(Turned(offset, radians), centre);
}

QSize DevicePixelSize(const QSize &widget, double ratio)
{
	return QSize(int(std::round(widget.width() * ratio)), int(std::round(widget.height() * ratio)));
}

PreviewPlacement FitPreview(const QSize &widget, double ratio, uint32_t cx, uint32_t cy)
{
	const QSize device = DevicePixelSize(widget, ratio);
	// Leaves a margin of 10 device pixels on each side; the 10 added to the placement below is the
	// near one.
	const int targetCX = device.width() - 20;
	const int targetCY = device.height() - 20;
	const double baseAspect = double(cx) / double(cy);
	const double windowAspect = double(targetCX) / double(targetCY);
	int newCX = targetCX;
	int newCY = targetCY;
	PreviewPlacement placement;
	// The tighter dimension sets the scale. A 1000 x 1000 target with a 1920 x 1080 canvas is
	// limited by its width: the scale is about 0.52, the height 562 and y is 229.
	if (windowAspect > baseAspect) {
		newCX = int(targetCY * baseAspect);
		placement.scale = float(targetCY) / float(cy);
	} else {
		newCY = int(targetCX / baseAspect);
		placement.scale = float(targetCX) / float(cx);
	}
	placement.x = targetCX / 2 - newCX / 2 + 10;
	placement.y = targetCY / 2 - newCY / 2 + 10;
	return placement;
}

PreviewPlacement FixedPreview(const QSize &widget, double ratio, uint32_t cx, uint32_t cy, float scale,
			      const vec2 &scroll)
{
	const QSize device = DevicePixelSize(widget, ratio);
	const int targetCX = device.width() - 20;
	const int targetCY = device.height() - 20;
	PreviewPlacement placement;
	placement.scale = scale;
	// Centres the canvas and goes negative when it is larger than the target: 1920 at scale 1 in a
	// target of 1000 gives -460, or -450 with the margin.
	placement.x = int((float(targetCX) - float(cx) * scale) * 0.5f);
	placement.y = int((float(targetCY) - float(cy) * scale) * 0.5f);
	placement.x = int(float(placement.x) + scroll.x + 10.0f);
	placement.y = int(float(placement.y) + scroll.y + 10.0f);
	return placement;
}

float ScalingAmountOfLevel(int level)
{
	// Levels are even in ratio, and 32 of them make a factor of 8: level 0 is 1, level 32 is 8 and
	// level -32 is 0.125.
	return std::pow(std::pow(8.0f, 0.03125f), float(level));
}

int ScalingLevelOfAmount(float amount)
{
	const float base = std::pow(8.0f, 0.03125f);
	// Inverts ScalingAmountOfLevel and rounds to the nearest level, so an amount of 2 gives 11.
	// The amount must be above zero for the logarithm.
	return int(std::round(std::log(amount) / std::log(base)));
}

vec2 ScrollLimit(const QSize &target, const vec2 &scaledCanvas)
{
	const float width = float(target.width());
	const float height = float(target.height());
	// Half of what overflows plus half the view, so the canvas edge can be scrolled to the middle
	// of the view: 1920 in a width of 1000 allows 460 + 500 = 960. A canvas that fits still gets
	// half the view.
	return Vec2(std::max((scaledCanvas.x - width) * 0.5f, 0.0f) + width * 0.5f,
		    std::max((scaledCanvas.y - height) * 0.5f, 0.0f) + height * 0.5f);
}

vec2 DirectionInto(const matrix4 &draw, const vec2 &offset)
{
	matrix4 inverse;
	// A transform without an inverse gives the offset back unchanged.
	if (!matrix4_inv(&inverse, &draw))
		return offset;
	// A direction has no position, so the translation is cleared and only rotation and scale
	// count: in a group scaled by 2, (10, 0) becomes (5, 0).
	vec4_set(&inverse.t, 0.0f, 0.0f, 0.0f, 1.0f);
	return TransformPoint(offset, inverse);
}

// Measures from the point to the named canvas edge, rounded to whole pixels; a point beyond the
// edge gives a negative number.
int SpacingPixels(const vec2 &point, const vec2 &canvas, CanvasEdge edge)
{
	switch (edge) {
	case CanvasEdge::Top:
		return int(std::lround(point.y));
	case CanvasEdge::Bottom:
		return int(std::lround(canvas.y - point.y));
	case CanvasEdge::Left:
		return int(std::lround(point.x));
	case CanvasEdge::Right:
		return int(std::lround(canvas.x - point.x));
	}
	return 0;
}

vec2 NudgeOffset(int distance, int direction)
{
	const float d = float(distance);
	// Directions 0 to 3 are up, down, left and right, with y growing downwards; any other value
	// moves nothing.
	switch (direction) {
	case 0:
		return Vec2(0.0f, -d);
	case 1:
		return Vec2(0.0f, d);
	case 2:
		return Vec2(-d, 0.0f);
	case 3:
		return Vec2(d, 0.0f);
	default:
		return Vec2(0.0f, 0.0f);
	}
}
