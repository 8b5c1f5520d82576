// Helpers through which the program reaches what Qt does not cover: the video folder, preferred
// languages, window and process settings, and the single-instance lock.
#pragma once

#include <QString>

#include <string>
#include <utility>
#include <vector>

class QWidget;

std::string GetDefaultVideoSavePath();
// From LANGUAGE (a colon list), else the first of LC_ALL, LC_MESSAGES and LANG; "en_US.UTF-8"
// gives "en-US", and C and POSIX are dropped.
std::vector<std::string> GetPreferredLanguages();
// The locale ids of locale.ini that match the preferred languages, in preference order.
std::vector<std::string> GetPreferredLocales();
// The first locale whose id leads the language, else the first sharing its two letters, else "".
std::string MatchPreferredLocale(const std::string &language,
				 const std::vector<std::pair<std::string, std::string>> &locales);
unsigned GetWindowsVersion();
void SetAlwaysOnTop(QWidget *window, bool enable);
void SetProcessPriority(const char *priority);
// The nice value of a priority name; false for an unknown name.
bool ProcessPriorityNiceValue(const char *priority, int &nice_value);
bool IsDisplayAffinitySupported();
bool DisableAudioDucking(bool disable);

// Holds the single-instance lock until destroyed.
class RunOnceMutex {
      public:
	RunOnceMutex() = default;
	explicit RunOnceMutex(int descriptor) : descriptor(descriptor) {}
	~RunOnceMutex();
	RunOnceMutex(RunOnceMutex &&other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}
	RunOnceMutex &operator=(RunOnceMutex &&other) noexcept;
	RunOnceMutex(const RunOnceMutex &) = delete;
	RunOnceMutex &operator=(const RunOnceMutex &) = delete;
	bool held() const { return descriptor >= 0; }

      private:
	int descriptor = -1;
};

// "VUKStudioCore", or in portable mode "VUKStudioPortable" + the absolute configuration path,
// with every character that is not a letter or digit made "_".
std::string RunningMutexName();
// "vuk-<uid>" in the system's temporary folder ($TMPDIR, else /tmp), made for the user alone
// (0700); empty when that name is taken by a link, a
// file, another user's folder or a folder others may enter.
std::string PrivateLockFolder();
// The lock file of a name: $XDG_RUNTIME_DIR/<name>.lock, else <PrivateLockFolder()>/<name>.lock;
// empty without a private folder.
std::string RunningMutexPath(const std::string &name);
RunOnceMutex AcquireRunningMutex(bool &already_running);

enum class TaskbarOverlayStatus { None = 0, Active = 1, Paused = 2 };
// The theme icon and fallback resource that mark a status; empty for None.
std::pair<QString, QString> TaskbarOverlayIcon(TaskbarOverlayStatus status);
// The taskbar of this desktop shows no overlay: nothing to set.
void TaskbarOverlaySetStatus(TaskbarOverlayStatus status);

std::string FormatString(const char *format, ...);
