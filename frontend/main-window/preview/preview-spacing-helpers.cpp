// The spacing helpers: for one selected item, a line from each canvas edge to the facing side of
// the item, labelled with its length in canvas pixels.
#include "main-window/preview/vuk-basic-preview.hpp"

#include "libvuk/vuk.h"
#include "main-window/preview/preview-draw-helpers.hpp"
#include "main-window/preview/preview-geometry.hpp"
#include "common/text-label.hpp"
#include "main-window/vuk-basic.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Draws a labelled line from each canvas edge to the one selected item. DrawSpacingHelpers gathers
// the selection through CollectSelected, stops unless exactly one unlocked item with a real size
// is left, and works out which side of its box faces which edge. It passes every edge to
// DrawSpacingLine by index: 0 top, 1 bottom, 2 left, 3 right. The same index picks the entry in
// spacingLabels and spacingLabelValues, so the order has to match everywhere. Positions are
// fractions of the viewport until they are drawn, while the printed lengths come from canvas
// coordinates.
bool CollectSelected(vuk_scene *, vuk_sceneitem *item, void *data)
{
	if (vuk_sceneitem_selected(item))
		static_cast<std::vector<vuk_sceneitem *> *>(data)->push_back(item);
	// Returning true lets the enumeration go on, so that a second selected item is found and rules
	// the lines out.
	return true;
}

// A private text source, when a module offers the text type.
vuk_source *CreateSpacingLabel(int index, float dpi)
{
	// The number grows with the display's pixel ratio and is cut to a whole one: 16 at a ratio of
	// 1, 24 at 1.5.
	VUKDataAutoRelease settings = TextLabelSettings(int(dpi * 16.0f));
	vuk_data_set_bool(settings, "outline", true);
	vuk_data_set_int(settings, "outline_color", 0);
	vuk_data_set_int(settings, "outline_size", 3);
	const std::string name = "Preview spacing label " + std::to_string(index);
	return CreateTextLabel(name.c_str(), settings);
}

} // namespace

void VUKBasicPreview::SetSpacingLabelValue(int index, int value)
{
	// The text source is updated only when the number changes, not on every frame. The cached
	// values start at 0, and DrawSpacingLine returns before this call for lengths of 0 or less, so
	// the first length shown always differs from the cache.
	if (spacingLabelValues[index] == value || !spacingLabels[index])
		return;
	VUKDataAutoRelease settings(vuk_data_create());
	vuk_data_set_string(settings, "text", (std::to_string(value) + " px").c_str());
	vuk_source_update(spacingLabels[index], settings);
	spacingLabelValues[index] = value;
}

void VUKBasicPreview::DrawSpacingLine(int index, const vec2 &start, const vec2 &end, const vec2 &viewport,
				      float pixelRatio, int pixels)
{
	// Indices 0 and 1 run up and down from the top and bottom edges, 2 and 3 run sideways.
	const bool vertical = index < 2;
	// A side on the edge has no line; the viewport's cut to whole pixels would leave a sliver of one.
	if ((vertical ? end.y < start.y : end.x < start.x) || pixels <= 0)
		return;

	vuk_source *label = spacingLabels[index];
	// Dividing by the viewport turns the label's pixels into fractions: 80 pixels in a viewport
	// 1600 wide become 0.05.
	const vec2 labelSize =
		Vec2(float(vuk_source_get_width(label)) / viewport.x, float(vuk_source_get_height(label)) / viewport.y);
	const vec2 offset = Vec2(6.0f * pixelRatio / viewport.x, 6.0f * pixelRatio / viewport.y);
	// A vertical line has its label to the right, centred on its length: from 0 to 0.4 with a
	// label 0.04 high, the label's top is 0.4 - 0.2 - 0.02 = 0.18. A horizontal line has it
	// centred across, with its top above the line.
	vec2 position;
	if (vertical)
		position = Vec2(end.x + offset.x, end.y - (end.y - start.y) * 0.5f - labelSize.y * 0.5f);
	else
		position = Vec2(end.x - (end.x - start.x) * 0.5f - labelSize.x * 0.5f,
				end.y - (4.0f / viewport.y + labelSize.y * 0.5f + offset.y));

	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	const QColor color = GetSelectionColor();
	vec4 lineColor;
	vec4_set(&lineColor, float(color.redF()), float(color.greenF()), float(color.blueF()), 1.0f);
	gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &lineColor);
	gs_matrix_push();
	gs_matrix_scale3f(viewport.x, viewport.y, 1.0f);
	while (gs_effect_loop(solid, "Solid"))
		DrawPreviewEdgeLine(start.x, start.y, end.x, end.y, 2.0f * pixelRatio, viewport);
	gs_matrix_pop();

	SetSpacingLabelValue(index, pixels);
	// Without a label the line is still drawn, just with no number.
	if (!label)
		return;
	gs_matrix_push();
	// The identity drops the current scaling, so the label keeps its own pixel size. Its position
	// therefore has to be turned back from fractions into pixels.
	gs_matrix_identity();
	gs_matrix_translate3f(position.x * viewport.x, position.y * viewport.y, 0.0f);
	vuk_source_video_render(label);
	gs_matrix_pop();
}

