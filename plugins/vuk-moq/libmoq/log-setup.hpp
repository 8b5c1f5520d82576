// The library's one log output on standard error: the level filter with the directives of
// VUK_MOQ_LOG and the fixed ones for chatty components, installed once per process.
#pragma once

#include "moq-lite/log/log.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace moq {

// The filter for a default level and the directives text (nothing when VUK_MOQ_LOG is unset).
// Entries that do not parse are reported on standard error and skipped.
moq_lite::log::Filter log_filter(moq_lite::log::Level level, std::optional<std::string_view> directives);

// Installs the standard-error output for the rest of the process; answers the error text when a
// sink is already installed, changing nothing.
std::optional<std::string> log_init(moq_lite::log::Level level);

// Where the warnings and errors of the client's connection set-up (target "moq_native::client":
// an insecure certificate fetch, a WebSocket fallback, unreadable roots) also go, as one line of
// the message and its fields, so that the program's own log shows them; null for nowhere.
using ProgramLog = void (*)(std::string_view line);
void forward_connection_warnings(ProgramLog program_log);

// The line an event is forwarded as: "message name=value ...".
std::string forwarded_line(const moq_lite::log::Event &event);

} // namespace moq
