// Every thread's stack of a running process, for a test that gives up waiting on it: a hang then
// shows where it hangs. Empty when the debugger is missing or may not attach.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace vuk_test {

inline std::string thread_stacks(pid_t pid)
{
	const std::string command =
		"timeout 120 gdb -p " + std::to_string(pid) + " -batch -nx -ex 'thread apply all bt' 2>/dev/null";
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe)
		return {};
	std::string stacks;
	std::array<char, 4096> buffer;
	size_t got = 0;
	while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
		stacks.append(buffer.data(), got);
	pclose(pipe);
	return stacks;
}

} // namespace vuk_test
