// What the settings dialog asks of the main window: the profile, outputs and streaming service, and
// besides them audio devices, canvases and applying saved view settings.
#pragma once

#include "common/output-host.hpp"
#include "common/profile-host.hpp"
#include "common/stream-service-host.hpp"
#include "libvuk/vuk-canvas.h"

#include <vector>

class SettingsHost : public virtual ProfileHost, public virtual OutputHost, public virtual StreamServiceHost {
      public:
	virtual void ResetAudioDevice(const char *sourceId, const char *deviceId, const char *deviceDesc,
				      int channel) = 0;
	// The collection's canvases, borrowed.
	virtual std::vector<vuk_canvas *> CollectionCanvases() const = 0;
	virtual void ApplyStudioLayout(bool portrait) = 0;
	virtual void UpdatePreviewOverflowSettings() = 0;
	// The preview's guides, read by its draw callback.
	virtual void SetDrawSafeAreas(bool draw) = 0;
	virtual void SetDrawSpacingHelpers(bool draw) = 0;
	// The preview, program view and projectors drawn again, as after a change of their guides.
	virtual void RedrawPreviews() = 0;
	virtual void UpdateProjectorCursors() = 0;
	virtual void SetProjectorsAlwaysOnTop(bool onTop) = 0;
	virtual void UpdateSystemTray(bool firstStarted) = 0;
	virtual void CheckForUpdates(bool manual) = 0;
};
