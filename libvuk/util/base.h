/* Logging with a replaceable handler, and the fatal-error path. */
#pragma once

#include "c99defs.h"

/* Messages go through one replaceable log handler, while bcrash passes its message to the crash
   handler and ends the process. */
VUK_C_BEGIN

enum {
	LOG_ERROR = 100,
	LOG_WARNING = 200,
	LOG_INFO = 300,
	LOG_DEBUG = 400,
};

typedef void (*log_handler_t)(int level, const char *format, va_list args, void *param);
typedef void (*crash_handler_t)(const char *format, va_list args, void *param);

EXPORT void base_get_log_handler(log_handler_t *handler, void **param);
/* A null handler restores the default. Don't call this from inside a log handler: it waits for
   running log calls to finish. */
EXPORT void base_set_log_handler(log_handler_t handler, void *param);
EXPORT void base_set_crash_handler(crash_handler_t handler, void *param);

EXPORT void blogva(int level, const char *format, va_list args);
EXPORT void blog(int level, const char *format, ...) PRINTFATTR(2, 3);

EXPORT void bcrash(const char *format, ...) PRINTFATTR(1, 2) __attribute__((noreturn));

VUK_C_END
