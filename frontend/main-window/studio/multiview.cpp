// The multiview projector's picture: the preview and program panes and a grid of the collection's
// scenes, each with its name and a border that marks the scenes on program and in the preview.
#include "main-window/studio/multiview.hpp"

#include "common/locale-string.hpp"
#include "libvuk/graphics/effect.h"
#include "libvuk/vuk.h"
#include "common/canvas-fit.hpp"
#include "main-window/preview/record-vertices.hpp"
#include "common/text-label.hpp"
#include "main-window/vuk-basic.hpp"
#include "vuk-frontend-api.h"

#include <QApplication>
#include <QWidget>

#include <string>
#include <utility>

namespace {

// Builds the picture in two halves that meet at shownMutex. Update makes geometry, labels and weak
// scene references outside the lock, then swaps them in; Render holds the lock for a whole frame
// and draws from them. Render stores the canvas fit in members, paints the full canvas in the idle
// colour and lays cells and panes over it, using Region to clip each picture to its box. SelectAt
// and SceneInCell turn a click into a scene through the same geometry and list, so a click finds
// what the cell shows.
constexpr uint32_t idle_color = 0xFF999999;
constexpr uint32_t program_color = 0xFFD00000;
constexpr uint32_t preview_color = 0xFF00D000;
constexpr uint32_t inside_color = 0xFF000000;
// The top byte is alpha: 0x33 is 51 of 255, so a fifth of the backdrop covers the picture beneath.
constexpr uint32_t label_backdrop_color = 0x33000000;
constexpr uint32_t safe_area_color = 0xFFD0D0D0;

void SetSolidColor(uint32_t argb)
{
	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	gs_effect_set_color(gs_effect_get_param_by_name(solid, "color"), argb);
}

// Expects vertices in the range 0 to 1 and stretches them, so one unit quad serves every box: a
// width of 320 and height of 180 fill (0, 0) to (320, 180) from the current matrix origin. A
// missing buffer draws nothing.
void DrawVertices(gs_vertexbuffer *buffer, gs_draw_mode mode, float width, float height, uint32_t argb)
{
	if (!buffer)
		return;
	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	SetSolidColor(argb);
	gs_matrix_push();
	gs_matrix_scale3f(width, height, 1.0f);
	gs_load_vertexbuffer(buffer);
	while (gs_effect_loop(solid, "Solid"))
		gs_draw(mode, 0, 0);
	gs_load_vertexbuffer(nullptr);
	gs_matrix_pop();
}

// A private text source with the name written on it, when a module offers the text type.
vuk_source *CreateLabel(const std::string &text, int height)
{
	// For a canvas 1080 high, a pane label gets 540 / 9.81, cut to 55, and a scene label 360 /
	// 9.81, cut to 36.
	VUKDataAutoRelease settings = TextLabelSettings(int(height / 9.81));
	// The spaces widen the source itself, so the backdrop drawn at its width reaches past the name
	// on both sides.
	vuk_data_set_string(settings, "text", (" " + text + " ").c_str());
	vuk_data_set_bool(settings, "outline", false);
	vuk_data_set_int(settings, "opacity", 50);
	return CreateTextLabel(text.c_str(), settings);
}

// Ends the showing that a list of shown scenes held.
void LowerScenes(const std::vector<VUKWeakSource> &shown)
{
	// Each listed scene was raised once by Update, so it is lowered once here. A scene that no
	// longer exists has no count left to lower.
	for (const VUKWeakSource &weak : shown) {
		VUKSourceAutoRelease scene(vuk_weak_source_get_source(weak));
		if (scene)
			vuk_source_dec_showing(scene);
	}
}

// Draws in the coordinates of a box of the canvas, clipped to it, until the pair is left.
class Region {
      public:
	Region(float x, float y, float width, float height, float scale, int offsetX, int offsetY)
	{
		gs_projection_push();
		gs_viewport_push();
		// The viewport is in display pixels, the projection in canvas units. With scale 0.5 and
		// offsets 0 and 20, a 480 × 270 box at (960, 540) becomes a 240 × 135 viewport at (480,
		// 290).
		gs_set_viewport(int(x * scale + float(offsetX)), int(y * scale + float(offsetY)), int(width * scale),
				int(height * scale));
		gs_ortho(x, x + width, y, y + height, -100.0f, 100.0f);
	}
	~Region()
	{
		// Restores what the constructor pushed, so drawing after the block covers the whole canvas
		// again.
		gs_viewport_pop();
		gs_projection_pop();
	}
	// A copy would pop both stacks a second time.
	Region(const Region &) = delete;
	Region &operator=(const Region &) = delete;
};

} // namespace

