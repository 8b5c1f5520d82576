// The shell helpers over Linux and the XDG desktop.
#include "app/shell-helpers.hpp"

#include "app/app-paths.hpp"
#include "app/startup-options.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/platform.h"

#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <cstring>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "de_DE.UTF-8@euro" gives "de-DE"; C and POSIX give nothing.
std::string language_of(std::string name)
{
	name = name.substr(0, name.find_first_of(".@"));
	if (name.empty() || name == "C" || name == "POSIX")
		return {};
	for (char &c : name)
		if (c == '_')
			c = '-';
	return name;
}

} // namespace

std::string GetDefaultVideoSavePath()
{
	const std::string videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString();
	if (!videos.empty() && os_file_exists(videos.c_str()))
		return videos;
	const char *home = getenv("HOME");
	if (!home)
		return {};
	const std::string folder = std::string(home) + "/Videos";
	return os_file_exists(folder.c_str()) ? folder : home;
}

std::vector<std::string> GetPreferredLanguages()
{
	std::vector<std::string> languages;
	const char *list = getenv("LANGUAGE");
	if (list && *list) {
		std::string rest = list;
		// The last entry has no colon after it, so colon becomes the size and start moves one past
		// it, which ends the loop. "de_DE::en" gives "de-DE" and "en"; the empty middle entry is
		// dropped.
		for (size_t start = 0; start <= rest.size();) {
			const size_t colon = std::min(rest.find(':', start), rest.size());
			const std::string language = language_of(rest.substr(start, colon - start));
			if (!language.empty())
				languages.push_back(language);
			start = colon + 1;
		}
		if (!languages.empty())
			return languages;
	}
	for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
		const char *value = getenv(variable);
		if (value && *value) {
			const std::string language = language_of(value);
			if (!language.empty())
				languages.push_back(language);
			// The first variable that is set decides even when it yields nothing: LC_ALL=C gives
			// an empty list although LANG names a language.
			break;
		}
	}
	return languages;
}

std::string MatchPreferredLocale(const std::string &language,
				 const std::vector<std::pair<std::string, std::string>> &locales)
{
	std::string two_letter_match;
	for (const auto &[id, name] : locales) {
		// Returns at once, ahead of a two-letter match found earlier. For "de-AT" an id "de"
		// matches here, while for plain "de" the longer id "de-DE" does not and is left to the
		// test below.
		if (language.compare(0, id.size(), id) == 0)
			return id;
		// Only the first such id is kept, so the order of the list decides: "pt-AO" takes "pt-BR"
		// if that comes before "pt-PT".
		if (two_letter_match.empty() && language.size() >= 2 && id.compare(0, 2, language, 0, 2) == 0)
			two_letter_match = id;
	}
	return two_letter_match;
}

std::vector<std::string> GetPreferredLocales()
{
	std::vector<std::pair<std::string, std::string>> locales;
	try {
		locales = GetLocaleNames();
	} catch (const char *) {
		return {};
	}
	std::vector<std::string> result;
	for (const std::string &language : GetPreferredLanguages()) {
		const std::string match = MatchPreferredLocale(language, locales);
		// Two languages can lead to one locale: "de-AT" and "de-CH" may both give "de-DE", which
		// then keeps its earliest place.
		if (!match.empty() && std::find(result.begin(), result.end(), match) == result.end())
			result.push_back(match);
	}
	return result;
}

unsigned GetWindowsVersion()
{
	return 0;
}

void SetAlwaysOnTop(QWidget *window, bool enable)
{
	// Changing a window flag hides the window; a shown one is shown again.
	const bool visible = window->isVisible();
	window->setWindowFlag(Qt::WindowStaysOnTopHint, enable);
	if (visible)
		window->show();
}

bool ProcessPriorityNiceValue(const char *priority, int &nice_value)
{
	struct PriorityClass {
		const char *name;
		int nice_value;
	};
	constexpr PriorityClass classes[] = {
		{"High", -10}, {"AboveNormal", -5}, {"Normal", 0}, {"BelowNormal", 5}, {"Idle", 19},
	};
	for (const PriorityClass &entry : classes) {
		if (priority && strcmp(priority, entry.name) == 0) {
			nice_value = entry.nice_value;
			return true;
		}
	}
	return false;
}

