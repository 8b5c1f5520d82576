// The virtual camera of both output modes: the program's video as it is, or a view whose channel 0
// shows the preview, one scene, or one source fitted into the private scene "vcam_source".
#include "main-window/outputs/basic-output-handler.hpp"

#include "app/vuk-app.hpp"
#include "common/core-refs.hpp"
#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "dialogs/vcam-config-loopback.hpp"
#include "main-window/vuk-basic.hpp"

#include "libvuk/vuk.h"

#include <mutex>

namespace {

// The teardown that the output's "deactivate" runs on a core thread meets the UI thread's use of
// the view here; one camera exists at a time, so one lock serves.
std::recursive_mutex virtualCamMutex;

bool ShowsProgram(const VUKBasic *main)
{
	return main->vcamConfig.type == VCamOutputKind::Program;
}

} // namespace

bool BasicOutputHandler::StartVirtualCam()
{
	if (!mainWindow->vcamEnabled || !virtualCam)
		return false;
	{
		std::lock_guard lock(virtualCamMutex);
		if (!virtualCamView && !ShowsProgram(mainWindow))
			virtualCamView = vuk_view_create();
		UpdateVirtualCamOutputSource();
		if (!virtualCamVideo)
			virtualCamVideo = ShowsProgram(mainWindow) ? vuk_get_video() : vuk_view_add(virtualCamView);
		if (!virtualCamVideo)
			return false;
		vuk_output_set_media(virtualCam, virtualCamVideo, vuk_get_audio());
	}
	if (!Active())
		SetupOutputs();

	// The webcam device is this machine's choice, read at each start.
	VUKDataAutoRelease loopback =
		VCamLoopbackOutputSettings(LoadVCamLoopbackSettings(App() ? App()->GetUserConfig() : nullptr));
	vuk_output_update(virtualCam, loopback);
	const bool started = vuk_output_start(virtualCam);
	if (!started) {
		const char *error = vuk_output_get_last_error(virtualCam);
		const QString text =
			error && *error ? QString::fromUtf8(error) : LocaleString("Output.StartFailedGeneric");
		ShowStandardBox(mainWindow, QMessageBox::Critical, LocaleString("Output.StartVirtualCamFailed"), text,
				{QMessageBox::Ok});
		DestroyVirtualCamView();
	}
	LogVirtualCamOutput(mainWindow->vcamConfig, true);
	return started;
}

void BasicOutputHandler::StopVirtualCam()
{
	if (mainWindow->vcamEnabled && virtualCam)
		vuk_output_stop(virtualCam);
}

bool BasicOutputHandler::VirtualCamActive() const
{
	return mainWindow->vcamEnabled && virtualCam && vuk_output_active(virtualCam);
}

void BasicOutputHandler::UpdateVirtualCamOutputSource()
{
	std::lock_guard lock(virtualCamMutex);
	if (!mainWindow->vcamEnabled || !virtualCamView)
		return;

	const VCamConfig &config = mainWindow->vcamConfig;
	VUKSourceAutoRelease chosen;
	switch (config.type) {
	case VCamOutputKind::None:
	case VCamOutputKind::Program:
		DestroyVirtualCameraScene();
		return;
	case VCamOutputKind::Scene:
		DestroyVirtualCameraScene();
		chosen = vuk_get_source_by_name(config.scene.c_str());
		break;
	case VCamOutputKind::Source: {
		VUKSourceAutoRelease source = vuk_get_source_by_name(config.source.c_str());
		if (!vCamSourceScene)
			vCamSourceScene = vuk_scene_create_private("vcam_source");
		chosen = vuk_source_get_ref(vuk_scene_get_source(vCamSourceScene));
		if (vCamSourceSceneItem && vuk_sceneitem_get_source(vCamSourceSceneItem) != source.Get()) {
			vuk_sceneitem_remove(vCamSourceSceneItem);
			vCamSourceSceneItem = nullptr;
		}
		if (!vCamSourceSceneItem && source) {
			vCamSourceSceneItem = vuk_scene_add(vCamSourceScene, source);
			vuk_sceneitem_set_bounds_type(vCamSourceSceneItem, VUK_BOUNDS_SCALE_INNER);
			vuk_sceneitem_set_bounds_alignment(vCamSourceSceneItem, 0);
			vec2 bounds;
			vec2_set(&bounds, float(vuk_source_get_width(chosen)), float(vuk_source_get_height(chosen)));
			vuk_sceneitem_set_bounds(vCamSourceSceneItem, &bounds);
		}
		break;
	}
	case VCamOutputKind::Preview:
		DestroyVirtualCameraScene();
		chosen = vuk_source_get_ref(vuk_scene_get_source(mainWindow->currentScene.load()));
		break;
	default:
		break;
	}

	VUKSourceAutoRelease current = vuk_view_get_source(virtualCamView, 0);
	if (current.Get() != chosen.Get())
		vuk_view_set_source(virtualCamView, 0, chosen);
}

void BasicOutputHandler::DestroyVirtualCamView()
{
	std::lock_guard lock(virtualCamMutex);
	virtualCamVideo = nullptr;
	// Decided by the view itself, not the choice: a change to the program while running may
	// reach here before the view of the former choice is gone.
	if (!virtualCamView)
		return;
	vuk_view_remove(virtualCamView);
	vuk_view_set_source(virtualCamView, 0, nullptr);
	vuk_view_destroy(virtualCamView);
	virtualCamView = nullptr;
	DestroyVirtualCameraScene();
}

void BasicOutputHandler::DestroyVirtualCameraScene()
{
	std::lock_guard lock(virtualCamMutex);
	if (!vCamSourceScene)
		return;
	vuk_scene_release(vCamSourceScene);
	vCamSourceScene = nullptr;
	vCamSourceSceneItem = nullptr;
}
