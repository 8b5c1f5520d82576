// Boxes that a worker needs are shown on the thread of the widget that owns them.
#pragma once

#include <functional>

class QWidget;

// Runs the task on the parent's thread: at once when already there, else as a blocking queued call
// that returns when the task has.
void RunOnParentThread(QWidget *parent, const std::function<void()> &task);
