// Names of new recording files: the core's file-name template in a folder, with or without spaces,
// never over an existing file unless overwriting is allowed.
#pragma once

#include "libvuk/vuk-data.h"

#include <string>

// From the settings "directory", "format", "extension", "allow_spaces" and "allow_overwrite".
std::string generate_file_path(vuk_data *settings);
