// The command line options and marker files of the program's start.
#include "app/startup-options.hpp"

#include "app/app-paths.hpp"

#include "libvuk/util/platform.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

// Turns the command line, and then marker files, into one set of options. Two tables tie option
// names to members of StartupOptions, and the parser walks both for each argument it examines. The
// marker files must come second, because they are consulted only for flags that are still off. The
// list of restart arguments stands apart from the parsed options; here it is only searched and
// shortened.
StartupOptions startupOptions;
std::vector<std::string> restartArguments;

namespace {

// The pointer to member lets one loop set whichever flag a row names, so a new flag needs a field
// and a row but no code in the parser. short_name is null when there is no short form.
struct FlagOption {
	const char *name;
	const char *short_name;
	bool StartupOptions::*flag;
};

constexpr FlagOption flag_options[] = {
	{"--multi", "-m", &StartupOptions::multiInstance},
	{"--portable", "-p", &StartupOptions::portableMode},
	{"--verbose", nullptr, &StartupOptions::verboseLog},
	{"--safe-mode", nullptr, &StartupOptions::safeMode},
	{"--only-bundled-plugins", nullptr, &StartupOptions::onlyBundledPlugins},
	{"--always-on-top", nullptr, &StartupOptions::alwaysOnTop},
	{"--unfiltered_log", nullptr, &StartupOptions::unfilteredLog},
	{"--startstreaming", nullptr, &StartupOptions::startStreaming},
	{"--startrecording", nullptr, &StartupOptions::startRecording},
	{"--startreplaybuffer", nullptr, &StartupOptions::startReplayBuffer},
	{"--startvirtualcam", nullptr, &StartupOptions::startVirtualCam},
	{"--minimize-to-tray", nullptr, &StartupOptions::minimizeToTray},
	{"--studio-mode", nullptr, &StartupOptions::studioMode},
	{"--allow-opengl", nullptr, &StartupOptions::allowOpenGL},
	{"--disable-updater", nullptr, &StartupOptions::disableUpdater},
	{"--disable-missing-files-check", nullptr, &StartupOptions::disableMissingFilesCheck},
	{"--steam", nullptr, &StartupOptions::steamMode},
};

struct ValueOption {
	const char *name;
	std::string StartupOptions::*value;
};

constexpr ValueOption value_options[] = {
	{"--collection", &StartupOptions::startCollection},
	{"--profile", &StartupOptions::startProfile},
	{"--scene", &StartupOptions::startScene},
};

// Only the existence counts, not the content; the search stops at the first name found.
bool any_marker_exists(std::initializer_list<const char *> names)
{
	// Beside the program's run folder, never beside the working folder.
	return std::any_of(names.begin(), names.end(),
			   [](const char *name) { return os_file_exists(ProgramPath(name).c_str()); });
}

} // namespace

StartupAction ParseStartupOptions(StartupOptions &options, const std::vector<std::string> &arguments)
{
	for (size_t i = 1; i < arguments.size(); i++) {
		const std::string &argument = arguments[i];
		// Returns at once: options before it are already set, those after it are not read.
		if (argument == "--help" || argument == "-h")
			return StartupAction::ShowHelp;
		if (argument == "--version" || argument == "-V")
			return StartupAction::ShowVersion;
		for (const FlagOption &option : flag_options)
			if (argument == option.name || (option.short_name && argument == option.short_name))
				options.*option.flag = true;
		// An option without a following argument is ignored. The next argument is taken whatever
		// it looks like, so "--scene --multi" asks for a scene called "--multi" and sets no flag.
		// After ++i, argument still refers to the option's name, so no later row matches.
		for (const ValueOption &option : value_options)
			if (argument == option.name && i + 1 < arguments.size())
				options.*option.value = arguments[++i];
	}
	return StartupAction::Run;
}

// A marker can switch an option on but not off, and an option already on saves the file lookups.
void ReadMarkerFiles(StartupOptions &options)
{
	if (!options.portableMode)
		options.portableMode = any_marker_exists({"../../portable_mode", "../../vuk_portable_mode",
							  "../../portable_mode.txt", "../../vuk_portable_mode.txt"});
	if (!options.disableUpdater)
		options.disableUpdater = any_marker_exists({"../../disable_updater", "../../disable_updater.txt"});
	if (!options.disableMissingFilesCheck)
		options.disableMissingFilesCheck = any_marker_exists(
			{"../../disable_missing_files_check", "../../disable_missing_files_check.txt"});
}

const char *StartupHelpText()
{
	// Written by hand, not built from the tables, so a new option needs its line here as well.
	return "--help, -h: Get list of available commands.\n"
	       "\n"
	       "--startstreaming: Automatically start streaming.\n"
	       "--startrecording: Automatically start recording.\n"
	       "--startreplaybuffer: Start replay buffer.\n"
	       "--startvirtualcam: Start virtual camera (if available).\n"
	       "\n"
	       "--collection <string>: Use specific scene collection.\n"
	       "--profile <string>: Use specific profile.\n"
	       "--scene <string>: Start with specific scene.\n"
	       "\n"
	       "--studio-mode: Enable studio mode.\n"
	       "--minimize-to-tray: Minimize to system tray.\n"
	       "--portable, -p: Use portable mode.\n"
	       "--multi, -m: Don't warn when launching multiple instances.\n"
	       "\n"
	       "--safe-mode: Run in Safe Mode (disables third-party plugins, scripting, and WebSockets).\n"
	       "--only-bundled-plugins: Only load included (first-party) plugins\n"
	       "--verbose: Make log more verbose.\n"
	       "--always-on-top: Start in 'always on top' mode.\n"
	       "\n"
	       "--unfiltered_log: Make log unfiltered.\n"
	       "\n"
	       "--disable-updater: Disable built-in updater (Windows/Mac only)\n"
	       "\n"
	       "--disable-missing-files-check: Disable the missing files dialog which can appear on startup.\n"
	       "\n";
}

// Only exact matches go; the value after an option is an entry of its own and stays. Removing "-m"
// from "-m", "-p", "-m" leaves one entry and returns 3 - 1 = 2.
size_t RemoveRestartArgument(const char *option)
{
	const size_t before = restartArguments.size();
	std::erase(restartArguments, std::string(option));
	return before - restartArguments.size();
}
