// The main window's screenshot slots: of a source, the current scene or the program output.
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/base.h"
#include "libvuk/vuk.h"
#include "main-window/studio/screenshot-worker.hpp"

void VUKBasic::Screenshot(const VUKSource &source_)
{
	if (screenshotData) {
		blog(LOG_WARNING, "Cannot take new screenshot, screenshot currently in progress");
		return;
	}
	screenshotData = new ScreenshotObj(this, source_);
}

void VUKBasic::ScreenshotSelectedSource()
{
	const VUKSceneItem item = GetCurrentSceneItem();
	if (!item) {
		blog(LOG_INFO, "Could not take a source screenshot: no source selected");
		return;
	}
	Screenshot(VUKSource(vuk_sceneitem_get_source(item)));
}

// Studio mode's program scene is not kept yet, so this is always the program output.
void VUKBasic::ScreenshotProgram()
{
	Screenshot();
}

void VUKBasic::ScreenshotScene()
{
	Screenshot(VUKSource(vuk_scene_get_source(currentScene)));
}
