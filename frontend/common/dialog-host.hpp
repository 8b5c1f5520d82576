// What the program's smaller windows ask of the main window: its state at shutdown, log uploads,
// source icons, the status bar and the about box's supporters text.
#pragma once

#include "common/source-icon-host.hpp"

#include <QString>

#include <functional>
#include <string>

class QObject;

namespace VUK {
enum class LogFileType : int;
}

class DialogHost : public virtual SourceIconHost {
      public:
	// True once the window has begun its shutdown.
	virtual bool ShutdownHandled() const = 0;
	virtual void UploadLog(const char *file, VUK::LogFileType type) = 0;
	virtual void ShowStatusBarMessage(const QString &message) = 0;
	// The supporters text, fetched once a run; empty until the fetch has answered.
	virtual const std::string &PatronJson() const = 0;
	virtual bool PatronJsonRequested() const = 0;
	// Starts that fetch; done runs in the context's thread once its answer is stored.
	virtual void RequestPatronJson(const std::string &url, QObject *context, std::function<void()> done) = 0;
};
