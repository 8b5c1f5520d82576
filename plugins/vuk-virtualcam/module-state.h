// What the whole module keeps: its own instance handle and the count of objects and locks that
// keep it loaded.
#pragma once

#include <atomic>

#include "win-types.h"

// Set when the process attaches the module; null before.
extern HINSTANCE module_instance;
extern std::atomic<LONG> module_object_count;
