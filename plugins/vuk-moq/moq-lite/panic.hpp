// Stops the program on a broken contract or invariant; no input reaches these paths.
#pragma once

#include <string_view>

namespace moq_lite {

// Writes the message to standard error and aborts.
[[noreturn]] void panic(std::string_view message);

// Stops the program with the message when the condition does not hold.
inline void invariant(bool condition, std::string_view message)
{
	if (!condition)
		panic(message);
}

} // namespace moq_lite
