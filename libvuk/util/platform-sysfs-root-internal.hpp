// The folder the kernel's device facts are read from: /sys, or a fake one a test lays out.
#pragma once

#include "c99defs.h"

#include <string>

// Null restores /sys. Only tests call it, before the facts are read.
extern "C" EXPORT void os_set_sysfs_root(const char *root);

namespace libvuk::os {

std::string sysfs_root();

} // namespace libvuk::os
