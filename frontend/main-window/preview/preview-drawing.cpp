// What the preview draws over the picture on the graphics thread: the hatched overflow of items
// beyond the canvas, selection and hover boxes with handles and crop marks, the selection
// rectangle and the spacing helpers of a single selected item.
#include "main-window/preview/vuk-basic-preview.hpp"

#include "app/app-paths.hpp"
#include "app/vuk-app.hpp"
#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/image-file.h"
#include "libvuk/vuk.h"
#include "main-window/preview/preview-draw-helpers.hpp"
#include "main-window/preview/scene-item-transforms.hpp"
#include "main-window/preview/record-vertices.hpp"
#include "main-window/vuk-basic.hpp"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace {

bool HasNoBounds(vuk_sceneitem *item)
{
	return vuk_sceneitem_get_bounds_type(item) == VUK_BOUNDS_NONE;
}

// Forty steps of 9 degrees close the circle, starting at (0.5, 0). Each step adds two rim points
// and the fixed rim point (0.5, 1). The disc is convex, so the triangles, including those the
// strip forms between steps, stay inside it and fill it.
gs_vertexbuffer *BuildRotationDisc()
{
	auto rim = [](float degrees) {
		const float t = degrees * std::numbers::pi_v<float> / 180.0f;
		return Vec2(0.5f + 0.5f * std::sin(t), 0.5f + 0.5f * std::cos(t));
	};
	gs_render_start(true);
	float angle = 180.0f;
	for (int segment = 0; segment < 40; segment++) {
		const vec2 previous = rim(angle);
		angle += 9.0f;
		const vec2 next = rim(angle);
		gs_vertex2f(previous.x, previous.y);
		gs_vertex2f(next.x, next.y);
		gs_vertex2f(0.5f, 1.0f);
	}
	return gs_render_save();
}

} // namespace

// What a scene walk of the drawing needs of the widget, since the walks are plain callbacks.
struct PreviewDrawVisit {
	VUKBasicPreview *preview;
	float dpi;
	// Loaded before the handle squares, which draw from the buffer in force.
	gs_vertexbuffer *unitQuad;
};

// Callbacks for the scene and group walks. Every path returns true, so no item ends a walk early
// for the ones after it.
class VUKBasicPreviewDrawing {
      public:
	static bool Overflow(vuk_scene *, vuk_sceneitem *item, void *data)
	{
		auto *visit = static_cast<PreviewDrawVisit *>(data);
		VUKBasicPreview *preview = visit->preview;
		// Comes before the group step, so a locked group hides the hatching of its children too.
		if (vuk_sceneitem_locked(item) || !ItemHasVideo(item))
			return true;
		if (!vuk_sceneitem_visible(item) && !preview->overflowSelectionHidden)
			return true;
		if (vuk_sceneitem_is_group(item)) {
			// Children are placed in their group's space, so the group's transform stays on the
			// stack while they are walked. The group then goes through the same checks as a plain
			// item.
			PushTransform(ItemDrawTransform(item));
			vuk_sceneitem_group_enum_items(item, Overflow, data);
			gs_matrix_pop();
		}
		if (!vuk_sceneitem_selected(item) && !preview->overflowAlwaysVisible)
			return true;
		const matrix4 box = ItemBoxTransform(item);
		if (BoxTransformDegenerate(box))
			return true;
		gs_effect *repeat = vuk_get_base_effect(VUK_EFFECT_REPEAT);
		gs_effect_set_texture_srgb(gs_effect_get_param_by_name(repeat, "image"), preview->overflowTexture);
		// Ties the pattern to the box size so that it repeats instead of stretching: an unrotated
		// box 192 wide gives a scale of 2.
		const vec2 scale = Vec2(box.x.x / 96.0f, box.y.y / 96.0f);
		gs_effect_set_vec2(gs_effect_get_param_by_name(repeat, "scale"), &scale);
		PushTransform(box);
		// The sRGB setting is shared graphics state, so it is remembered here and put back after
		// the draw.
		const bool srgb = gs_framebuffer_srgb_enabled();
		gs_enable_framebuffer_srgb(true);
		while (gs_effect_loop(repeat, "Draw"))
			gs_draw_sprite(preview->overflowTexture, 0, 1, 1);
		gs_enable_framebuffer_srgb(srgb);
		gs_matrix_pop();
		return true;
	}

