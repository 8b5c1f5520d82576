// Log and crash handlers: the defaults, their replacement, and the one-way crash path.
#include "base.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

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
// Calls hold it shared, a replacement exclusive: the pair is never read half replaced, and once a
// replacement returns no call runs the old handler any more, so its owner may free the parameter.
std::shared_mutex log_handler_lock;
// A handler that logs in turn already holds the lock: taking it again could wait on a replacement
// that waits on this very call.
thread_local bool in_log_handler = false;

crash_handler_t crash_handler = default_crash_handler;
void *crash_param = nullptr;
std::atomic<int> crashing{0};

} // namespace

extern "C" {

void base_get_log_handler(log_handler_t *handler, void **param)
{
	std::shared_lock lock(log_handler_lock, std::defer_lock);
	if (!in_log_handler)
		lock.lock();
	if (handler)
		*handler = log_handler;
	if (param)
		*param = log_param;
}

void base_set_log_handler(log_handler_t handler, void *param)
{
	std::unique_lock lock(log_handler_lock);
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
	if (in_log_handler) {
		log_handler(level, format, args, log_param);
		return;
	}
	std::shared_lock lock(log_handler_lock);
	in_log_handler = true;
	log_handler(level, format, args, log_param);
	in_log_handler = false;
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
