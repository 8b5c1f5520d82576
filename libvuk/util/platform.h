/* The operating-system layer: files, paths, time, libraries, processes and debugging aids. */
#pragma once

#include "c99defs.h"

VUK_C_BEGIN

/* Stops in an attached debugger; without one it does nothing, so fatal messages still show. */
EXPORT void os_breakpoint(void);

/* Marks an allocation failure for crash reporting; the caller then ends the process. */
EXPORT void os_oom(void);

VUK_C_END
