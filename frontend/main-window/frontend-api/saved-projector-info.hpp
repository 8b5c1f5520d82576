// A projector to open: its kind, where it goes and, for a source or scene, the name it shows.
#pragma once

#include "main-window/studio/vuk-projector.hpp"

#include <string>

struct SavedProjectorInfo {
	ProjectorType type = ProjectorType::Preview;
	int monitor = 0;
	std::string geometry;
	std::string name;
	bool alwaysOnTop = false;
	bool alwaysOnTopOverridden = false;
};

// "Source", "Scene", "StudioProgram" and "Multiview" in any case; anything else, or none, is the
// preview.
ProjectorType ProjectorTypeOfName(const char *type);