	static bool ItemOverlay(vuk_scene *, vuk_sceneitem *item, void *data)
	{
		auto *visit = static_cast<PreviewDrawVisit *>(data);
		VUKBasicPreview *preview = visit->preview;
		if (vuk_sceneitem_locked(item) || !ItemHasVideo(item))
			return true;
		if (vuk_sceneitem_is_group(item)) {
			// DrawHandles adds this to a child's own rotation. It goes back to zero after the
			// walk, before the group's own handles and the items that follow are drawn.
			preview->groupRotation = vuk_sceneitem_get_rot(item);
			PushTransform(ItemDrawTransform(item));
			vuk_sceneitem_group_enum_items(item, ItemOverlay, data);
			gs_matrix_pop();
			preview->groupRotation = 0.0f;
		}
		bool hovered = false;
		{
			// The lock covers just the search of the hover list and is released before any
			// drawing.
			std::lock_guard lock(preview->itemsLock);
			hovered = std::find(preview->hoveredItems.begin(), preview->hoveredItems.end(), item) !=
				  preview->hoveredItems.end();
		}
		const bool selected = vuk_sceneitem_selected(item);
		if (!hovered && !selected)
			return true;
		const matrix4 box = ItemBoxTransform(item);
		if (BoxTransformDegenerate(box))
			return true;

		// Read before the box is pushed, so it holds just the preview scale and, for a child, its
		// group's transform. Multiplying turns the box scale into screen pixels for the line
		// thickness: 960 at a preview scale of 0.5 becomes 480.
		matrix4 current;
		gs_matrix_get(&current);
		vec2 boxScale;
		vuk_sceneitem_get_box_scale(item, &boxScale);
		boxScale = Vec2(boxScale.x * current.x.x, boxScale.y * current.y.y);
		PushTransform(box);
		const float thickness = 2.0f * visit->dpi;
		DrawOutline(preview, item, selected, thickness, boxScale);
		// A hovered item that is not selected gets its outline but no handles.
		if (selected)
			DrawHandles(preview, item, visit);
		gs_matrix_pop();
		return true;
	}

      private:
	// Expects the box transform on the stack. It starts its own effect loops, so no pass may be
	// running when it is called.
	static void DrawOutline(VUKBasicPreview *preview, vuk_sceneitem *item, bool selected, float thickness,
				const vec2 &boxScale)
	{
		gs_effect *solid = preview->solidEffect;
		vuk_item_crop crop;
		vuk_sceneitem_get_crop(item, &crop);
		const bool cropped = crop.left > 0 || crop.top > 0 || crop.right > 0 || crop.bottom > 0;
		// Crop marks appear only on an item without bounds that has a positive crop on some side;
		// the rest get a plain frame.
		if (!HasNoBounds(item) || !cropped) {
			SetColor(solid, selected ? SelectionColorArgb() : HoverColorArgb());
			while (gs_effect_loop(solid, "Solid"))
				DrawFrame(thickness, boxScale);
			return;
		}
		// Each side runs from its smaller end, as DrawPreviewEdgeLine starts its quad at the first
		// point and extends it in the positive direction.
		const struct {
			float x1, y1, x2, y2;
			int32_t crop;
		} sides[] = {{0, 0, 0, 1, crop.left},
			     {0, 0, 1, 0, crop.top},
			     {1, 0, 1, 1, crop.right},
			     {0, 1, 1, 1, crop.bottom}};
		for (const auto &side : sides) {
			// Stripes need a selected item and a loaded striped effect. Otherwise a cropped side
			// falls through to the solid line below.
			if (selected && side.crop > 0 && preview->stripedEffect) {
				SetColor(preview->stripedEffect, CropColorArgb());
				DrawStripedEdgeLine(preview->stripedEffect, side.x1, side.y1, side.x2, side.y2,
						    thickness, boxScale);
				continue;
			}
			SetColor(solid, selected ? SelectionColorArgb() : HoverColorArgb());
			// Each solid side has its own loop because the striped sides between them run loops of
			// another effect.
			while (gs_effect_loop(solid, "Solid"))
				DrawPreviewEdgeLine(side.x1, side.y1, side.x2, side.y2, thickness, boxScale);
		}
	}