// Only the vertex buffers are made here. The geometry keeps its zero sizes until the first Update,
// and Render draws nothing until then.
Multiview::Multiview()
{
	vuk_enter_graphics();
	safeAreaGuides = RecordSafeAreaGuides();
	unitQuad = RecordVertices({{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}});
	vuk_leave_graphics();
}

Multiview::~Multiview()
{
	// Gives back the showing counts that the last Update took; without this the scenes would go on
	// counting as shown.
	LowerScenes(scenes);
	vuk_enter_graphics();
	DestroySafeAreaGuides(safeAreaGuides);
	gs_vertexbuffer_destroy(unitQuad);
	vuk_leave_graphics();
}

void Multiview::Update(MultiviewLayout layout, bool drawLabels_, bool drawSafeAreas_)
{
	// All is built before the lock: creating and releasing labels enters the graphics context.
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);
	const MultiviewGeometry newGeometry(layout, float(ovi.base_width), float(ovi.base_height));

	const int paneLabelHeight = int(ovi.base_height) / 2;
	const int sceneLabelHeight = int(ovi.base_height) / 3;
	std::vector<VUKSourceAutoRelease> newLabels;
	// Both pane labels are added even for layouts without panes, so the label of scene cell i is
	// at index i + 2 in any layout.
	newLabels.emplace_back(CreateLabel(LocaleString("StudioMode.Preview").toStdString(), paneLabelHeight));
	newLabels.emplace_back(CreateLabel(LocaleString("StudioMode.Program").toStdString(), paneLabelHeight));

	std::vector<VUKWeakSource> newScenes;
	vuk_frontend_source_list list = {};
	vuk_frontend_get_scenes(&list);
	// Hidden scenes take no cell. With room for 8 and the second of 10 scenes hidden, the cells
	// show scenes 1 and 3 to 9.
	for (size_t i = 0; i < list.sources.num && newScenes.size() < newGeometry.maxScenes; i++) {
		vuk_source *scene = list.sources.array[i];
		VUKDataAutoRelease settings(vuk_source_get_private_settings(scene));
		// A scene without a stored choice is shown.
		vuk_data_set_default_bool(settings, "show_in_multiview", true);
		if (!vuk_data_get_bool(settings, "show_in_multiview"))
			continue;
		VUKWeakSourceAutoRelease weak(vuk_source_get_weak_source(scene));
		newScenes.emplace_back(weak.Get());
		// Paired with LowerScenes, which runs when the next Update replaces this list or the
		// multiview is destroyed.
		vuk_source_inc_showing(scene);
		newLabels.emplace_back(CreateLabel(vuk_source_get_name(scene), sceneLabelHeight));
	}
	vuk_frontend_source_list_free(&list);

	std::vector<VUKWeakSource> oldScenes;
	std::vector<VUKSourceAutoRelease> oldLabels;
	{
		// Only assignments and swaps happen under the lock. Releasing a label here would wait for
		// the graphics context while a frame holding that context waits for this lock.
		std::lock_guard lock(shownMutex);
		drawLabels = drawLabels_;
		drawSafeAreas = drawSafeAreas_;
		geometry = newGeometry;
		oldScenes = std::exchange(scenes, std::move(newScenes));
		oldLabels = std::exchange(labels, std::move(newLabels));
	}
	// The new scenes are raised before the old ones are lowered, so none in both stops showing; the
	// old labels go as this returns, after the lock.
	LowerScenes(oldScenes);
}

