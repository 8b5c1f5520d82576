// Configuration paths and data-file lookup of the program.
#include "app/app-paths.hpp"

#include "app/startup-options.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/config-file.h"
#include "libvuk/util/platform.h"

// Every location is built either from the executable's own path or from the user's configuration
// path, and the portable-mode flag in startupOptions chooses between them for configuration only.
// Data files are always looked up beside the program. The startup options must therefore be
// settled before the first configuration path is asked for.
std::string ProgramPath(const char *relative)
{
	char *path = os_get_executable_path_ptr(relative);
	std::string text = path ? path : "";
	bfree(path);
	return text;
}

char *GetAppConfigPath(const char *name)
{
	if (!startupOptions.portableMode)
		return os_get_config_path_ptr(name);
	return bstrdup((ProgramPath("../../config/") + (name ? name : "")).c_str());
}

std::string GetConfigRoot()
{
	if (startupOptions.portableMode)
		return ProgramPath("../../config");
	char path[512];
	if (os_get_config_path(path, sizeof(path), nullptr) <= 0)
		return {};
	std::string root = path;
	// Strips every trailing slash, so "/home/u/.config//" becomes "/home/u/.config"; the size test
	// keeps a lone "/" intact.
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();
	return root;
}

void CreateParentDirectories(std::string &path)
{
	for (char &c : path)
		if (c == '\\')
			c = '/';
	// "a/b/c.ini" creates "a/b"; a path without a slash creates nothing.
	const size_t last_slash = path.rfind('/');
	if (last_slash != std::string::npos)
		os_mkdirs(path.substr(0, last_slash).c_str());
}

bool TryDataFilePath(const char *name, const char *prefix, std::string &path)
{
	// The caller's path is overwritten even when the file turns out not to exist.
	path = std::string(prefix) + name;
	blog(LOG_DEBUG, "Attempted path: %s", path.c_str());
	return os_file_exists(path.c_str());
}

bool FindDataFile(const char *name, std::string &path)
{
	return TryDataFilePath(name, ProgramPath("../../data/vuk-studio/").c_str(), path);
}

std::vector<std::pair<std::string, std::string>> GetLocaleNames()
{
	std::string path;
	if (!FindDataFile("locale.ini", path))
		throw "Could not find locale.ini path";
	config_t *config = nullptr;
	if (config_open(&config, path.c_str(), CONFIG_OPEN_EXISTING) != CONFIG_SUCCESS)
		throw "Could not open locale.ini";
	std::vector<std::pair<std::string, std::string>> names;
	for (size_t i = 0; i < config_num_sections(config); i++) {
		const char *section = config_get_section(config, i);
		const char *display_name = config_get_string(config, section, "Name");
		// The pair holds string copies, so it outlives config_close; a section without a Name gets
		// an empty display name.
		names.emplace_back(section, display_name ? display_name : "");
	}
	config_close(config);
	return names;
}
