// The properties window's preview: the source itself, or for a transition a private copy of it
// running between two small demonstration scenes.
#include "dialogs/draw-source-fitted.hpp"
#include "dialogs/vuk-basic-properties.hpp"
#include "libvuk/vuk.h"
#include "common/text-label.hpp"
#include "common/vuk-qt-display.hpp"

#include "ui_VUKBasicProperties.h"

#include <algorithm>

namespace {

// Builds, drives and draws the preview at the top of the properties window. CreatePreviewScenes
// sets up two scenes and a transition resting on the first, previewTransitionClicked runs it back
// and forth between them, and ResyncTransitionPreview brings it back to the start after an edit.
// previewTowardsB has to agree with the scene the transition rests on. The draw callbacks receive
// the window as a raw pointer, so they must be removed before the window is gone.
constexpr uint32_t preview_color_a = 0xFFB26F52;
constexpr uint32_t preview_color_b = 0xFF6FB252;
constexpr int label_size_cap = 300;

vuk_source *create_preview_label(const char *name, uint32_t height)
{
	// The text size follows the scene height up to the cap: a height of 200 gives 200, a height of
	// 1080 gives 300.
	VUKDataAutoRelease settings = TextLabelSettings(std::min(int(height), label_size_cap));
	vuk_data_set_string(settings, "text", (std::string(" ") + name + " ").c_str());
	vuk_data_set_bool(settings, "outline", false);
	return CreateTextLabel(name, settings);
}

// A background of the colour with the scene's name written over it, fitted inside the scene.
vuk_source *create_preview_scene(const char *sceneName, const char *labelName, uint32_t color)
{
	vuk_scene *scene = vuk_scene_create_private(sceneName);
	vuk_source *sceneSource = vuk_scene_get_source(scene);
	const uint32_t width = vuk_source_get_width(sceneSource);
	const uint32_t height = vuk_source_get_height(sceneSource);

	VUKDataAutoRelease settings(vuk_data_create());
	vuk_data_set_int(settings, "width", width);
	vuk_data_set_int(settings, "height", height);
	vuk_data_set_int(settings, "color", color);
	VUKSourceAutoRelease background(vuk_source_create_private("color_source", "background", settings));
	if (background)
		vuk_scene_add(scene, background);

	VUKSourceAutoRelease label(create_preview_label(labelName, height));
	if (label) {
		vuk_sceneitem *item = vuk_scene_add(scene, label);
		const vec2 bounds = {float(width), float(height)};
		vuk_sceneitem_set_bounds(item, &bounds);
		vuk_sceneitem_set_bounds_type(item, VUK_BOUNDS_SCALE_INNER);
	}
	// The result still carries the scene's creation reference, which the caller has to release.
	return sceneSource;
}

} // namespace

void VUKBasicProperties::CreatePreviewScenes()
{
	// The holders take their own references; the creation references go with the locals.
	VUKSourceAutoRelease sceneA(create_preview_scene("sourceA", "A", preview_color_a));
	VUKSourceAutoRelease sceneB(create_preview_scene("sourceB", "B", preview_color_b));
	previewSceneA = sceneA.Get();
	previewSceneB = sceneB.Get();

	VUKDataAutoRelease settings(vuk_source_get_settings(source));
	VUKSourceAutoRelease copy(vuk_source_create_private(vuk_source_get_id(source), "clone", settings));
	previewTransition = copy.Get();
	// Without a copy the member stays null, which the click, the resync and the destructor each
	// test before they use it.
	if (!previewTransition)
		return;
	// Balanced by vuk_source_dec_active in the destructor.
	vuk_source_inc_active(previewTransition);
	vuk_transition_set(previewTransition, previewSceneA);
}

void VUKBasicProperties::previewTransitionClicked()
{
	if (!previewTransition)
		return;
	const uint32_t duration = mainWindow ? uint32_t(mainWindow->TransitionDuration()) : 300;
	// The transition is first put on the scene it leaves, then started towards the other. With
	// previewTowardsB true it is set to A and runs to B, and the flag turns false; the next click
	// sets B and runs to A.
	vuk_transition_set(previewTransition, previewTowardsB ? previewSceneA : previewSceneB);
	vuk_transition_start(previewTransition, VUK_TRANSITION_MODE_AUTO, duration,
			     previewTowardsB ? previewSceneB : previewSceneA);
	previewTowardsB = !previewTowardsB;
}

void VUKBasicProperties::ResyncTransitionPreview()
{
	if (!previewTransition)
		return;
	VUKDataAutoRelease settings(vuk_source_get_settings(source));
	vuk_source_update(previewTransition, settings);
	// An edit can arrive in the middle of a run, so the copy is cleared, put on scene A and
	// stopped.
	vuk_transition_clear(previewTransition);
	vuk_transition_set(previewTransition, previewSceneA);
	vuk_transition_force_stop(previewTransition);
	// The copy rests on A again, so the next click has to run towards B.
	previewTowardsB = true;
}

void VUKBasicProperties::RenderSourcePreview(void *data, uint32_t cx, uint32_t cy)
{
	DrawSourceFitted(static_cast<VUKBasicProperties *>(data)->source, cx, cy, true);
}

void VUKBasicProperties::RenderTransitionPreview(void *data, uint32_t cx, uint32_t cy)
{
	DrawSourceFitted(static_cast<VUKBasicProperties *>(data)->previewTransition, cx, cy, false);
}

void VUKBasicProperties::AddDrawCallback(void (*draw)(void *, uint32_t, uint32_t))
{
	// The pair of draw and this identifies the callback, and RemoveDrawCallbacks must pass the
	// same pair.
	vuk_display_add_draw_callback(ui->preview->GetDisplay(), draw, this);
}

void VUKBasicProperties::RemoveDrawCallbacks()
{
	vuk_display *display = ui->preview->GetDisplay();
	// Both removals are requested whichever callback was added, and FinishClose and the destructor
	// both come here, so removing an unregistered callback has to be harmless.
	vuk_display_remove_draw_callback(display, RenderSourcePreview, this);
	vuk_display_remove_draw_callback(display, RenderTransitionPreview, this);
}