// Cell labels use the pane scale too; they come out smaller because Update made their text from a
// third of the canvas height, not half.
void Multiview::DrawLabel(vuk_source *label, float x, float bottom)
{
	const float width = float(vuk_source_get_width(label));
	const float height = float(vuk_source_get_height(label));
	gs_matrix_push();
	// With a label 60 high, a scale of 0.5 and bottom at 540, the backdrop starts at 540 - 30 - 18
	// = 492. It is (60 + 12) × 0.5 = 36 high and ends at 528.
	gs_matrix_translate3f(x, bottom - height * geometry.paneScaleY - 3.0f * MultiviewGeometry::borderThickness,
			      0.0f);
	gs_matrix_scale3f(geometry.paneScaleX, geometry.paneScaleY, 1.0f);
	DrawVertices(unitQuad, GS_TRISTRIP, width, height + MultiviewGeometry::doubleThickness, label_backdrop_color);
	gs_matrix_translate3f(0.0f, MultiviewGeometry::borderThickness, 0.0f);
	vuk_source_video_render(label);
	gs_matrix_pop();
}

// Draws at full canvas size and relies on the caller's pane scale to shrink the guides onto the
// preview.
void Multiview::DrawSafeAreas()
{
	const float width = float(int(geometry.baseWidth));
	const float height = float(int(geometry.baseHeight));
	for (gs_vertexbuffer *strip : safeAreaGuides)
		DrawVertices(strip, GS_LINESTRIP, width, height, safe_area_color);
}

