/* The crash report of a dying process, and the system facts written to the log at start-up. */
#pragma once

#include "c99defs.h"

VUK_C_BEGIN

/* Turns fatal signals into a crash report handed to bcrash, with the frames and full name of every
 * thread; it reserves the real-time signal SIGRTMIN + 7 to ask the other threads for theirs.
 * Only the first call has an effect. */
EXPORT void vuk_init_win32_crash_handler(void);

/* Symbols come from the loaded modules themselves here, so there is no search path to keep. */
EXPORT void update_symbol_search_path(void);

/* Logs the CPU, cores, memory, operating system and whether the process runs as root. */
EXPORT void log_platform_info(void);

VUK_C_END
