// The tests' one wait: polls a condition until it holds, with a deadline meant for a slow, loaded
// machine. A quiet machine returns as soon as the condition holds, so the deadline costs nothing.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace vuk_test {

// Work that takes a millisecond alone can take seconds under sanitizers beside a full build; a
// deadline is there to end a hung test, never to judge speed.
inline constexpr std::chrono::milliseconds wait_deadline{180'000};

// The pause between looks grows from a millisecond to this: a condition that soon holds is seen at
// once, and one that copies a log or locks a busy mutex is not asked a thousand times a second for
// the seconds a slow wait lasts (under the sanitizers, those looks cost more than the work awaited).
inline constexpr std::chrono::milliseconds wait_longest_pause{10};

// False when the deadline passes first.
inline bool wait_until(const std::function<bool()> &condition, std::chrono::milliseconds deadline = wait_deadline)
{
	const auto end = std::chrono::steady_clock::now() + deadline;
	std::chrono::milliseconds pause{1};
	while (!condition()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(pause);
		pause = std::min(pause * 2, wait_longest_pause);
	}
	return true;
}

} // namespace vuk_test
