// The program's one Qt application object: configurations, locale texts, the core start and its
// shutdown, hotkey focus rules and the application-wide log signals.
#pragma once

#include "app/config-kept-aside.hpp"
#include "app/themes/theme-discovery.hpp"
#include "app/update/update-branches.hpp"
#include "libvuk/util/config-file.h"
#include "libvuk/util/platform.h"
#include "libvuk/util/profiler.h"
#include "libvuk/util/text-lookup.h"
#include "libvuk/vuk-defs.h"

#include <QApplication>
#include <QFileSystemWatcher>
#include <QPalette>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QSessionManager;
class QStyle;
class VUKBasic;
class VUKInvisibleCursorProxyStyle;
class MainWindowSessionHost;
class PluginManager;
struct vuk_module_failure_info;

namespace VUK {
enum class LogFileType : int { NoLog, CurrentLog, LastLog, LastCrashLog };
class CrashHandler;
class NativeEventFilter;
} // namespace VUK

using VoidFunc = std::function<void()>;
Q_DECLARE_METATYPE(VoidFunc)

// A plug-in's translation of a locale key; true when it answers.
using TranslateUiCallback = bool (*)(const char *text, const char **out);

struct ConfigDeleter {
	void operator()(config_t *config) const { config_close(config); }
};
using ConfigFile = std::unique_ptr<config_t, ConfigDeleter>;

// Packs a version as major << 24 | minor << 16 | patch.
constexpr uint32_t MakeVersion(uint32_t major, uint32_t minor, uint32_t patch)
{
	return major << 24 | minor << 16 | patch;
}

class VUKApp : public QApplication {
	Q_OBJECT

	friend class VUKAppTestAccess;

      public:
	VUKApp(int &argc, char **argv, profiler_name_store *store);
	// Attributes the application object must have from its creation: the browser panel module
	// makes its first page after the object exists, which needs shared OpenGL contexts.
	static void SetCreationAttributes();
	~VUKApp() override;

	// Raises an error text when a required step fails.
	void AppInit();
	bool VUKInit();
	// A session end or SIGINT/SIGTERM came before the main window: the start goes no further.
	bool EndedBeforeStart() const { return endedBeforeStart; }
	bool InitGlobalConfig();
	bool InitUserConfig(const std::filesystem::path &location, uint32_t lastVersion);
	// Copies a config file aside when its parse lost lines; the user is told once the locale is loaded.
	void KeepConfigAsideIfUnparsed(config_t *config, const std::filesystem::path &file);
	void InitUserConfigDefaults();
	bool MigrateLegacyUserSettings(uint32_t lastVersion);
	bool MigrateGlobalToUserConfig();
	bool InitLocale();
	bool InitTheme();
	void FindThemes();

	config_t *GetAppConfig() const { return appConfig.get(); }
	config_t *GetUserConfig() const { return userConfig.get(); }
	const std::string &GetLocale() const { return locale; }
	// The text of a key, or the key itself when the locale lacks it.
	const char *GetString(const char *key) const;
	bool TranslateString(const char *key, const char **out) const;
	void PushUITranslation(TranslateUiCallback callback) { translationHooks.push_front(callback); }
	void PopUITranslation()
	{
		if (!translationHooks.empty())
			translationHooks.pop_front();
	}
	VUKBasic *GetMainWindow() const;
	VUK::CrashHandler *GetCrashHandler() const { return crashHandler.get(); }
	PluginManager *GetPluginManager() const { return pluginManager.get(); }

	void UpdateHotkeyFocusSetting(bool apply = true);
	void DisableHotkeys();
	bool HotkeysEnabledInFocus() const { return hotkeysEnabledInFocus; }

	ThemeEntry *GetThemeById(const QString &id);
	ThemeEntry *GetTheme() const { return currentTheme; }
	const ThemeTable &GetThemes() const { return themes; }
	// False, altering nothing, for an id whose chain is not all in the table.
	bool SetTheme(const QString &id);
	QFileSystemWatcher *GetThemeWatcher() const { return themeWatcher; }
	// Tests lengthen it, so that a save "within" it does not depend on the machine's speed.
	void SetThemeReloadQuietPeriod(std::chrono::milliseconds period) { themeReloadQuietPeriod = period; }