void Multiview::Render(uint32_t cx, uint32_t cy)
{
	auto *main = static_cast<VUKBasic *>(vuk_frontend_get_main_window());
	std::lock_guard lock(shownMutex);
	if (!main || geometry.baseWidth <= 0.0f || geometry.baseHeight <= 0.0f)
		return;
	const int targetWidth = int(geometry.baseWidth);
	const int targetHeight = int(geometry.baseHeight);
	const CanvasFit fit = FitCanvas(targetWidth, targetHeight, int(cx), int(cy));
	scale = fit.scale;
	offsetX = fit.x;
	offsetY = fit.y;
	VUKSourceAutoRelease previewScene = main->currentScene.Source();
	VUKSourceAutoRelease programScene = main->programScene.Source();
	const bool studio = main->previewProgramMode;

	gs_projection_push();
	gs_viewport_push();
	gs_set_viewport(fit.x, fit.y, int(float(targetWidth) * scale), int(float(targetHeight) * scale));
	// From here on positions are canvas units, whatever the size of the display.
	gs_ortho(0.0f, geometry.baseWidth, 0.0f, geometry.baseHeight, -100.0f, 100.0f);

	// What the later boxes leave uncovered keeps this colour. The panes draw only their inner box,
	// so this is also their border.
	DrawVertices(unitQuad, GS_TRISTRIP, geometry.baseWidth, geometry.baseHeight, idle_color);

	const float border = MultiviewGeometry::borderThickness;
	// Runs to the layout's cell count, not the scene count, so unused cells still appear as empty
	// framed boxes.
	for (size_t i = 0; i < geometry.maxScenes; i++) {
		const MultiviewPoint box = geometry.CellOrigin(i);
		const MultiviewPoint inner = {box.x + border, box.y + border};
		VUKSourceAutoRelease scene(i < scenes.size() ? vuk_weak_source_get_source(scenes[i]) : nullptr);
		uint32_t borderColor = idle_color;
		// Program wins when a scene is on both sides. Outside studio mode the current scene gets
		// the program colour.
		if (scene && scene.Get() == programScene.Get())
			borderColor = program_color;
		else if (scene && scene.Get() == previewScene.Get())
			borderColor = studio ? preview_color : program_color;

		gs_matrix_push();
		gs_matrix_translate3f(box.x, box.y, 0.0f);
		// The border is the rim of this full cell that stays visible once the inner box is drawn 6
		// units further in.
		DrawVertices(unitQuad, GS_TRISTRIP, geometry.cellWidth, geometry.cellHeight, borderColor);
		gs_matrix_translate3f(border, border, 0.0f);
		DrawVertices(unitQuad, GS_TRISTRIP, geometry.cellInnerWidth, geometry.cellInnerHeight, inside_color);
		gs_matrix_pop();
		if (!scene)
			continue;

		gs_matrix_push();
		gs_matrix_translate3f(inner.x, inner.y, 0.0f);
		gs_matrix_scale3f(geometry.cellScaleX, geometry.cellScaleY, 1.0f);
		{
			// Keeps scene content that reaches beyond the canvas out of the neighbouring cells.
			// The block ends before the label is drawn, since the label is placed on the whole
			// canvas.
			Region region(inner.x, inner.y, geometry.cellInnerWidth, geometry.cellInnerHeight, scale,
				      offsetX, offsetY);
			vuk_source_video_render(scene);
		}
		gs_matrix_pop();
		vuk_source *label = i + 2 < labels.size() ? labels[i + 2].Get() : nullptr;
		if (drawLabels && label) {
			const float width = float(vuk_source_get_width(label));
			DrawLabel(label, box.x + float(geometry.LabelOffset(geometry.cellWidth, width)),
				  box.y + geometry.cellHeight);
		}
	}

	if (geometry.HasPanes()) {
		for (int pane = 0; pane < 2; pane++) {
			vuk_source *label = size_t(pane) < labels.size() ? labels[size_t(pane)].Get() : nullptr;
			const float labelWidth = label ? float(vuk_source_get_width(label)) : 0.0f;
			const int offset = geometry.LabelOffset(geometry.paneWidth, labelWidth);
			const MultiviewPane place =
				pane == 0 ? geometry.PreviewPane(offset) : geometry.ProgramPane(offset);
			gs_matrix_push();
			gs_matrix_translate3f(place.box.x, place.box.y, 0.0f);
			DrawVertices(unitQuad, GS_TRISTRIP, geometry.paneInnerWidth, geometry.paneInnerHeight,
				     inside_color);
			// Applied after the fill, whose size is already in canvas units; the picture that
			// follows is drawn at full size and needs shrinking.
			gs_matrix_scale3f(geometry.paneScaleX, geometry.paneScaleY, 1.0f);
			{
				Region region(place.box.x, place.box.y, geometry.paneInnerWidth,
					      geometry.paneInnerHeight, scale, offsetX, offsetY);
				// Outside studio mode, or with no preview scene, both panes show the main texture.
				if (pane == 0 && studio && previewScene)
					vuk_source_video_render(previewScene);
				else
					vuk_render_main_texture();
				if (pane == 0 && drawSafeAreas)
					DrawSafeAreas();
			}
			gs_matrix_pop();
			if (drawLabels && label)
				DrawLabel(label, place.label.x, place.label.y);
		}
		if (geometry.layout == MultiviewLayout::HORIZONTAL_TOP_24_SCENES) {
			const float fillerHeight = 2.0f * geometry.cellInnerHeight + MultiviewGeometry::doubleThickness;
			// One filler starts at the left border. With an inner pane width of 628 the other
			// starts at (12 + 628) × 2.5 + 6 = 1606.
			for (float x :
			     {border, (MultiviewGeometry::doubleThickness + geometry.paneInnerWidth) * 2.5f + border}) {
				gs_matrix_push();
				gs_matrix_translate3f(x, border, 0.0f);
				DrawVertices(unitQuad, GS_TRISTRIP, geometry.cellInnerWidth, fillerHeight,
					     inside_color);
				gs_matrix_pop();
			}
		}
	}
	gs_viewport_pop();
	gs_projection_pop();
}

// The point must be in the coordinates of the active window, whose size decides the fit. No lock
// is needed to read here, as the lists change only in Update, on this same thread.
VUKSource Multiview::SelectAt(int x, int y) const
{
	const QWidget *window = QApplication::activeWindow();
	if (!window)
		return {};
	const int index = geometry.CellAt(window->width(), window->height(), x, y);
	return index < 0 ? VUKSource() : SceneInCell(size_t(index));
}

VUKSource Multiview::SceneInCell(size_t cell) const
{
	if (cell >= scenes.size())
		return {};
	VUKSourceAutoRelease scene(vuk_weak_source_get_source(scenes[cell]));
	// The returned reference is taken before the local one is released, so the scene stays alive
	// for the caller.
	return VUKSource(scene.Get());
}
