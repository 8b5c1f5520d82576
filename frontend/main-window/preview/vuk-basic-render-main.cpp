// The preview's draw callback on the graphics thread: the picture placed as the main window says,
// the safe-area guides and the editing overlays, over vertex buffers built once at start-up.
#include "main-window/vuk-basic.hpp"

#include "app/app-paths.hpp"
#include "libvuk/graphics/effect.h"
#include "libvuk/util/profiler.h"
#include "libvuk/vuk.h"
#include "main-window/preview/record-vertices.hpp"
#include "main-window/preview/vuk-basic-preview.hpp"

#include "ui_VUKBasic.h"

namespace {

// Draws each frame of the preview from back to front: what lies outside the canvas, the picture,
// the guides, then the editing overlays. InitPrimitives records the shared buffers beforehand and
// DestroyPrimitives frees them, both inside the graphics context. RenderMain switches between two
// coordinate systems: canvas pixels for the picture, and display pixels counted from the picture's
// corner for everything around and over it. Guides are stored in unit coordinates and stretched to
// the picture's size as they are drawn.
void DrawGuide(gs_vertexbuffer *buffer, float width, float height)
{
	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	gs_effect_set_color(gs_effect_get_param_by_name(solid, "color"), 0xFFD0D0D0);
	gs_matrix_push();
	gs_matrix_scale3f(width, height, 1.0f);
	gs_load_vertexbuffer(buffer);
	while (gs_effect_loop(solid, "Solid"))
		gs_draw(GS_LINESTRIP, 0, 0);
	gs_matrix_pop();
}

void DrawProgramPicture(VUKBasic *main, const vuk_video_info &ovi, vuk_source *previewScene)
{
	if (!main->previewProgramMode) {
		// The program as the main mix composed it this frame, not rendered a second time.
		vuk_render_main_texture_src_color_only();
		return;
	}
	// In program mode the edited scene may leave parts of the canvas empty, so a black quad goes
	// under it. Without a scene the black alone remains.
	if (main->unitQuad) {
		gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
		vec4 black;
		vec4_set(&black, 0.0f, 0.0f, 0.0f, 1.0f);
		gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &black);
		gs_matrix_push();
		gs_matrix_scale3f(float(ovi.base_width), float(ovi.base_height), 1.0f);
		gs_load_vertexbuffer(main->unitQuad);
		while (gs_effect_loop(solid, "Solid"))
			gs_draw(GS_TRISTRIP, 0, 0);
		gs_matrix_pop();
	}
	if (previewScene)
		vuk_source_video_render(previewScene);
}

} // namespace

void VUKBasic::InitPrimitives()
{
	static const char *const scope = "VUKBasic::InitPrimitives";
	profile_start(scope);
	vuk_enter_graphics();
	// The corners are in triangle strip order: the first three make one triangle, the last three
	// the other. Listing them around the edge would not fill the square.
	unitQuad = RecordVertices({{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}});
	safeAreaGuides = RecordSafeAreaGuides();

	std::string path;
	// Stays null when the file is not found, and is passed on to the preview like that.
	gs_effect *striped = nullptr;
	if (FindDataFile("striped_line.effect", path))
		striped = gs_effect_create_from_file(path.c_str(), nullptr);
	ui->preview->SetDrawEffects(vuk_get_base_effect(VUK_EFFECT_SOLID), striped);
	vuk_leave_graphics();
	profile_end(scope);
}

void VUKBasic::DestroyPrimitives()
{
	vuk_enter_graphics();
	gs_vertexbuffer_destroy(unitQuad);
	// DrawProgramPicture tests this pointer, so clearing it makes a later frame skip the quad.
	unitQuad = nullptr;
	DestroySafeAreaGuides(safeAreaGuides);
	vuk_leave_graphics();
}

void VUKBasic::RenderMain(void *data, uint32_t, uint32_t)
{
	auto *main = static_cast<VUKBasic *>(data);
	vuk_video_info ovi = {};
	if (!vuk_get_video_info(&ovi))
		return;
	// The size is cut to whole pixels: a height of 1080 at a scale of 0.333 gives 359, not 359.64.
	// The guides and spacing lines use these same numbers, so they fit the drawn picture.
	main->previewCX = int(float(ovi.base_width) * main->previewScale);
	main->previewCY = int(float(ovi.base_height) * main->previewScale);

	// One reference for the frame: the list may let the scene go while it is drawn.
	VUKSourceAutoRelease sceneSource = main->currentScene.Source();
	vuk_scene *scene = vuk_scene_from_source(sceneSource);

	gs_viewport_push();
	gs_projection_push();
	VUKBasicPreview *preview = main->ui->preview;
	uint32_t width = 0, height = 0;
	vuk_display_size(preview->GetDisplay(), &width, &height);
	const float x = float(main->previewX), y = float(main->previewY);
	// The origin is the picture's top left corner: with previewX at 100 and a display 1000 wide, x
	// runs from -100 to 900. Overlays can so reach beyond the picture.
	gs_ortho(-x, float(width) - x, -y, float(height) - y, -100.0f, 100.0f);
	// Drawn before the picture, which then covers whatever falls inside the canvas.
	preview->DrawOverflow(scene);

	gs_ortho(0.0f, float(ovi.base_width), 0.0f, float(ovi.base_height), -100.0f, 100.0f);
	// The projection spans the canvas and the viewport is the picture's rectangle, so the scene is
	// drawn in canvas pixels and scaled to fit.
	gs_set_viewport(main->previewX, main->previewY, main->previewCX, main->previewCY);
	DrawProgramPicture(main, ovi, sceneSource);
	gs_load_vertexbuffer(nullptr);
	// Back to display pixels from the picture's corner, which the guides and overlays expect.
	gs_ortho(-x, float(width) - x, -y, float(height) - y, -100.0f, 100.0f);
	gs_reset_viewport();

	if (main->drawSafeAreas)
		for (gs_vertexbuffer *guide : main->safeAreaGuides)
			DrawGuide(guide, float(main->previewCX), float(main->previewCY));

	preview->DrawSceneEditing(scene);
	if (main->drawSpacingHelpers)
		preview->DrawSpacingHelpers(scene);
	// Both pops match the pushes above, so whatever is drawn after this callback finds its own
	// projection and viewport.
	gs_projection_pop();
	gs_viewport_pop();
}
