// Debugging aids of the operating-system layer: breakpoints and the out-of-memory mark.
#include "platform.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<bool> out_of_memory_raised{false};

bool debugger_attached()
{
	FILE *status = fopen("/proc/self/status", "r");
	if (!status)
		return false;
	char line[256];
	long tracer = 0;
	while (fgets(line, sizeof(line), status)) {
		if (strncmp(line, "TracerPid:", 10) == 0) {
			tracer = strtol(line + 10, nullptr, 10);
			break;
		}
	}
	fclose(status);
	return tracer != 0;
}

} // namespace

extern "C" {

void os_breakpoint(void)
{
	if (debugger_attached())
		raise(SIGTRAP);
}

void os_oom(void)
{
	out_of_memory_raised.store(true);
}

} // extern "C"
