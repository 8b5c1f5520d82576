// Log levels, from the most verbose to the most severe.
#pragma once

#include <cstdint>
#include <string_view>

namespace moq_lite::log {

enum class Level : uint8_t { Trace, Debug, Info, Warn, Error };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
std::string_view level_name(Level level);

} // namespace moq_lite::log
