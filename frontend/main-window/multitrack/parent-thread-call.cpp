// Running a task on a widget's thread while the caller waits.
#include "main-window/multitrack/parent-thread-call.hpp"

#include <QMetaObject>
#include <QThread>
#include <QWidget>

void RunOnParentThread(QWidget *parent, const std::function<void()> &task)
{
	if (!parent || QThread::currentThread() == parent->thread())
		task();
	else
		QMetaObject::invokeMethod(parent, task, Qt::BlockingQueuedConnection);
}
