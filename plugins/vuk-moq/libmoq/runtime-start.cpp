// Starting the library's runtime once per process.
#include "libmoq/runtime-start.hpp"

#include "moq-lite/panic.hpp"

namespace moq {

moq_lite::Runtime &library_runtime()
{
	static moq_lite::Runtime *runtime = [] {
		try {
			return &moq_lite::Runtime::library();
		} catch (...) {
			moq_lite::panic("failed to spawn runtime thread");
		}
	}();
	return *runtime;
}

} // namespace moq
