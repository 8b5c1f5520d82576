// A broken internal invariant of the C interface: an entry answers it with "panic", a task stops
// the program.
#pragma once

#include <stdexcept>

namespace moq {

class Fault : public std::runtime_error {
      public:
	using std::runtime_error::runtime_error;
};

} // namespace moq
