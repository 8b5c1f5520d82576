// The start code search over 10 MB of encoded-looking bytes without a start code, against memchr
// looking for a byte that is absent from the same bytes (target: at least 1 GB/s).
#include "bench/support/bench-runner.hpp"

#include "libvuk/vuk-nal.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr size_t buffer_size = 10 * 1024 * 1024;

const std::vector<uint8_t> &bytes_without_start_code()
{
	static const std::vector<uint8_t> bytes = [] {
		std::vector<uint8_t> out(buffer_size);
		std::mt19937 random(5);
		for (size_t i = 0; i < out.size(); i++) {
			uint8_t byte = static_cast<uint8_t>(random());
			if (byte == 0xFF || (byte == 1 && i >= 2 && out[i - 1] == 0 && out[i - 2] == 0))
				byte = 2;
			out[i] = byte;
		}
		return out;
	}();
	return bytes;
}

void BM_nal_find_startcode(benchmark::State &state)
{
	const std::vector<uint8_t> &bytes = bytes_without_start_code();
	for (auto _ : state) {
		const uint8_t *found = vuk_nal_find_startcode(bytes.data(), bytes.data() + bytes.size());
		benchmark::DoNotOptimize(found);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_memchr_same_bytes(benchmark::State &state)
{
	const std::vector<uint8_t> &bytes = bytes_without_start_code();
	for (auto _ : state) {
		const void *found = memchr(bytes.data(), 0xFF, bytes.size());
		benchmark::DoNotOptimize(found);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK(BM_nal_find_startcode);
BENCHMARK(BM_memchr_same_bytes);

[[maybe_unused]] const bool vuk_nal_ratios =
	vuk_bench::add_ratios({{"BM_nal_find_startcode", "BM_memchr_same_bytes", "at least 1 GB/s"}});
