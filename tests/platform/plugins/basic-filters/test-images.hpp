// Small picture files written by the filter tests: PNG with an alpha channel, from RGBA pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plugin_test {

// Writes width x height RGBA pixels (row by row) as an 8-bit PNG; false when the file cannot be made.
bool write_png(const std::string &path, uint32_t width, uint32_t height, const std::vector<uint8_t> &rgba);

} // namespace plugin_test
