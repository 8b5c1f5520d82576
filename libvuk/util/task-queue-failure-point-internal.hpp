// A failure point for tests of the task queue: makes its worker's semaphore wait fail for real.
#pragma once

#include "task-queue.h"

// The worker's next semaphore wait answers a failure, waking it if it is idle; it then leaves
// its loop as after a real failure. Only tests call it.
extern "C" EXPORT void os_task_queue_fail_next_wait(os_task_queue *queue);
