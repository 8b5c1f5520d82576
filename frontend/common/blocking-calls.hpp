// Running a function on a worker thread while the UI thread waits with its event loop running,
// either quietly or behind a modal box without buttons.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

// The number of blocking waits in progress; the main window puts off its close and the settings
// while it is not 0.
extern std::atomic<int> blockingLoopDepth;

class QuickThread : public QThread {
	Q_OBJECT

      public:
	explicit QuickThread(std::function<void()> func) : func(std::move(func)) {}

      protected:
	void run() override { func(); }

      private:
	std::function<void()> func;
};

// A thread without parent owning a copy of the function; the caller starts, waits for and deletes it.
QuickThread *CreateQuickThread(std::function<void()> func);

// Chooses whether ExecuteFuncSafeBlockMsgBox shows its box; the last call wins.
void SetSafeBlockMessageBox(bool enabled);
// Both return at once, starting no thread, for an empty function.
void ExecuteFuncSafeBlock(std::function<void()> func);
void ExecuteFuncSafeBlockMsgBox(std::function<void()> func, const QString &title, const QString &text);
