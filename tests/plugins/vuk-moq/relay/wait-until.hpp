// For tests that watch the relay from their own thread: polls a condition until a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace moq_test_relay {

// False when the deadline passes first.
inline bool wait_until(const std::function<bool()> &condition,
		       std::chrono::milliseconds deadline = std::chrono::milliseconds(5000))
{
	const auto end = std::chrono::steady_clock::now() + deadline;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

} // namespace moq_test_relay
