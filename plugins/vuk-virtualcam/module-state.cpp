// The module's instance handle and its object count.
#include "module-state.h"

HINSTANCE module_instance = nullptr;
std::atomic<LONG> module_object_count{0};