void VUKBasicPreview::DrawSpacingHelpers(vuk_scene *scene)
{
	if (locked)
		return;
	std::vector<vuk_sceneitem *> selected;
	vuk_scene_enum_items(scene, CollectSelected, &selected);
	if (selected.size() != 1)
		return;
	vuk_sceneitem *item = selected.front();
	const vec2 size = ItemBoxSize(item);
	if (vuk_sceneitem_locked(item) || size.x == 0.0f || size.y == 0.0f)
		return;

	VUKBasic *main = Main();
	matrix4 box;
	vuk_sceneitem_get_box_transform(item, &box);
	const float rot = vuk_sceneitem_get_rot(item);
	vec2 scale;
	vuk_sceneitem_get_scale(item, &scale);
	// A negative scale swaps the facing sides only for an item without bounds; with bounds the
	// names stay as they are.
	const bool noBounds = vuk_sceneitem_get_bounds_type(item) == VUK_BOUNDS_NONE;

	// The middles of the four sides, in the unit square that the box transform maps onto the
	// canvas.
	vec2 left = Vec2(0.0f, 0.5f), right = Vec2(1.0f, 0.5f), top = Vec2(0.5f, 0.0f), bottom = Vec2(0.5f, 1.0f);
	if (scale.x < 0.0f && noBounds)
		std::swap(left, right);
	if (scale.y < 0.0f && noBounds)
		std::swap(top, bottom);
	// Each name comes to mean the side that now faces that way.
	for (float step : {45.0f, 135.0f, 225.0f, 315.0f})
		if (rot >= step) {
			// One quarter turn per step passed. At 100 degrees only 45 is passed, and the item's
			// bottom faces left; at 200 two steps are passed and each side has changed places with
			// its opposite. The old left is kept because the first assignment overwrites it.
			const vec2 oldLeft = left;
			left = bottom;
			bottom = right;
			right = top;
			top = oldLeft;
		}
	for (float step : {-45.0f, -135.0f, -225.0f, -315.0f})
		if (rot <= step) {
			// The same quarter turn the other way: at -90 degrees the item's top faces left.
			const vec2 oldLeft = left;
			left = top;
			top = right;
			right = bottom;
			bottom = oldLeft;
		}

	const vec2 viewport = Vec2(float(main->previewCX), float(main->previewCY));
	// Both sizes are divisors below, so an empty picture has to end here.
	if (viewport.x <= 0.0f || viewport.y <= 0.0f)
		return;
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);
	const vec2 canvas = Vec2(float(ovi.base_width), float(ovi.base_height));
	// These stay in canvas coordinates for measuring, in index order, before the four names are
	// reused for viewport fractions.
	const vec2 sides[] = {TransformPoint(top, box), TransformPoint(bottom, box), TransformPoint(left, box),
			      TransformPoint(right, box)};
	auto inViewport = [&](const vec2 &mapped) {
		// With a scale of 0.5 and a viewport 960 wide, canvas x 960 gives 960 / 960 * 0.5 = 0.5,
		// the middle.
		return Vec2(mapped.x / viewport.x * main->previewScale, mapped.y / viewport.y * main->previewScale);
	};
	top = inViewport(sides[0]);
	bottom = inViewport(sides[1]);
	left = inViewport(sides[2]);
	right = inViewport(sides[3]);
	// The labels measure in canvas pixels: the viewport is the canvas scaled and cut to whole pixels.
	auto pixels = [&](int index) { return SpacingPixels(sides[index], canvas, CanvasEdge(index)); };

	for (int index = 0; index < 4; index++)
		if (!spacingLabels[index])
			spacingLabels[index] = CreateSpacingLabel(index, main->dpi);

	// Each line runs from the smaller coordinate to the larger while the side is inside the
	// canvas. An item reaching over the top edge has a negative top.y, so the end comes before the
	// start and DrawSpacingLine skips it.
	DrawSpacingLine(0, Vec2(top.x, 0.0f), top, viewport, main->dpi, pixels(0));
	DrawSpacingLine(1, bottom, Vec2(bottom.x, 1.0f), viewport, main->dpi, pixels(1));
	DrawSpacingLine(2, Vec2(0.0f, left.y), left, viewport, main->dpi, pixels(2));
	DrawSpacingLine(3, right, Vec2(1.0f, right.y), viewport, main->dpi, pixels(3));
}
