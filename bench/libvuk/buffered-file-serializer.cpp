// 1 GiB in 4 KiB writes through the buffered writer against plain fwrite of the same pieces.
// Counters: how often a writer waited for room and how much was queued at the least when it
// did (the queue limit is 256 MiB), its longest single write, and the mean size of the write
// calls that reached the kernel.
#include "bench/support/bench-runner.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/buffered-file-serializer.h"
#include "libvuk/util/platform.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes the same 1 GiB file in 4 KiB pieces through the buffered serializer and through fwrite,
// timing each single write. Kernel-side figures come from the process's own counters in
// /proc/self/io, read before and after each file. For the serializer, a log handler also counts
// the waits and estimates the queue from the bytes submitted minus the bytes the kernel has taken.
constexpr size_t total_bytes = size_t(1) << 30;
constexpr size_t piece = 4096;

std::atomic<long> waits{0};
std::atomic<size_t> submitted{0};
size_t written_at_start = 0;
// Zero stands for no wait seen yet, so the first wait sets it whatever its size.
double least_queued_at_wait = 0;

long long proc_io_value(const char *key);

void count_waits(int level, const char *format, va_list, void *)
{
	// Compares the unformatted format string, so the count depends on the exact wording of the
	// serializer's debug message.
	if (level != LOG_DEBUG || strcmp(format, "Waiting for I/O thread...") != 0)
		return;
	waits.fetch_add(1);
	// What the writer handed over minus what has reached the kernel is what sits in the queue.
	double queued = static_cast<double>(submitted.load()) -
			static_cast<double>(static_cast<size_t>(proc_io_value("wchar:")) - written_at_start);
	if (least_queued_at_wait == 0 || queued < least_queued_at_wait)
		least_queued_at_wait = queued;
}

std::string output_path()
{
	const char *dir = getenv("VUK_BENCH_DIR");
	return std::string(dir ? dir : "/tmp") + "/vuk-bench-buffered-writer.bin";
}

long long proc_io_value(const char *key)
{
	FILE *file = fopen("/proc/self/io", "r");
	if (!file)
		return 0;
	char line[128];
	long long value = 0;
	size_t key_len = strlen(key);
	while (fgets(line, sizeof(line), file)) {
		// The key includes its colon, and atoll skips the blank after it: "syscw: 12" gives 12. A
		// missing key or file gives 0.
		if (strncmp(line, key, key_len) == 0)
			value = atoll(line + key_len);
	}
	fclose(file);
	return value;
}

// Write calls this process has made so far.
long long write_calls()
{
	return proc_io_value("syscw:");
}

void report(benchmark::State &state, long long calls, long long wait_count, double longest_ns)
{
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes));
	state.counters["write_calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
	// With 2 iterations and 32768 calls in total, this gives 2 GiB / 32768 = 64 KiB, and
	// write_calls reads 16384. Zero calls would divide by zero, hence the test.
	state.counters["mean_write_KiB"] =
		calls ? static_cast<double>(total_bytes) * static_cast<double>(state.iterations()) / calls / 1024 : 0;
	state.counters["waits"] = static_cast<double>(wait_count);
	state.counters["longest_write_us"] = longest_ns / 1000;
}

void BM_buffered_writer(benchmark::State &state)
{
	std::vector<char> data(piece, 'x');
	std::string path = output_path();
	base_set_log_handler(count_waits, nullptr);
	waits = 0;
	long long calls = 0;
	double longest = 0;

	for (auto _ : state) {
		serializer s;
		if (!buffered_file_serializer_init_defaults(&s, path.c_str())) {
			state.SkipWithError("cannot open the output file");
			break;
		}
		long long before = write_calls();
		submitted = 0;
		// Taken together with the reset of `submitted`, so that both sides of the queue estimate
		// start from zero for this file.
		written_at_start = static_cast<size_t>(proc_io_value("wchar:"));
		for (size_t written = 0; written < total_bytes; written += piece) {
			uint64_t start = os_gettime_ns();
			s.write(s.data, data.data(), piece);
			// Added after the write returns, so a wait logged from inside a write does not yet
			// count that write's 4096 bytes.
			submitted.fetch_add(piece, std::memory_order_relaxed);
			double took = static_cast<double>(os_gettime_ns() - start);
			if (took > longest)
				longest = took;
		}
		// Freed before the calls are counted, so that writes made while closing are included;
		// opening and closing also fall within the timed iteration.
		buffered_file_serializer_free(&s);
		calls += write_calls() - before;
	}

	// Takes the counting handler out, so that later cases do not add to the waits.
	base_set_log_handler(nullptr, nullptr);
	remove(path.c_str());
	report(state, calls, waits.load(), longest);
	state.counters["least_queued_at_wait_MiB"] = least_queued_at_wait / (1024 * 1024);
}

void BM_fwrite(benchmark::State &state)
{
	std::vector<char> data(piece, 'x');
	std::string path = output_path();
	long long calls = 0;
	double longest = 0;

	for (auto _ : state) {
		FILE *file = fopen(path.c_str(), "wb");
		if (!file) {
			state.SkipWithError("cannot open the output file");
			break;
		}
		long long before = write_calls();
		for (size_t written = 0; written < total_bytes; written += piece) {
			uint64_t start = os_gettime_ns();
			fwrite(data.data(), 1, piece, file);
			double took = static_cast<double>(os_gettime_ns() - start);
			if (took > longest)
				longest = took;
		}
		// Closing flushes what stdio still buffers, so the count below covers the whole file.
		fclose(file);
		calls += write_calls() - before;
	}

	remove(path.c_str());
	report(state, calls, 0, longest);
}

} // namespace

// The fixed count bounds the disk work to 2 GiB a run and becomes part of the name,
// "/iterations:2/real_time", which the ratio table below must repeat.
BENCHMARK(BM_buffered_writer)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_fwrite)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool buffered_file_serializer_ratios =
	vuk_bench::add_ratios({{"BM_buffered_writer/iterations:2/real_time", "BM_fwrite/iterations:2/real_time",
				"waits only at the 256 MiB queue limit, mean write >= 64 KiB"}});
