// The program's log handler writing whole lines with a flush each, against fwrite and fflush of
// the same lines; the target is 20,000 lines a second.
#include "bench/support/bench-runner.hpp"

#include "app/log-files.hpp"
#include "app/startup-options.hpp"
#include "libvuk/util/base.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *line_text = "output 'simple_stream': 1234 frames sent, 0 dropped (0.0%), bitrate 6000 kbps";

void log_line(LogFile &log, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	LogMessageHandler(LOG_INFO, format, args, &log);
	va_end(args);
}

void BM_log_message_handler(benchmark::State &state)
{
	// Every line differs from the last, as a running program's do, so none is collapsed.
	startupOptions.unfilteredLog = true;
	LogFile log;
	log.file = std::tmpfile();
	for (auto _ : state)
		log_line(log, "%s", line_text);
	state.SetItemsProcessed(state.iterations());
	state.counters["lines_per_second"] =
		benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_fwrite_fflush(benchmark::State &state)
{
	std::FILE *file = std::tmpfile();
	const std::string line = std::string("14:07:09.042: ") + line_text + "\n";
	for (auto _ : state) {
		std::fwrite(line.data(), 1, line.size(), file);
		std::fflush(file);
	}
	std::fclose(file);
	state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_log_message_handler);
BENCHMARK(BM_fwrite_fflush);

[[maybe_unused]] const bool log_handler_ratios =
	vuk_bench::add_ratios({{"BM_log_message_handler", "BM_fwrite_fflush", "20,000 lines/s, read"}});