	QStyle *GetInvisibleCursorStyle();
	void LoadModules(vuk_module_failure_info *failures);

	const std::filesystem::path &GetUserConfigLocation() const { return userConfigLocation; }
	const std::filesystem::path &GetUserScenesLocation() const { return userScenesLocation; }
	const std::filesystem::path &GetUserProfilesLocation() const { return userProfilesLocation; }
	const std::filesystem::path &GetUserPluginManagerSettingsLocation() const
	{
		return userPluginManagerSettingsLocation;
	}

	// The branches offered: the built-in "stable" first, then the stored list, which is read from
	// the kept copy of the server's list on first use.
	std::vector<UpdateBranch> GetUpdateBranches();
	// Replaces the stored list by a downloaded one unless it is faulty or empty.
	void StoreUpdateBranches(const std::string &text);

	bool notify(QObject *receiver, QEvent *event) override;

	// Counted: the system stays awake while any holder has a count.
	void IncrementSleepInhibition();
	void DecrementSleepInhibition();

      signals:
	void logLineAdded(int logLevel, const QString &message);
	void StyleChanged();
	void logUploadFinished(VUK::LogFileType type, const QString &fileUrl);
	void logUploadFailed(VUK::LogFileType type, const QString &errorMessage);

      public slots:
	void commitData(QSessionManager &manager);
	void addLogLine(int logLevel, const QString &message);
	void applicationShutdown() noexcept;
	void Exec(VoidFunc func);
	void processSigInt();
	void processSigTerm();
	void processSigAbrt();
	void processSigQuit();
	void themeFileChanged(const QString &path);

      private:
	void ApplyHotkeyBackgroundPress(Qt::ApplicationState state);
	void EndSessionWithoutConfirmation();

	QUuid uuid;
	std::unique_ptr<VUK::NativeEventFilter> nativeEventFilter;
	std::unique_ptr<MainWindowSessionHost> sessionHost;
	std::unique_ptr<VUK::CrashHandler> crashHandler;
	std::string locale;
	ConfigFile appConfig;
	ConfigFile userConfig;
	// Each ini file read with lost lines, and where it was kept as read.
	std::vector<ConfigKeptAside> configFilesKeptAside;
	text_lookup_t *textLookup = nullptr;
	QPointer<VUKBasic> mainWindow;
	profiler_name_store *profilerNameStore = nullptr;
	bool coreInitialized = false;
	bool endedBeforeStart = false;
	os_inhibit_t *sleepInhibitor = nullptr;
	int sleepInhibitRefs = 0;
	bool hotkeysEnabledInFocus = true;
	bool hotkeysEnabledOutOfFocus = true;
	std::deque<TranslateUiCallback> translationHooks;
	std::unique_ptr<VUKInvisibleCursorProxyStyle> invisibleCursorStyle;
	std::unique_ptr<PluginManager> pluginManager;
	std::filesystem::path userConfigLocation;
	std::filesystem::path userScenesLocation;
	std::filesystem::path userProfilesLocation;
	std::filesystem::path userPluginManagerSettingsLocation;
	ThemeEntry *currentTheme = nullptr;
	ThemeTable themes;
	QPointer<QFileSystemWatcher> themeWatcher;
	QPalette defaultPalette;
	std::chrono::milliseconds themeReloadQuietPeriod{250};
	// The update check reads and replaces the list on its worker thread.
	std::mutex updateBranchesMutex;
	std::vector<UpdateBranch> updateBranches;
	bool updateBranchesLoaded = false;
};

// The running application object, or null outside its lifetime.
inline VUKApp *App()
{
	return qobject_cast<VUKApp *>(QCoreApplication::instance());
}

// Runs a core task on the UI thread; with wait the caller blocks until it ran.
void ui_task_handler(vuk_task_t task, void *param, bool wait);

const char *LookupText(const char *key);
QString LookupQText(const char *key);
