// The process entry of vuk64: preparations, the run, the exit report and the restart.
#include "app/dll-block-list.hpp"
#include "app/log-files.hpp"
#include "app/main-crash-handler.hpp"
#include "app/run-program.hpp"
#include "app/startup-options.hpp"
#include "app/time-texts.hpp"
#include "common/product-name.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/crash-handler.h"
#include "libvuk/vuk.h"

#include <cstdio>
#include <curl/curl.h>
#include <spawn.h>

// Runs the program between a fixed set-up and tear-down. Help and version requests return before
// the log file or libcurl is touched. After run_program the exit report is logged, the log handler
// is removed, and only then is a requested restart spawned.
extern char **environ;

namespace {

void start_restarted_program()
{
	if (restartArguments.empty())
		return;
	std::vector<char *> arguments;
	// The pointers refer into restartArguments, which must stay unchanged until the spawn. The
	// list needs its closing null, and the first entry is used as a path, without a PATH search.
	for (std::string &argument : restartArguments)
		arguments.push_back(argument.data());
	arguments.push_back(nullptr);
	pid_t child = 0;
	if (posix_spawn(&child, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0)
		blog(LOG_ERROR, "Failed to restart '%s'", arguments[0]);
}

} // namespace

int main(int argc, char *argv[])
{
	InstallDllBlockList();
	vuk_init_win32_crash_handler();
	// Set before the options are read, so an early crash is still told on standard error; the file
	// needs PrepareMainCrashHandler.
	base_set_crash_handler(MainCrashHandler, nullptr);

	vuk_set_cmdline_args(argc, argv);
	const std::vector<std::string> arguments(argv, argv + argc);
	switch (ParseStartupOptions(startupOptions, arguments)) {
	case StartupAction::ShowHelp:
		return ShowStartupHelp(argc, argv);
	case StartupAction::ShowVersion:
		printf("%s - %s\n", ProductName, GetVersionString(false).c_str());
		return 0;
	case StartupAction::Run:
		break;
	}
	ReadMarkerFiles(startupOptions);
	// Portable mode decides where crash logs go, and nothing may be worked out inside the crash.
	PrepareMainCrashHandler();

	LogFile logFile;
	curl_global_init(CURL_GLOBAL_ALL);
	const int result = run_program(logFile, argc, argv);

	for (const std::string &line : BlockedDllReport())
		blog(LOG_WARNING, "%s", line.c_str());
	blog(LOG_INFO, "Number of memory leaks: %ld", bnum_allocs());
	// Must follow the last report line and precede the end of logFile, whose destructor closes the
	// file the handler writes to.
	base_set_log_handler(nullptr, nullptr);

	if (startupOptions.restartRequested || startupOptions.restartSafeRequested)
		start_restarted_program();
	curl_global_cleanup();
	return result;
}
