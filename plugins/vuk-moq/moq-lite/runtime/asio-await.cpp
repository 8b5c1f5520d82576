// Sleeping on the runtime's timers.
#include "moq-lite/runtime/asio-await.hpp"

namespace moq_lite {

Task<void> sleep_for(std::chrono::steady_clock::duration duration)
{
	asio::steady_timer timer(Runtime::current()->executor(), duration);
	auto waiting = timer.async_wait(use_task);
	co_await std::move(waiting);
}

} // namespace moq_lite
