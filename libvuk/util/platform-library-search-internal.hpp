// Where a library named without a folder is looked for before the system's loader is asked.
#pragma once

#include <string>

namespace libvuk::os {

// The file that a bare library name stands for: beside the core, then in the run directory's
// program and module folders. A name with a folder, or one found in none of them, comes back
// unchanged for the system's loader.
std::string resolve_library_file(const std::string &file_name);

} // namespace libvuk::os
