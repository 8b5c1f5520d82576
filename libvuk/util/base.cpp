// Log and crash handlers: the defaults, their replacement, and the one-way crash path.
#include "base.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int crashed_in_crash_handler_exit_code = 2;
constexpr int crash_exit_code = 1;

void default_log_handler(int level, const char *format, va_list args, void *)
{
	char text[8192];
	FILE *stream;
	const char *prefix;

	switch (level) {
	case LOG_ERROR:
		stream = stderr;
		prefix = "error";
		break;
	case LOG_WARNING:
		stream = stdout;
		prefix = "warning";
		break;
	case LOG_INFO:
		stream = stdout;
		prefix = "info";
		break;
	case LOG_DEBUG:
		stream = stdout;
		prefix = "debug";
		break;
	default:
		return;
	}

	vsnprintf(text, sizeof(text), format, args);
	fprintf(stream, "%s: %s\n", prefix, text);
	fflush(stream);
}

// A crash must never look like success to whoever started the process.
[[noreturn]] void end_crashed_process(int code)
{
	fflush(stderr);
	_Exit(code);
}

void default_crash_handler(const char *format, va_list args, void *)
{
	vfprintf(stderr, format, args);
	end_crashed_process(crash_exit_code);
}

log_handler_t log_handler = default_log_handler;
void *log_param = nullptr;
crash_handler_t crash_handler = default_crash_handler;
void *crash_param = nullptr;
std::atomic<int> crashing{0};

} // namespace

extern "C" {

void base_get_log_handler(log_handler_t *handler, void **param)
{
	if (handler)
		*handler = log_handler;
	if (param)
		*param = log_param;
}

void base_set_log_handler(log_handler_t handler, void *param)
{
	log_param = param;
	log_handler = handler ? handler : default_log_handler;
}

void base_set_crash_handler(crash_handler_t handler, void *param)
{
	crash_param = param;
	crash_handler = handler;
}

void blogva(int level, const char *format, va_list args)
{
	log_handler(level, format, args, log_param);
}

void blog(int level, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	blogva(level, format, args);
	va_end(args);
}

void bcrash(const char *format, ...)
{
	if (crashing.exchange(1) != 0) {
		fputs("Crashed in the crash handler", stderr);
		end_crashed_process(crashed_in_crash_handler_exit_code);
	}

	va_list args;
	va_start(args, format);
	crash_handler(format, args, crash_param);
	va_end(args);

	end_crashed_process(crash_exit_code);
}

} // extern "C"
