// The core audio mix with 64 buffered stereo sources on six buses: the time one block takes
// against the 21.3 ms it stands for, against a bare pass adding the same buffers into the buses;
// the lateness of block starts on a real audio thread at the 99th percentile (target under 2 ms);
// and the live allocation count once warm, which must stay flat.
#include "bench/support/bench-runner.hpp"

#include "libvuk/vuk.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"
#include "libvuk/sources/vuk-source-audio-internal.hpp"
#include "tests/support/audio-tick.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int source_count = 64;
constexpr uint32_t rate = 48000;
constexpr double block_ns = 1024.0 * 1e9 / rate;

void quiet(int, const char *, va_list, void *) {}

// A started core whose main view shows 64 audio sources, each routed to every bus.
class mix_bench_core {
      public:
	mix_bench_core()
	{
		base_set_log_handler(quiet, nullptr);
		vuk_startup("en-US", nullptr, nullptr);
		vuk_source_info info = {};
		info.id = "bench_audio";
		info.type = VUK_SOURCE_TYPE_INPUT;
		info.output_flags = VUK_SOURCE_AUDIO;
		info.get_name = [](void *) { return "Bench audio"; };
		info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
		info.destroy = [](void *) {};
		vuk_register_source(&info);
		view_mix = std::make_unique<vuk_test::audio_view_mix>();
		for (int i = 0; i < source_count; i++) {
			vuk_source *source = vuk_source_create("bench_audio", ("Audio " + std::to_string(i)).c_str(),
							       nullptr, nullptr);
			vuk_set_output_source(static_cast<uint32_t>(i), source);
			sources.push_back(source);
		}
		for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++)
			plane[i] = static_cast<float>(i % 64) / 64.0f - 0.5f;
		vuk_audio_mix_prepare_for_tests(rate, 45, false);
	}

	~mix_bench_core()
	{
		for (uint32_t i = 0; i < source_count; i++)
			vuk_set_output_source(i, nullptr);
		for (vuk_source *source : sources)
			vuk_source_release(source);
		view_mix.reset();
		vuk_shutdown();
		base_set_log_handler(nullptr, nullptr);
	}

	// One block of input for every source, dated at `start` when a source holds nothing.
	void feed(uint64_t start)
	{
		const float *planes[2] = {plane, plane};
		for (vuk_source *source : sources)
			vuk_source_buffer_audio(source, planes, 2, AUDIO_OUTPUT_FRAMES, start);
	}

	std::vector<vuk_source *> sources;
	std::unique_ptr<vuk_test::audio_view_mix> view_mix;
	float plane[AUDIO_OUTPUT_FRAMES];
};

uint64_t block_start(uint64_t index)
{
	return 1000000000000ull + audio_ns_from_frames(rate, index * AUDIO_OUTPUT_FRAMES);
}

void BM_core_audio_render_64_sources(benchmark::State &state)
{
	mix_bench_core core;
	vuk_test::audio_tick tick;
	uint64_t block = 0;
	for (; block < 100; block++) {
		core.feed(block_start(block));
		tick.run(block_start(block));
	}
	const long warm_allocs = bnum_allocs();
	double total_ns = 0;
	for (auto _ : state) {
		core.feed(block_start(block));
		const auto begin = std::chrono::steady_clock::now();
		tick.run(block_start(block++));
		const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
		state.SetIterationTime(spent.count());
		total_ns += spent.count() * 1e9;
	}
	state.counters["allocs_after_warm"] = static_cast<double>(bnum_allocs() - warm_allocs);
	state.counters["share_of_block"] = total_ns / static_cast<double>(state.iterations()) / block_ns;
	state.counters["delivered"] = tick.delivered;
}

// What the mix cannot avoid: every source's six buses of two channels added into the output.
void BM_bare_bus_additions(benchmark::State &state)
{
	std::vector<float> inputs(static_cast<size_t>(source_count) * MAX_AUDIO_MIXES * 2 * AUDIO_OUTPUT_FRAMES, 0.25f);
	std::vector<float> buses(MAX_AUDIO_MIXES * 2 * AUDIO_OUTPUT_FRAMES);
	for (auto _ : state) {
		std::fill(buses.begin(), buses.end(), 0.0f);
		const float *in = inputs.data();
		for (int source = 0; source < source_count; source++) {
			for (float &sample : buses)
				sample += *in++;
		}
		benchmark::DoNotOptimize(buses.data());
		benchmark::ClobberMemory();
	}
}

// The mix on its audio thread as the core runs it: how late each block starts after its time.
struct jitter_run {
	mix_bench_core *core;
	std::vector<uint64_t> lateness;
	size_t wanted;
	std::atomic<bool> done{false};

	static bool input(void *param, uint64_t start, uint64_t end, uint64_t *new_ts, uint32_t mixers,
			  audio_output_data *mixes)
	{
		jitter_run *run = static_cast<jitter_run *>(param);
		const uint64_t now = os_gettime_ns();
		if (run->lateness.size() < run->wanted)
			run->lateness.push_back(now > end ? now - end : 0);
		else
			run->done = true;
		run->core->feed(start);
		return core_audio_render(nullptr, start, end, new_ts, mixers, mixes);
	}
};

void BM_audio_block_start_jitter(benchmark::State &state)
{
	mix_bench_core core;
	jitter_run run;
	run.core = &core;
	run.wanted = static_cast<size_t>(state.range(0));
	run.lateness.reserve(run.wanted);
	for (auto _ : state) {
		const audio_output_info info = {"bench mix",       rate, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO,
						jitter_run::input, &run};
		audio_t *audio = nullptr;
		if (audio_output_open(&audio, &info) != 0) {
			state.SkipWithError("audio_output_open failed");
			return;
		}
		while (!run.done)
			os_sleep_ms(50);
		audio_output_close(audio);
	}
	std::vector<uint64_t> sorted = run.lateness;
	std::sort(sorted.begin(), sorted.end());
	state.counters["p99_start_lateness_ms"] = static_cast<double>(sorted[sorted.size() * 99 / 100]) / 1e6;
	state.counters["max_start_lateness_ms"] = static_cast<double>(sorted.back()) / 1e6;
}

} // namespace

BENCHMARK(BM_core_audio_render_64_sources)->UseManualTime()->Iterations(2000);
BENCHMARK(BM_bare_bus_additions);
// 470 blocks are ten seconds of sound.
BENCHMARK(BM_audio_block_start_jitter)->Arg(470)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool core_audio_render_ratios =
	vuk_bench::add_ratios({{"BM_core_audio_render_64_sources/iterations:2000/manual_time", "BM_bare_bus_additions",
				"a small multiple; share_of_block far below 1"}});
