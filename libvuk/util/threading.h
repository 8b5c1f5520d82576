/* Threads, events and semaphores that the core's worker threads block on, and thread names. */
#pragma once

#include "c99defs.h"

#include <pthread.h>

VUK_C_BEGIN

/* Initialises a re-entrant mutex; answers 0 or the failing call's error code. */
EXPORT int mutex_init_recursive(pthread_mutex_t *mutex);

/* Events answer 0, EINVAL, EAGAIN (not signalled) or ETIMEDOUT. */
typedef struct os_event os_event;

enum os_event_type {
	OS_EVENT_TYPE_AUTO = 0,   /* a successful wait resets it */
	OS_EVENT_TYPE_MANUAL = 1, /* stays signalled until os_event_reset */
};
typedef enum os_event_type os_event_type;

/* Creates an unsignalled event (free it with os_event_destroy); 0, or -1 without writing *event.
 * Any type other than manual is auto. */
EXPORT int os_event_init(os_event **event, enum os_event_type type);
EXPORT void os_event_destroy(os_event *event);
EXPORT int os_event_wait(os_event *event);
EXPORT int os_event_timedwait(os_event *event, uint32_t milliseconds);
EXPORT int os_event_try(os_event *event);
EXPORT int os_event_signal(os_event *event);
EXPORT void os_event_reset(os_event *event);

/* Counting semaphore capped at 2147483647; operations answer 0 or -1. */
typedef struct os_sem os_sem;

/* 0 with a new semaphore in *sem (free it with os_sem_destroy), or -1. */
EXPORT int os_sem_init(os_sem **sem, int value);
EXPORT void os_sem_destroy(os_sem *sem);
EXPORT int os_sem_post(os_sem *sem);
EXPORT int os_sem_wait(os_sem *sem);

/* Names the calling thread: the kernel keeps the first 15 bytes, the process keeps it whole. */
EXPORT void os_set_thread_name(const char *name);

/* The calling thread's full name as last set, or NULL when it never named itself.
 * Reading it allocates nothing, so a crash report may call it. */
EXPORT const char *os_get_thread_name(void);

VUK_C_END
