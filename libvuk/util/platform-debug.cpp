// Debugging aids of the operating-system layer: breakpoints and the out-of-memory mark.
#include "platform.h"
#include "platform-debug-internal.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Tells whether a tracer is attached, raises a breakpoint signal if so, and marks allocation
// failures for a reporter. The mark and the reporter pointer are atomics, so threads share them
// without a mutex.
std::atomic<bool> out_of_memory_raised{false};
std::atomic<void (*)()> out_of_memory_reporter{nullptr};

} // namespace

namespace libvuk::os {

bool debugger_attached()
{
	int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	char status[4096];
	ssize_t size = read(fd, status, sizeof(status) - 1);
	close(fd);
	if (size <= 0)
		return false;
	status[size] = 0;

	const char *line = strstr(status, "TracerPid:");
	if (!line)
		return false;
	// Ten is the length of "TracerPid:". The pid is 0 when nothing traces the process, so a first
	// digit from 1 to 9 means traced.
	for (line += 10; *line == ' ' || *line == '\t'; line++) {
	}
	return *line >= '1' && *line <= '9';
}

bool out_of_memory_marked()
{
	return out_of_memory_raised.load();
}

void set_out_of_memory_reporter(void (*reporter)())
{
	out_of_memory_reporter.store(reporter);
}

} // namespace libvuk::os

extern "C" {

void os_breakpoint(void)
{
	// Without a tracer, SIGTRAP would end the process by default.
	if (libvuk::os::debugger_attached())
		raise(SIGTRAP);
}

void os_oom(void)
{
	// Set first, so that the reporter already finds the mark.
	out_of_memory_raised.store(true);
	if (auto reporter = out_of_memory_reporter.load())
		reporter();
}

} // extern "C"
