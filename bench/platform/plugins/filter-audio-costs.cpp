// What each audio filter of the basic-filters module costs on 48 kHz stereo: one second of a tone
// over noise through a source's input road with the filter, beside the road alone, in 10 ms
// blocks. The figure to read is "percent_of_a_core": the CPU time a second of sound takes.
#include "bench/support/bench-runner.hpp"
#include "bench/support/plugin-bench-core.hpp"
#include "tests/platform/plugins/basic-filters/stereo-block.hpp"

#include "util/platform.h"

#include <cmath>
#include <ctime>
#include <numbers>
#include <random>

namespace {

constexpr uint32_t rate = 48000, block_frames = 480;

// The filters run on the thread that hands the core its blocks; a loaded machine's waits stay out.
double calling_thread_cpu_seconds()
{
	timespec now = {};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void register_bench_audio_source()
{
	vuk_source_info info = {};
	info.id = "filter_bench_audio";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_AUDIO;
	info.get_name = [](void *) { return "Filter bench audio"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	vuk_register_source(&info);
}

void BM_AudioFilterSecond(benchmark::State &state, const char *id, const char *settings_json)
{
	vuk_video_info ovi = vuk_test::hd_to_720p_video_info("libvuk-opengl", VIDEO_FORMAT_BGRA);
	ovi.fps_num = 1;
	plugin_bench::started_core core(ovi);
	if (!core.ready) {
		state.SkipWithError("the core did not start");
		return;
	}
	register_bench_audio_source();
	vuk_source *source = core.source("filter_bench_audio", "Microphone", nullptr);
	if (*id) {
		vuk_data *settings = vuk_data_create_from_json(settings_json);
		vuk_source *filter = vuk_source_create_private(id, id, settings);
		vuk_data_release(settings);
		if (!filter) {
			state.SkipWithError("the filter type is missing");
			return;
		}
		vuk_source_filter_add(source, filter);
		vuk_source_release(filter);
	}
	// A second of speech-loud tone over room noise, both channels their own.
	std::vector<float> left(rate), right(rate);
	std::mt19937 generator(3);
	std::normal_distribution<float> noise(0.0f, 0.01f);
	for (uint32_t i = 0; i < rate; i++) {
		const float tone = 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * float(i) / rate);
		left[i] = tone + noise(generator);
		right[i] = tone * 0.8f + noise(generator);
	}
	uint64_t timestamp = os_gettime_ns();
	double seconds = 0;
	for (auto _ : state) {
		const double start = calling_thread_cpu_seconds();
		for (uint32_t at = 0; at < rate; at += block_frames) {
			plugin_test::output_stereo_block(source, left.data() + at, right.data() + at, block_frames,
							 rate, timestamp);
			timestamp += uint64_t(block_frames) * 1000000000ull / rate;
		}
		seconds += calling_thread_cpu_seconds() - start;
	}
	state.counters["percent_of_a_core"] = 100.0 * seconds / double(state.iterations());
}

BENCHMARK_CAPTURE(BM_AudioFilterSecond, NoFilter, "", "{}")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_AudioFilterSecond, Gain, "gain_filter", R"({"db": 3.0})")
	->Unit(benchmark::kMillisecond)
	->Iterations(20);
BENCHMARK_CAPTURE(BM_AudioFilterSecond, NoiseGate, "noise_gate_filter", "{}")
	->Unit(benchmark::kMillisecond)
	->Iterations(20);
BENCHMARK_CAPTURE(BM_AudioFilterSecond, Compressor, "compressor_filter", "{}")
	->Unit(benchmark::kMillisecond)
	->Iterations(20);
BENCHMARK_CAPTURE(BM_AudioFilterSecond, Limiter, "limiter_filter", "{}")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_AudioFilterSecond, Expander, "expander_filter", "{}")
	->Unit(benchmark::kMillisecond)
	->Iterations(20);
BENCHMARK_CAPTURE(BM_AudioFilterSecond, NoiseSuppression, "noise_suppress_filter", "{}")
	->Unit(benchmark::kMillisecond)
	->Iterations(20);
BENCHMARK_CAPTURE(BM_AudioFilterSecond, InvertPolarity, "invert_polarity_filter", "{}")
	->Unit(benchmark::kMillisecond)
	->Iterations(20);

// The road alone is the baseline; a filter's own share is its time less the road's.
[[maybe_unused]] const bool filter_audio_costs_ratios = vuk_bench::add_ratios({
	{"BM_AudioFilterSecond/Gain/iterations:20", "BM_AudioFilterSecond/NoFilter/iterations:20",
	 "under 1 % of a core"},
	{"BM_AudioFilterSecond/NoiseGate/iterations:20", "BM_AudioFilterSecond/NoFilter/iterations:20",
	 "under 1 % of a core"},
	{"BM_AudioFilterSecond/Compressor/iterations:20", "BM_AudioFilterSecond/NoFilter/iterations:20",
	 "under 1 % of a core"},
	{"BM_AudioFilterSecond/Limiter/iterations:20", "BM_AudioFilterSecond/NoFilter/iterations:20",
	 "under 1 % of a core"},
	{"BM_AudioFilterSecond/Expander/iterations:20", "BM_AudioFilterSecond/NoFilter/iterations:20",
	 "under 1 % of a core"},
	{"BM_AudioFilterSecond/NoiseSuppression/iterations:20", "BM_AudioFilterSecond/NoFilter/iterations:20",
	 "under 5 % of a core"},
	{"BM_AudioFilterSecond/InvertPolarity/iterations:20", "BM_AudioFilterSecond/NoFilter/iterations:20",
	 "under 1 % of a core"},
});

} // namespace
