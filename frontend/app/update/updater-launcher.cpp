// Starts the updater as its own process, without a shell, in the program's folder.
#include "app/update/updater-launcher.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <sstream>
#include <vector>

extern char **environ;

namespace {

std::mutex launcher_mutex;
UpdaterLauncher installed_launcher;

// The parameters are one text of arguments separated by spaces, as the updater expects them.
int spawn_updater(const std::string &program, const std::string &parameters, const std::string &folder)
{
	// The kept copy is written as plain data; it is only started after its signature verified.
	if (chmod(program.c_str(), S_IRWXU) != 0)
		return errno;
	std::vector<std::string> arguments{program};
	std::istringstream words(parameters);
	for (std::string word; words >> word;)
		arguments.push_back(word);
	std::vector<char *> argv;
	for (std::string &argument : arguments)
		argv.push_back(argument.data());
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
	pid_t child = 0;
	const int result = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	return result;
}

} // namespace

int LaunchUpdater(const std::string &program, const std::string &parameters, const std::string &folder)
{
	UpdaterLauncher launcher;
	{
		std::lock_guard<std::mutex> lock(launcher_mutex);
		launcher = installed_launcher;
	}
	return launcher ? launcher(program, parameters, folder) : spawn_updater(program, parameters, folder);
}

UpdaterLauncher SetUpdaterLauncher(UpdaterLauncher launcher)
{
	std::lock_guard<std::mutex> lock(launcher_mutex);
	std::swap(installed_launcher, launcher);
	return launcher;
}
