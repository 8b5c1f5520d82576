// Streamlabs hotkeys (actions with web key-code bindings) in this program's saved hotkey form.
#pragma once

#include "app/json-value.hpp"

#include <string>

// One entry per hotkey, replacing an entry of the same name. The suffix names the source of a scene
// item's show and hide hotkeys; it is empty for sources and scenes.
void TranslateHotkeys(Json::object &hotkeys, const Json &streamlabs_hotkeys, const std::string &suffix);
// The hotkey name of the action, or the empty string.
std::string TranslateHotkeyAction(const Json &hotkey, const std::string &suffix);
// A "VUK_KEY_*" name, "IGNORE" for a binding to drop, or the empty string.
std::string TranslateKeyName(const std::string &name);
