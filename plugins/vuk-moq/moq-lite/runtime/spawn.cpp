// Where tasks spawned without a runtime go.
#include "moq-lite/runtime/spawn.hpp"

namespace moq_lite::detail {

Runtime &spawn_target()
{
	if (Runtime *runtime = Runtime::current())
		return *runtime;
	return Runtime::library();
}

} // namespace moq_lite::detail
