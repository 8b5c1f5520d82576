// Builds, runs and destroys the application: the start-up order, the event loop and the restart.
#pragma once

#include <QtGlobal>

struct LogFile;

// The event loop's result; 0 when the start was cancelled or the core did not start; -1 after
// an error text interrupted the start.
int run_program(LogFile &logFile, int argc, char *argv[]);

// Shows the "Help" box with the options; nothing else has started, so it makes its own Qt
// application. Returns the exit code, 0.
int ShowStartupHelp(int argc, char *argv[]);

// Qt's warnings go to the log at warning level, critical and fatal messages at error level.
void LogQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);
