// Finding crash logs: only names that begin with "Crash ", newest by last-write time, not by name.
// Paths are the system's bytes, UTF-8 here.
#include "app/crash-log-folder.hpp"

#include "app/app-paths.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <memory>
#include <string>

namespace fs = std::filesystem;

fs::path GetCrashLogDirectory()
{
	const std::unique_ptr<char, decltype(&bfree)> path(GetAppConfigPath("vuk-studio/crashes"), bfree);
	return path ? fs::path(path.get()) : fs::path();
}

fs::path GetNewestCrashLog()
{
	const fs::path folder = GetCrashLogDirectory();
	std::error_code error;
	if (!fs::exists(folder, error)) {
		blog(LOG_ERROR, "Crash log directory '%s' does not exist", folder.string().c_str());
		return {};
	}

	fs::path newest;
	fs::file_time_type newest_time;
	fs::directory_iterator entries(folder, error);
	for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
		const fs::directory_entry &entry = *entries;
		const std::string name = entry.path().filename().string();
		if (name.rfind("Crash ", 0) != 0 || entry.is_directory(error))
			continue;
		const fs::file_time_type time = entry.last_write_time(error);
		if (error)
			break;
		if (newest.empty() || time > newest_time) {
			newest = entry.path();
			newest_time = time;
		}
	}
	// A folder that cannot be read through gives no answer rather than a half-listed one.
	if (error) {
		blog(LOG_WARNING, "Failed to list crash log directory '%s': %s", folder.string().c_str(),
		     error.message().c_str());
		return {};
	}
	return newest;
}

void OpenCrashLogFolder()
{
	const fs::path folder = GetCrashLogDirectory();
	QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}
