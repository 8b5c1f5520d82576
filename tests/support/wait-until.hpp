// The tests' one wait: polls a condition until it holds, with a deadline meant for a slow, loaded
// machine. A quiet machine returns as soon as the condition holds, so the deadline costs nothing.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vuk_test {

// Work that takes a millisecond alone can take seconds under sanitizers beside a full build; a
// deadline is there to end a hung test, never to judge speed.
inline constexpr std::chrono::milliseconds wait_deadline{180'000};

// False when the deadline passes first.
inline bool wait_until(const std::function<bool()> &condition, std::chrono::milliseconds deadline = wait_deadline)
{
	const auto end = std::chrono::steady_clock::now() + deadline;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

} // namespace vuk_test
