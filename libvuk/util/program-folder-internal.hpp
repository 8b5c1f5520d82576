// Where the running program's folder is taken from: its executable, or a run folder that a test
// lays out in place of the build's.
#pragma once

#include "c99defs.h"

VUK_C_BEGIN

// A folder ending in '/' that os_get_executable_path_ptr answers from now on; null goes back to
// the executable's own.
EXPORT void os_set_program_folder_for_tests(const char *folder);

VUK_C_END
