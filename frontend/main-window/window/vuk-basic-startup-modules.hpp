// Where the core looks for plug-in modules beyond its own folders, and which modules are the
// program's own: the set safe mode may load and the set the user cannot switch off.
#pragma once

// The program's own modules, separated by "|".
inline constexpr const char *ownModuleList =
	"libvuk-opengl|vuk-moq|basic-sources|basic-transitions|basic-filters|media-encoders|"
	"file-outputs|stream-outputs|rtmp-services|frontend-tools|vuk-websocket|linux-audio|media-sources|"
	"virtualcam-output|text-sources|linux-capture|linux-v4l2|vuk-browser";

// "VUK_PLUGINS_PATH" with "VUK_PLUGINS_DATA_PATH" when both are set, then, unless portable, the
// machine-wide program-data plug-in folder.
void AddExtraModulePaths();
// The own modules; in plain safe mode without the front-end tools and web-socket modules.
void SetSafeModules();
void SetCoreModules();
