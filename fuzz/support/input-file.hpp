// For readers that take a path: the input written to a file of the given name in a folder of this
// process's own, removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vuk_fuzz {

// The same name is rewritten by every call; the folder is made once.
std::string input_file(const std::string &name, const uint8_t *data, size_t size);
// The folder itself, for readers that look beside the file.
const std::string &input_folder();

} // namespace vuk_fuzz
