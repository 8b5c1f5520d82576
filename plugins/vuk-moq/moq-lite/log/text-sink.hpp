// The text output of the library's events: one line per event with time, level, spans, target,
// message and fields, optionally coloured.
#pragma once

#include "moq-lite/log/log.hpp"

#include <cstdio>
#include <memory>

namespace moq_lite::log {

// Writes lines to an open file; each line is written whole, from any thread.
std::shared_ptr<Sink> text_sink(std::FILE *file, bool colour);
inline std::shared_ptr<Sink> stderr_sink(bool colour)
{
	return text_sink(stderr, colour);
}

} // namespace moq_lite::log
