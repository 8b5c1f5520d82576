/* Threads, events, semaphores and the atomic helpers of the core. */
#pragma once

#include "c99defs.h"

#include <pthread.h>

VUK_C_BEGIN

/* Initialises a re-entrant mutex; answers 0 or the failing call's error code. */
EXPORT int mutex_init_recursive(pthread_mutex_t *mutex);

VUK_C_END
