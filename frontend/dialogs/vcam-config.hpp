// What the virtual camera sends: the program, the preview, one scene or one source.
#pragma once

#include <QMetaType>

#include <string>

enum class VCamOutputKind : int {
	None = 0,
	Scene = 1,
	Source = 2,
	Program = 3,
	Preview = 4,
};

struct VCamConfig {
	VCamOutputKind type = VCamOutputKind::Program;
	std::string scene;
	std::string source;
};

Q_DECLARE_METATYPE(VCamConfig)

// One log line naming what the camera now shows, "Starting" or "Changing" first.
void LogVirtualCamOutput(const VCamConfig &config, bool starting);
