// The logs folder: beside the program in portable mode, else below the user's configuration.
#include "main-window/window/log-file-read.hpp"

#include "app/app-paths.hpp"
#include "app/startup-options.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/platform.h"

#include <stdio.h>
#include <string>

int LogsFolderPath(char *path, size_t size)
{
	if (startupOptions.portableMode)
		return snprintf(path, size, "%s", ProgramPath("../../config/vuk-studio/logs").c_str());
	return os_get_config_path(path, size, "vuk-studio/logs");
}

char *ReadLogFile(const char *file)
{
	char folder[512];
	if (LogsFolderPath(folder, sizeof(folder)) < 1)
		return nullptr;
	const std::string path = std::string(folder) + "/" + file;
	char *text = os_quick_read_utf8_file(path.c_str());
	if (!text)
		blog(LOG_WARNING, "Failed to read log file %s", path.c_str());
	return text;
}
