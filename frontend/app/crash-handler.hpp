// The run sentinel that tells an unclean end of the previous run from a clean one, and the upload
// of the newest crash log to the log service.
#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

class RemoteTextThread;

namespace VUK {

class CrashHandler : public QObject {
	Q_OBJECT

      public:
	// Without a sentinel: a run that may share its configuration with another one.
	CrashHandler();
	// Looks for sentinels of earlier runs and makes this run's one at once.
	explicit CrashHandler(const QUuid &appId);
	~CrashHandler() override;

	bool hasUncleanShutdown() const { return crashDetected; }
	const std::filesystem::path &GetSentinelPath() const { return sentinelPath; }
	const std::string &GetLastCrashLogURL() const { return lastCrashLogURL; }
	const std::filesystem::path &GetLastCrashLogFile() const { return lastCrashLogFile; }

	// 1: no crash log at all; 2: the newest is the one already known; 3: a newer one was found.
	int updateLastCrashLog();
	void uploadLastCrashLog();

      signals:
	void crashLogUploadStarted();
	void crashLogUploadFailed(const QString &errorMessage);
	void crashLogUploadFinished(const QString &crashLogURL);

      public slots:
	void crashLogUploadResultHandler(const QString &uploadResult, const QString &error);
	void applicationShutdownHandler() noexcept;

      private:
	void uploadCrashLog();
	void loadLastCrashInfo();
	void saveLastCrashInfo();

	QUuid appId;
	std::filesystem::path sentinelPath;
	int64_t lastCrashLogTime = 0;
	std::filesystem::path lastCrashLogFile;
	std::string lastCrashLogFileName;
	std::string lastCrashLogURL;
	bool crashDetected = false;
	bool sentinelActive = false;
	std::unique_ptr<RemoteTextThread> uploadThread;
};

} // namespace VUK

// The upload time in 100 ns ticks since 1970 and the text sent: a header line, a blank line and
// the log.
std::pair<int64_t, std::string> MakeLogUploadText(const std::string &logText);
// The whole file; empty when it is missing or unreadable.
std::string ReadFileToString(const std::filesystem::path &path);
// The log service's upload address from General/LogServiceURL; empty when none is set or the
// address is not https (plain http only to loopback).
std::string LogUploadURL();
