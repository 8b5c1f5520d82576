// The one way the library stops the program.
#include "moq-lite/panic.hpp"

#include <cstdio>
#include <cstdlib>

namespace moq_lite {

void panic(std::string_view message)
{
	std::fprintf(stderr, "moq-lite: %.*s\n", static_cast<int>(message.size()), message.data());
	std::fflush(stderr);
	std::abort();
}

} // namespace moq_lite