void SetProcessPriority(const char *priority)
{
	int nice_value = 0;
	// Raising the priority needs a privilege the user may lack; that fails quietly.
	if (ProcessPriorityNiceValue(priority, nice_value))
		setpriority(PRIO_PROCESS, 0, nice_value);
}

bool IsDisplayAffinitySupported()
{
	return false;
}

bool DisableAudioDucking(bool)
{
	return true;
}

// Closing the descriptor is what lets the lock go; the lock file itself stays in place for the
// next start.
RunOnceMutex::~RunOnceMutex()
{
	if (descriptor >= 0)
		close(descriptor);
}

RunOnceMutex &RunOnceMutex::operator=(RunOnceMutex &&other) noexcept
{
	if (this != &other) {
		if (descriptor >= 0)
			close(descriptor);
		// The old lock is closed by now, and the source is left at -1 so that its destructor does
		// not close the descriptor held here.
		descriptor = std::exchange(other.descriptor, -1);
	}
	return *this;
}

std::string RunningMutexName()
{
	std::string name = "VUKStudioCore";
	if (startupOptions.portableMode) {
		char absolute[512];
		name = "VUKStudioPortable";
		if (os_get_abs_path(ProgramPath("../../config").c_str(), absolute, sizeof(absolute)))
			name += absolute;
	}
	// Also turns the slashes of the path into underscores, so that the name stays a single file
	// name: "/opt/vuk" adds "_opt_vuk".
	for (char &c : name)
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	return name;
}

std::string PrivateLockFolder()
{
	std::error_code error;
	const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
	if (error)
		return {};
	const std::string folder = (temporary / ("vuk-" + std::to_string(getuid()))).string();
	// The result is not looked at: the folder may exist from an earlier start, and the check below
	// decides either way.
	mkdir(folder.c_str(), S_IRWXU);
	// A name in a folder that anyone may write to: only a real folder of this user's, closed to others.
	struct stat status = {};
	// lstat looks at the name itself, so a link is refused even when it leads to a proper folder.
	if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid() ||
	    (status.st_mode & (S_IRWXG | S_IRWXO)))
		return {};
	return folder;
}

std::string RunningMutexPath(const std::string &name)
{
	const char *runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime && *runtime)
		return std::string(runtime) + "/" + name + ".lock";
	const std::string folder = PrivateLockFolder();
	return folder.empty() ? std::string() : folder + "/" + name + ".lock";
}

RunOnceMutex AcquireRunningMutex(bool &already_running)
{
	already_running = false;
	const std::string path = RunningMutexPath(RunningMutexName());
	if (path.empty()) {
		blog(LOG_WARNING, "No folder of this user's own for the single-instance lock");
		return {};
	}
	// O_CLOEXEC keeps the descriptor out of programs started from here; one that inherited it
	// could hold the lock on after this process ends.
	const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (descriptor < 0)
		return {};
	// LOCK_NB returns at once instead of waiting for the other instance. The mutex handed back
	// then still has held() true, so callers must go by already_running.
	if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
		// Like an opened handle of another instance's mutex: kept, but not owned.
		already_running = true;
	}
	return RunOnceMutex(descriptor);
}

std::pair<QString, QString> TaskbarOverlayIcon(TaskbarOverlayStatus status)
{
	switch (status) {
	case TaskbarOverlayStatus::Active:
		return {"vuk-active", ":/res/images/active.png"};
	case TaskbarOverlayStatus::Paused:
		return {"vuk-paused", ":/res/images/paused.png"};
	default:
		return {};
	}
}

void TaskbarOverlaySetStatus(TaskbarOverlayStatus) {}

std::string FormatString(const char *format, ...)
{
	if (!format)
		return {};
	va_list args;
	va_start(args, format);
	// Measuring uses up a va_list, so the first pass works on a copy and leaves args for the
	// second.
	va_list measure;
	va_copy(measure, args);
	const int length = vsnprintf(nullptr, 0, format, measure);
	va_end(measure);
	// The terminator falls on the string's own: "%d" with 42 measures 2, and the second pass may
	// write 3 bytes. A failed measure gives an empty text.
	std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
	if (length > 0)
		vsnprintf(text.data(), text.size() + 1, format, args);
	va_end(args);
	return text;
}
