// A plug-in module for the front-end tests: it links the front-end library like any plug-in,
// writes every event it receives to the file named by VUK_RECORDER_LOG, and once start-up has
// finished runs the commands of the file named by VUK_RECORDER_SCRIPT, one a line.
#include "libvuk/util/bmem.h"
#include "libvuk/vuk-module.h"
#include "vuk-frontend-api.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Loading checks for a log path, reads the whole script into memory and registers one event
// callback, but runs no command yet. When the finished-loading event arrives, the callback logs it
// and then runs the stored lines in order, so the answers to queries follow that event in the log.
// Each log line is appended through a stream that closes at the end of the statement, so the file
// is up to date after each call.
std::string log_path;
std::vector<std::string> script;

void write_line(const std::string &line)
{
	std::ofstream(log_path, std::ios::app) << line << '\n';
}

std::string joined_profiles()
{
	char **names = vuk_frontend_get_profiles();
	std::string text;
	for (char **name = names; name && *name; name++)
		text += (text.empty() ? "" : ",") + std::string(*name);
	bfree(names);
	return text;
}

void run_command(const std::string &line)
{
	std::istringstream words(line);
	std::string command, argument;
	words >> command;
	// The rest of the line is a single argument, so names may hold spaces: "set_profile My
	// Profile" passes "My Profile".
	std::getline(words >> std::ws, argument);
	if (command == "create_profile")
		vuk_frontend_create_profile(argument.c_str());
	else if (command == "set_profile")
		vuk_frontend_set_current_profile(argument.c_str());
	else if (command == "profiles")
		write_line("profiles " + joined_profiles());
	else if (command == "current_profile") {
		char *name = vuk_frontend_get_current_profile();
		write_line("current_profile " + std::string(name ? name : "(null)"));
		bfree(name);
	}
}

void record_event(enum vuk_frontend_event event, void *)
{
	write_line("event " + std::to_string(int(event)));
	if (event != VUK_FRONTEND_EVENT_FINISHED_LOADING)
		return;
	// Moving the list out first leaves the shared one empty, so a further finished-loading event,
	// even one sent while a command runs, repeats nothing.
	const std::vector<std::string> commands = std::move(script);
	for (const std::string &command : commands)
		run_command(command);
}

} // namespace

extern "C" {

EXPORT void vuk_module_set_pointer(vuk_module *) {}

EXPORT uint32_t vuk_module_ver(void)
{
	return LIBVUK_API_VER;
}

EXPORT bool vuk_module_load(void)
{
	const char *log = getenv("VUK_RECORDER_LOG");
	// Refusing here comes before the callback is registered, so a failed load leaves nothing
	// behind in the front-end.
	if (!log)
		return false;
	log_path = log;
	if (const char *script_path = getenv("VUK_RECORDER_SCRIPT")) {
		std::ifstream file(script_path);
		for (std::string line; std::getline(file, line);)
			if (!line.empty())
				script.push_back(line);
	}
	write_line(std::string("load ") + (vuk_frontend_get_main_window() ? "window" : "no window"));
	vuk_frontend_add_event_callback(record_event, nullptr);
	return true;
}

EXPORT void vuk_module_unload(void)
{
	write_line(std::string("unload ") + (vuk_frontend_get_main_window() ? "window" : "no window"));
}
}
