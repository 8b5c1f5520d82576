// The level text that moq_log_level accepts: a level name in any case, or 1 (error) to 5 (trace).
#pragma once

#include "moq-lite/log/level.hpp"
#include "moq-lite/result.hpp"

#include <string>
#include <string_view>

namespace moq {

// The empty text is info; the error is the parser's message.
moq_lite::Result<moq_lite::log::Level, std::string> parse_log_level(std::string_view text);

} // namespace moq
