// A volume meter measuring a stereo block of 1024 frames, sample and true peak (target under
// 5 µs each), against one pass of squares over the same samples.
#include "bench/support/bench-runner.hpp"

#include "libvuk/util/bmem.h"
#include "libvuk/audio/vuk-volmeter-internal.hpp"

#include <cmath>

namespace {

// Times a volume meter on a stereo block of 1024 frames in both of its peak modes, beside a loop
// that sums the squares of the same samples. Block owns the two channel buffers, fills both with
// the same sine of about eight periods, and frees them at the end of its scope. Its audio_data
// points into those buffers, so the Block has to outlive the calls that read it. measure creates
// the meter and sets its mode before the timed loop.
struct Block {
	float *left = static_cast<float *>(bmalloc(1024 * sizeof(float)));
	float *right = static_cast<float *>(bmalloc(1024 * sizeof(float)));
	audio_data data = {};
	Block()
	{
		for (int i = 0; i < 1024; i++)
			left[i] = right[i] = std::sin(float(i) * 0.05f);
		data.data[0] = reinterpret_cast<uint8_t *>(left);
		data.data[1] = reinterpret_cast<uint8_t *>(right);
		data.frames = 1024;
	}
	~Block()
	{
		bfree(left);
		bfree(right);
	}
};

void measure(benchmark::State &state, vuk_peak_meter_type type)
{
	Block block;
	vuk_volmeter_t *meter = vuk_volmeter_create(VUK_FADER_LOG);
	vuk_volmeter_set_peak_meter_type(meter, type);
	for (auto _ : state) {
		// Hands the block to the meter directly, on the benchmark's own thread, so no audio source
		// is needed.
		libvuk::volmeter::data_received(meter, &block.data, false, false);
		benchmark::ClobberMemory();
	}
	vuk_volmeter_destroy(meter);
}

void BM_volmeter_sample_peak(benchmark::State &state)
{
	measure(state, SAMPLE_PEAK_METER);
}

void BM_volmeter_true_peak(benchmark::State &state)
{
	measure(state, TRUE_PEAK_METER);
}

void BM_sum_of_squares(benchmark::State &state)
{
	Block block;
	for (auto _ : state) {
		float sum = 0.0f;
		for (int i = 0; i < 1024; i++)
			sum += block.left[i] * block.left[i] + block.right[i] * block.right[i];
		// Keeps the sum in use, without which the compiler could drop the whole loop.
		benchmark::DoNotOptimize(sum);
	}
}

} // namespace

BENCHMARK(BM_volmeter_sample_peak)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_volmeter_true_peak)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sum_of_squares)->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bool volmeter_ratios =
	vuk_bench::add_ratios({{"BM_volmeter_sample_peak", "BM_sum_of_squares", "under 5 us absolute"},
			       {"BM_volmeter_true_peak", "BM_sum_of_squares", "under 5 us absolute"}});