	static void DrawHandles(VUKBasicPreview *preview, vuk_sceneitem *item, PreviewDrawVisit *visit)
	{
		gs_effect *solid = preview->solidEffect;
		const float ratio = visit->dpi;
		// Built at the first selected item and kept on the preview for later frames.
		if (!preview->rotationDisc)
			preview->rotationDisc = BuildRotationDisc();
		vec2 scale;
		vuk_sceneitem_get_scale(item, &scale);
		// With a negative vertical scale the unit square's bottom edge is the upper one on screen,
		// so the rotation handle is anchored at y = 1 instead of 0.
		const bool flipped = scale.y < 0.0f && HasNoBounds(item);
		const float angle = vuk_sceneitem_get_rot(item) + preview->groupRotation;
		// Mapped while the box transform is still in force; the loop below replaces the matrix.
		const vec2 anchor = flipped ? CurrentPoint(0.5f, 1.0f) : CurrentPoint(0.5f, 0.0f);
		SetColor(solid, SelectionColorArgb());
		while (gs_effect_loop(solid, "Solid")) {
			// Loaded again in each pass, since a pass ends with the disc's buffer in force.
			gs_load_vertexbuffer(visit->unitQuad);
			for (const vec2 &point : {Vec2(0, 0), Vec2(0, 1), Vec2(1, 0), Vec2(1, 1), Vec2(0.5f, 0),
						  Vec2(0, 0.5f), Vec2(0.5f, 1), Vec2(1, 0.5f)})
				DrawHandleSquare(point.x, point.y, ratio);

			// From here one unit is 12 pixels at ratio 1, turned about the anchor, so the handle
			// keeps its size and follows the item's rotation.
			gs_matrix_push();
			gs_matrix_identity();
			gs_matrix_translate3f(anchor.x, anchor.y, 0.0f);
			gs_matrix_rotaa4f(0.0f, 0.0f, 1.0f, angle * std::numbers::pi_v<float> / 180.0f);
			gs_matrix_translate3f(-6.0f * ratio, -6.0f * ratio, 0.0f);
			gs_matrix_scale3f(12.0f * ratio, 12.0f * ratio, 1.0f);
			gs_matrix_push();
			// The stem is 0.17 wide around x = 0.5 and runs from -2 to 0.5. With the shift of 6
			// pixels it reaches from 30 pixels out down to the anchor.
			gs_matrix_translate3f(0.415f, -2.0f, 0.0f);
			gs_draw_quadf(nullptr, 0, 0.17f, 2.5f);
			gs_matrix_pop();
			// Puts the disc 26 to 38 pixels from the anchor at ratio 1, so it covers the outer end
			// of the stem.
			gs_matrix_translate3f(0.0f, -2.6666667f, 0.0f);
			gs_load_vertexbuffer(preview->rotationDisc);
			gs_draw(GS_TRISTRIP, 0, 0);
			gs_matrix_pop();
		}
	}
};

void VUKBasicPreview::DrawOverflow(vuk_scene *scene)
{
	if (locked || overflowHidden)
		return;
	// Loaded at the first draw that needs it. While the image is not found the texture stays null
	// and no hatching is drawn.
	if (!overflowTexture) {
		std::string path;
		if (FindDataFile("images/overflow.png", path))
			overflowTexture = gs_texture_create_from_file(path.c_str());
	}
	VUKBasic *main = Main();
	if (scene && overflowTexture) {
		PreviewDrawVisit visit{this, main->dpi, main->unitQuad};
		gs_matrix_push();
		// Item transforms are in canvas units; this scale turns them into preview pixels.
		gs_matrix_scale3f(main->previewScale, main->previewScale, 1.0f);
		vuk_scene_enum_items(scene, VUKBasicPreviewDrawing::Overflow, &visit);
		gs_matrix_pop();
	}
	// Unbinds the buffer so that later drawing does not pick up this one by accident.
	gs_load_vertexbuffer(nullptr);
}

void VUKBasicPreview::DrawSceneEditing(vuk_scene *scene)
{
	// Everything below draws with the solid effect, so without it there is nothing to do.
	if (locked || !solidEffect)
		return;
	VUKBasic *main = Main();
	if (scene) {
		PreviewDrawVisit visit{this, main->dpi, main->unitQuad};
		gs_matrix_push();
		gs_matrix_scale3f(main->previewScale, main->previewScale, 1.0f);
		vuk_scene_enum_items(scene, VUKBasicPreviewDrawing::ItemOverlay, &visit);
		gs_matrix_pop();
	}
	if (selectionBox) {
		if (!selectionFill)
			selectionFill = RecordVertices({{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}});
		const float s = main->previewScale;
		// Both corners are canvas positions, scaled and rounded to whole pixels so that the edges
		// do not blur: 301 at a scale of 0.5 becomes 151.
		const float x1 = std::round(s * startPos.x), y1 = std::round(s * startPos.y);
		const float x2 = std::round(s * lastMousePos.x), y2 = std::round(s * lastMousePos.y);
		gs_matrix_push();
		// The corners already contain the preview scale, so the current matrix must not be applied
		// to them again.
		gs_matrix_identity();
		gs_matrix_translate3f(x1, y1, 0.0f);
		while (gs_effect_loop(solidEffect, "Solid")) {
			gs_matrix_push();
			// The differences are negative when the drag goes left or up. The scale then mirrors
			// the unit square, which still covers the right area.
			gs_matrix_scale3f(x2 - x1, y2 - y1, 1.0f);
			SetColor(solidEffect, 0.7f, 0.7f, 0.7f, 0.5f);
			gs_load_vertexbuffer(selectionFill);
			gs_draw(GS_TRISTRIP, 0, 0);
			gs_matrix_pop();
		}
		SetColor(solidEffect, 1.0f, 1.0f, 1.0f, 1.0f);
		gs_matrix_scale3f(x2 - x1, y2 - y1, 1.0f);
		while (gs_effect_loop(solidEffect, "Solid"))
			DrawFrame(2.0f * main->dpi, Vec2(std::fabs(x2 - x1), std::fabs(y2 - y1)));
		gs_matrix_pop();
	}
	gs_load_vertexbuffer(nullptr);
}
