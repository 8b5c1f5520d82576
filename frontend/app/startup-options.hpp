// The process-wide start-up options: read from the command line and the marker files by main
// before the application object exists, read-only afterwards but for the three named exceptions.
#pragma once

#include <string>
#include <vector>

struct StartupOptions {
	bool multiInstance = false;
	bool portableMode = false;
	bool verboseLog = false;
	bool safeMode = false;
	bool onlyBundledPlugins = false;
	bool alwaysOnTop = false;
	bool unfilteredLog = false;
	bool startStreaming = false;
	bool startRecording = false;
	bool startReplayBuffer = false;
	bool startVirtualCam = false;
	std::string startCollection;
	std::string startProfile;
	std::string startScene;
	bool minimizeToTray = false;
	bool studioMode = false;
	bool allowOpenGL = false;
	bool disableUpdater = false;
	bool disableMissingFilesCheck = false;
	bool steamMode = false;
	bool restartRequested = false;
	bool restartSafeRequested = false;
};

extern StartupOptions startupOptions;
// The program's own arguments as adjusted for a restart; empty until one is requested.
extern std::vector<std::string> restartArguments;

// What the command line asks beside the option flags.
enum class StartupAction { Run, ShowHelp, ShowVersion };

// Reads the options from the second argument on; unknown arguments are ignored. The first of
// "--help" and "--version" ends the reading.
StartupAction ParseStartupOptions(StartupOptions &options, const std::vector<std::string> &arguments);
// Consults each group of marker files in the program's "../../" only when its option
// was not given.
void ReadMarkerFiles(StartupOptions &options);

// The text of the "Help" box.
const char *StartupHelpText();

// Removes every argument equal to the option; returns how many were removed.
size_t RemoveRestartArgument(const char *option);
