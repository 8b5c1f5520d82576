// Sentinel files of runs and the crash-log upload.
#include "app/crash-handler.hpp"

#include "app/app-paths.hpp"
#include "app/crash-log-folder.hpp"
#include "app/remote-text.hpp"
#include "app/service-urls.hpp"
#include "app/time-texts.hpp"
#include "app/vuk-app.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/vuk.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A marker file is created in a shared folder at start and removed at a clean end, so a marker
// left by another run id means that run did not finish. Separately, the newest crash log is
// compared with the one remembered in the app config, and is uploaded on a worker thread unless an
// address for it is already known. The reply comes back through crashLogUploadResultHandler, which
// stores the address and announces it. Log times are held in ticks in memory but in whole seconds
// in the config.
constexpr int64_t ticks_per_second = 10'000'000;
constexpr const char *sentinel_prefix = "run_";

fs::path sentinel_folder()
{
	const std::unique_ptr<char, decltype(&bfree)> path(GetAppConfigPath("vuk-studio/.sentinel"), bfree);
	return path ? fs::path(path.get()) : fs::path();
}

bool is_sentinel(const fs::directory_entry &entry)
{
	std::error_code error;
	// rfind with position 0 can match only at the very start, so this is a prefix test. The local
	// error code keeps a failed query from ending the caller's directory loop.
	return !entry.is_directory(error) && entry.path().filename().string().rfind(sentinel_prefix, 0) == 0;
}

config_t *app_config()
{
	VUKApp *app = App();
	return app ? app->GetAppConfig() : nullptr;
}

} // namespace

std::pair<int64_t, std::string> MakeLogUploadText(const std::string &logText)
{
	const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
	// One tick is 100 ns, so the nanosecond count is divided by 100; one second gives 10,000,000
	// ticks.
	const int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100;
	std::string text = std::string("VUK ") + vuk_get_version_string() + " crash file uploaded at " +
			   CurrentDateTimeString() + "\n\n" + logText;
	return {ticks, std::move(text)};
}

std::string ReadFileToString(const fs::path &path)
{
	std::ifstream file(path, std::ios::binary);
	if (!file)
		return {};
	std::ostringstream contents;
	contents << file.rdbuf();
	return file.bad() ? std::string() : contents.str();
}

std::string LogUploadURL()
{
	return ServiceURL("LogServiceURL", "/logs/upload");
}

namespace VUK {

CrashHandler::CrashHandler() = default;

CrashHandler::CrashHandler(const QUuid &appId) : appId(appId)
{
	const fs::path folder = sentinel_folder();
	const std::string name = sentinel_prefix + appId.toString(QUuid::WithoutBraces).toStdString();
	sentinelPath = folder / name;
	sentinelActive = true;

	// On the very first start not even the configuration folder exists yet, and a crash during that
	// run must still be found at the next start.
	std::error_code error;
	if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error)) {
		blog(LOG_ERROR, "Crash sentinel location '%s' does not exist and unable to create directory:\n%s.",
		     folder.string().c_str(), error.message().c_str());
		// Nothing was made, so there is nothing to remove at the end.
		sentinelActive = false;
		return;
	}

	bool present = false;
	// The error is tested before the iterator is used, so a folder that fails to open or advance
	// ends the loop quietly.
	for (fs::directory_iterator entries(folder, error); !error && entries != fs::directory_iterator();
	     entries.increment(error)) {
		if (!is_sentinel(*entries))
			continue;
		// A marker with this run's own name is not a sign of a crash; it is reused instead of
		// being created again.
		if (entries->path().filename() == name)
			present = true;
		else
			crashDetected = true;
	}
	if (!present)
		std::ofstream(sentinelPath, std::ios::binary);
}

CrashHandler::~CrashHandler()
{
	// The marker goes before the wait below, so a slow upload cannot make a clean exit look like a
	// crash if the process is killed meanwhile.
	if (sentinelActive)
		applicationShutdownHandler();
	// The thread object may only go once its run has ended.
	if (uploadThread)
		uploadThread->wait();
}

void CrashHandler::applicationShutdownHandler() noexcept
{
	if (sentinelPath.empty()) {
		blog(LOG_ERROR, "No crash sentinel location set for crash handler");
		return;
	}
	const fs::path folder = sentinelPath.parent_path();
	std::error_code error;
	if (!fs::is_directory(folder, error)) {
		blog(LOG_ERROR, "Crash sentinel location '%s' does not exist", folder.string().c_str());
		return;
	}
	// Removes the markers of all runs, not just this one. An older marker left behind would be
	// reported as a crash again at the next start.
	for (fs::directory_iterator entries(folder, error); !error && entries != fs::directory_iterator();
	     entries.increment(error)) {
		if (!is_sentinel(*entries))
			continue;
		std::error_code removal;
		if (!fs::remove(entries->path(), removal) && removal) {
			blog(LOG_ERROR, "Failed to delete crash sentinel file:\n%s", removal.message().c_str());
			return;
		}
	}
	// Reached only when no removal failed, so after a failure the destructor tries once more.
	sentinelActive = false;
}

