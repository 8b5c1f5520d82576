// The blocking calls: the worker hands control back to the UI thread by a queued invocation of
// the box's accept or the local loop's quit.
#include "common/blocking-calls.hpp"

#include <QEventLoop>
#include <QMessageBox>

#include <memory>

std::atomic<int> blockingLoopDepth = 0;

namespace {

// Written and read on the UI thread only.
bool safe_block_message_box = false;

// Runs the function on a new thread while the UI thread runs `wait`, which returns after the
// thread has invoked `finish` on `receiver`.
void run_while_waiting(const std::function<void()> &func, QObject *receiver, const char *finish,
		       const std::function<void()> &wait)
{
	blockingLoopDepth++;
	std::unique_ptr<QuickThread> thread(CreateQuickThread([func, receiver, finish] {
		func();
		QMetaObject::invokeMethod(receiver, finish, Qt::QueuedConnection);
	}));
	thread->start();
	wait();
	thread->wait();
	blockingLoopDepth--;
}

} // namespace

QuickThread *CreateQuickThread(std::function<void()> func)
{
	return new QuickThread(std::move(func));
}

void SetSafeBlockMessageBox(bool enabled)
{
	safe_block_message_box = enabled;
}

void ExecuteFuncSafeBlock(std::function<void()> func)
{
	if (!func)
		return;
	QEventLoop loop;
	run_while_waiting(func, &loop, "quit", [&loop] { loop.exec(QEventLoop::AllEvents); });
}

void ExecuteFuncSafeBlockMsgBox(std::function<void()> func, const QString &title, const QString &text)
{
	if (!func)
		return;
	if (!safe_block_message_box) {
		ExecuteFuncSafeBlock(std::move(func));
		return;
	}
	QMessageBox box;
	// The box goes away only when the function has finished.
	box.setWindowFlags(box.windowFlags() & ~Qt::WindowCloseButtonHint);
	box.setWindowTitle(title);
	box.setText(text);
	box.setStandardButtons(QMessageBox::NoButton);
	run_while_waiting(func, &box, "accept", [&box] { box.exec(); });
}
