// A start-up step that tests can make fail, to see shutdown unwind a partly built core.
#pragma once

#include "util/c99defs.h"

// Step numbers follow the building order; 0 lets every step succeed.
EXPORT void vuk_fail_startup_at(int step);