void CrashHandler::loadLastCrashInfo()
{
	config_t *config = app_config();
	if (!config)
		return;
	const char *file = config_get_string(config, "CrashHandler", "last_crash_log_file");
	const char *url = config_get_string(config, "CrashHandler", "last_crash_log_url");
	lastCrashLogFile = fs::path(file ? file : "");
	lastCrashLogFileName = lastCrashLogFile.filename().string();
	lastCrashLogURL = url ? url : "";
	// Fractions of a second do not survive a save: 12,345,678,901 ticks are stored as 1234 and
	// come back as 12,340,000,000.
	lastCrashLogTime = config_get_int(config, "CrashHandler", "last_crash_log_time") * ticks_per_second;
}

void CrashHandler::saveLastCrashInfo()
{
	config_t *config = app_config();
	if (!config)
		return;
	config_set_string(config, "CrashHandler", "last_crash_log_file", lastCrashLogFile.string().c_str());
	config_set_int(config, "CrashHandler", "last_crash_log_time", lastCrashLogTime / ticks_per_second);
	config_set_string(config, "CrashHandler", "last_crash_log_url", lastCrashLogURL.c_str());
	config_save_safe(config, "tmp", nullptr);
}

int CrashHandler::updateLastCrashLog()
{
	loadLastCrashInfo();
	const fs::path newest = GetNewestCrashLog();
	if (newest.empty() && lastCrashLogFile.empty())
		return 1;
	// A different path drops the remembered address, which belongs to the old log; otherwise
	// uploadLastCrashLog would announce it for the new one. The same path keeps it and so avoids a
	// second upload.
	if (newest != lastCrashLogFile) {
		lastCrashLogFile = newest;
		lastCrashLogFileName = newest.filename().string();
		lastCrashLogURL.clear();
		return 3;
	}
	return 2;
}

void CrashHandler::uploadLastCrashLog()
{
	updateLastCrashLog();
	if (!lastCrashLogURL.empty()) {
		emit crashLogUploadFinished(QString::fromStdString(lastCrashLogURL));
		return;
	}
	uploadCrashLog();
}

void CrashHandler::uploadCrashLog()
{
	const std::string contents = ReadFileToString(lastCrashLogFile);
	if (contents.empty()) {
		blog(LOG_WARNING, "Most recent crash log file was empty or unavailable for reading");
		return;
	}
	emit crashLogUploadStarted();
	const std::string url = LogUploadURL();
	if (url.empty()) {
		emit crashLogUploadFailed(LookupQText("LogUploadDialog.Errors.NoService"));
		return;
	}

	auto [ticks, text] = MakeLogUploadText(contents);
	// Blocks until an earlier upload has ended, because its thread object is destroyed when this
	// function returns.
	if (uploadThread)
		uploadThread->wait();
	auto thread = std::make_unique<RemoteTextThread>(url, "text/plain", std::move(text));
	connect(thread.get(), &RemoteTextThread::Result, this, &CrashHandler::crashLogUploadResultHandler);
	lastCrashLogTime = ticks;
	// The swap moves the earlier thread into the local variable, which then disposes of it.
	std::swap(uploadThread, thread);
	uploadThread->start();
}

void CrashHandler::crashLogUploadResultHandler(const QString &uploadResult, const QString &error)
{
	if (uploadResult.isEmpty()) {
		emit crashLogUploadFailed(error);
		return;
	}
	// The base exception type covers malformed JSON, a missing "url" and a "url" that is not a
	// string. The address is assigned only after all three checks, so a bad reply leaves the old
	// value.
	try {
		const nlohmann::json reply = nlohmann::json::parse(uploadResult.toStdString());
		lastCrashLogURL = reply.at("url").get<std::string>();
	} catch (const nlohmann::json::exception &exception) {
		blog(LOG_ERROR, "JSON error while parsing crash upload response:\n%s", exception.what());
		emit crashLogUploadFailed(LookupQText("CrashHandling.Errors.UploadJSONError"));
		return;
	}
	// Saved before the signal, so the config already holds the address when listeners react.
	saveLastCrashInfo();
	emit crashLogUploadFinished(QString::fromStdString(lastCrashLogURL));
}

} // namespace VUK
