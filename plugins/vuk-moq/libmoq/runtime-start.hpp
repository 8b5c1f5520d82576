// The runtime every task of the C interface runs on: one Asio io_context on the thread "libmoq",
// started by the first entry call and never stopped.
#pragma once

#include "moq-lite/runtime/runtime.hpp"

namespace moq {

// Starts it on first use; a thread that cannot be started stops the program.
moq_lite::Runtime &library_runtime();

} // namespace moq
