// The preview's editing arithmetic without widgets or scenes: hit tests, handles, snapping, the
// resize, crop and rotation of one item, the placement of the picture and the zoom levels.
#pragma once

#include "libvuk/graphics/matrix4.h"
#include "libvuk/graphics/vec2.h"
#include "libvuk/graphics/vec3.h"
#include "libvuk/vuk-scene.h"

#include <QSize>
#include <Qt>

#include <cstdint>

// The handles of a selected item; corners combine two sides.
enum class ItemHandle : uint32_t {
	None = 0,
	Left = 1,
	Right = 2,
	Top = 4,
	Bottom = 8,
	Rotation = 16,
};

constexpr ItemHandle operator|(ItemHandle a, ItemHandle b)
{
	return ItemHandle(uint32_t(a) | uint32_t(b));
}

constexpr bool HasSide(ItemHandle handle, ItemHandle side)
{
	return (uint32_t(handle) & uint32_t(side)) != 0;
}

inline vec2 Vec2(float x, float y)
{
	vec2 v;
	vec2_set(&v, x, y);
	return v;
}

// A point mapped through a transform (row vectors, translation last).
vec2 TransformPoint(const vec2 &point, const matrix4 &transform);

// Whether the item whose box transform maps the unit square onto its box contains the point; a box
// that cannot be inverted contains nothing.
bool ItemBoxContains(const matrix4 &box, const vec2 &point);
// The unit square's corners do not come back through the inverse within 0.01.
bool BoxTransformDegenerate(const matrix4 &box);

// What an item's size in its parent's coordinates depends on.
struct ItemSizeFacts {
	bool hasBounds = false;
	vec2 bounds = {};
	uint32_t sourceWidth = 0;
	uint32_t sourceHeight = 0;
	vuk_item_crop crop = {};
	vec2 scale = {};
};
vec2 ItemBoxSize(const ItemSizeFacts &facts);

// The nearest handle of one selected item within radius and closer than best, which it lowers;
// None when no handle qualifies. The box is in parent coordinates, then mapped through parent.
struct HandleSearch {
	vec2 point = {};
	float radius = 0.0f;
	bool flipX = false; // scale x < 0 without bounds
	bool flipY = false;
	float groupRotation = 0.0f; // degrees
};
ItemHandle NearestHandle(const matrix4 &box, const matrix4 &parent, const HandleSearch &search, float &best);

// The resize cursor of a handle on an item rotated by rot degrees with that scale.
Qt::CursorShape HandleCursorShape(ItemHandle handle, float rot, const vec2 &scale);

// Box selection: whether the segments a1-a2 and b1-b2 cross strictly, and whether the box spanned by
// start and end encloses the item.
bool SegmentsCross(const vec2 &a1, const vec2 &a2, const vec2 &b1, const vec2 &b2);
bool BoxEnclosesItem(const matrix4 &box, const vec2 &start, const vec2 &end);

// Snapping switches of the user configuration; distance is already in canvas units.
struct SnapSettings {
	bool enabled = true;
	bool screen = true;
	bool center = false;
	bool source = true;
	float distance = 10.0f;
};
// The offset that snaps the box tl..br to the canvas edges and centre.
vec3 CanvasSnapOffset(const vec3 &tl, const vec3 &br, const vec2 &canvas, const SnapSettings &snap);
// Lets an unselected item of extent itemMin..itemMax attract the moved selection's facing edges
// into the components of offset that nothing has snapped yet.
void EdgeSnap(vec3 &offset, const vec3 &tl, const vec3 &br, const vec2 &itemMin, const vec2 &itemMax, float distance);

void KeepAspect(vec2 &tl, vec2 &br, vec2 &size, const vec2 &baseSize, ItemHandle handle);

// One drag of a resize handle, in the item's unrotated box space.
struct StretchInput {
	ItemHandle handle = ItemHandle::None;
	vec2 mouse = {}; // parent coordinates
	vec2 itemSize = {};
	matrix4 itemToCanvas = {};
	matrix4 canvasToItem = {};
	bool hasBounds = false;
	uint32_t sourceWidth = 0;
	uint32_t sourceHeight = 0;
	vuk_item_crop crop = {};
	uint32_t alignment = 0;
	bool shift = false;
	bool snapToCanvas = true; // Ctrl not held
	vec2 canvas = {};
	SnapSettings snap;
};
struct StretchResult {
	bool applies = false; // false for a source without size
	bool setsBounds = false;
	vec2 bounds = {};
	vec2 scale = {};
	vec2 position = {};
};
StretchResult StretchItemBox(const StretchInput &input);

// One drag of a crop handle; the anchor is the point of the box, in box space, that the position
// goes to.
struct CropInput {
	ItemHandle handle = ItemHandle::None;
	vec2 mouse = {}; // box space
	vuk_item_crop startCrop = {};
	vec2 scale = {};
	bool hasBounds = false;
	vec2 itemSize = {};
	uint32_t alignment = 0;
};
struct CropResult {
	vuk_item_crop crop = {};
	vec2 anchor = {};
};
CropResult CropItemBox(const CropInput &input);

// The rotation (radians) for a handle at angle radians, snapped as the modifiers allow.
float SnapRotation(float radians, float startDegrees, bool shift, bool ctrl);
// The angle of the mouse about the centre, 0 straight above it.
float HandleAngle(const vec2 &mouse, const vec2 &centre);
vec2 RotatedPosition(const vec2 &centre, const vec2 &offset, float radians);

// Where and how large the canvas picture sits in a preview widget, in device pixels.
struct PreviewPlacement {
	int x = 0;
	int y = 0;
	float scale = 1.0f;
};
PreviewPlacement FitPreview(const QSize &widget, double ratio, uint32_t cx, uint32_t cy);
PreviewPlacement FixedPreview(const QSize &widget, double ratio, uint32_t cx, uint32_t cy, float scale,
			      const vec2 &scroll);
QSize DevicePixelSize(const QSize &widget, double ratio);

// Zoom: 65 levels from 1/8 to 8, each the 32nd root of 8 apart.
constexpr int PreviewMaxScalingLevel = 32;
constexpr int PreviewMinScalingLevel = -32;
float ScalingAmountOfLevel(int level);
int ScalingLevelOfAmount(float amount);

// How far the picture may scroll: up to the middle of the widget on each side.
vec2 ScrollLimit(const QSize &target, const vec2 &scaledCanvas);

// An offset of a parent's space as a direction in the space of a group with that draw transform.
vec2 DirectionInto(const matrix4 &draw, const vec2 &offset);

// The canvas edges a spacing helper measures from, in the helpers' drawing order.
enum class CanvasEdge { Top, Bottom, Left, Right };
// How far a point in canvas pixels lies from that edge of the canvas, in whole pixels; rounded, since
// the point comes through the item's transform a hair off.
int SpacingPixels(const vec2 &point, const vec2 &canvas, CanvasEdge edge);

// The arrow keys' move of the selection.
vec2 NudgeOffset(int distance, int direction);
