/* A first-in, first-out list of small jobs run one at a time by the queue's own worker thread. */
#pragma once

#include "c99defs.h"

VUK_C_BEGIN

typedef void (*os_task)(void *param);

typedef struct os_task_queue os_task_queue;

/* Starts the worker; NULL when a part of the queue cannot be made. Free it with
 * os_task_queue_destroy. */
EXPORT os_task_queue *os_task_queue_create(void);

/* True when the job was queued; false for a null queue or once the worker ended after a failed
 * wait, when no job runs any more. */
EXPORT bool os_task_queue_queue_task(os_task_queue *queue, os_task task, void *param);

/* Returns once everything queued before and during the call has run. True means jobs
 * other than the wait itself ran meanwhile; repeat until false for an empty queue.
 * Answers false at once when the worker ended after a failed wait.
 * Never call it from a job of the same queue. */
EXPORT bool os_task_queue_wait(os_task_queue *queue);

/* True exactly on this queue's worker thread. */
EXPORT bool os_task_queue_inside(os_task_queue *queue);

/* Runs every job queued before the call, then stops the worker and frees the queue. */
EXPORT void os_task_queue_destroy(os_task_queue *queue);

VUK_C_END
