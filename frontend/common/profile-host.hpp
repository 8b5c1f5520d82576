// What windows ask of the active profile through the main window: its configuration and folder,
// saving the project, and telling the other windows that one of its settings or a user setting changed.
#pragma once

#include "libvuk/util/config-file.h"

#include <filesystem>
#include <string>

class ProfileHost {
      public:
	virtual ~ProfileHost() = default;

	// The active profile's configuration, owned by the window.
	virtual config_t *Config() const = 0;
	// Throws std::invalid_argument when the user's settings name no known profile.
	virtual std::filesystem::path CurrentProfileFolder() const = 0;
	virtual void SaveProject() = 0;
	// Raise the window's profileSettingChanged and userSettingChanged signals.
	virtual void NotifyProfileSettingChanged(const std::string &category, const std::string &name) = 0;
	virtual void NotifyUserSettingChanged(const std::string &category, const std::string &name) = 0;
};
