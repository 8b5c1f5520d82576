// For tests of the task queue that must know what is queued before they go on: a wait's marker,
// the stop of a destroy.
#pragma once

#include "task-queue.h"

#include <stddef.h>

// How many entries wait in the queue, markers included; the job running now is not counted.
// Only tests call it.
extern "C" EXPORT size_t os_task_queue_pending(os_task_queue *queue);
