// A source's audio road: one 1024-frame tick of the core mix with 64 buffered stereo sources each
// routed to all six mixes (target under 2 ms, no allocation once warm), at a plain volume and
// with a volume change inside every tick, against bare bus copies; and a 10 ms block at 44.1 kHz
// taken through the input road into a 48 kHz core, against the bare resampler on the same block.
#include "bench/support/bench-runner.hpp"

#include "libvuk/vuk.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"
#include "libvuk/sources/vuk-source-audio-internal.hpp"
#include "tests/support/audio-tick.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int source_count = 64;
constexpr uint32_t rate = 48000;
// 1024 * 10^9 / 48000 truncates to 21,333,333 ns, a third of a nanosecond short of the true block.
// The ull suffix keeps the product, about 10^12, in 64 bits.
constexpr uint64_t audio_block_ns = 1024ull * 1000000000ull / rate;

void quiet(int, const char *, va_list, void *) {}

bool silent_input(void *, uint64_t, uint64_t, uint64_t *, uint32_t, audio_output_data *)
{
	return false;
}

// A started core with a 48 kHz stereo output whose own thread mixes nothing, and sources of a
// plain audio type.
class audio_bench_core {
      public:
	audio_bench_core()
	{
		base_set_log_handler(quiet, nullptr);
		vuk_startup("en-US", nullptr, nullptr);
		const audio_output_info info = {"bench audio",   rate,         AUDIO_FORMAT_FLOAT_PLANAR,
						SPEAKERS_STEREO, silent_input, nullptr};
		audio_output_open(&output, &info);
		// The core borrows the output from here on; the destructor takes it back before closing
		// it.
		vuk_set_audio_monitoring_for_tests(output, nullptr);
		vuk_source_info type = {};
		type.id = "bench_source_audio";
		type.type = VUK_SOURCE_TYPE_INPUT;
		type.output_flags = VUK_SOURCE_AUDIO;
		type.get_name = [](void *) { return "Bench audio"; };
		// The source serves as its own instance data: a non-null result with nothing to allocate,
		// which is why destroy is empty.
		type.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
		type.destroy = [](void *) {};
		vuk_register_source(&type);
		vuk_audio_mix_prepare_for_tests(rate, 45, false);
	}

	~audio_bench_core()
	{
		// Channels let go of their sources first, then the creating references are released, and
		// the output is detached from the core before it is closed. Index i is the right channel
		// because add_source uses a source's index as its channel.
		for (size_t i = 0; i < sources.size(); i++)
			vuk_set_output_source(static_cast<uint32_t>(i), nullptr);
		for (vuk_source *source : sources)
			vuk_source_release(source);
		view_mix.reset();
		vuk_set_audio_monitoring_for_tests(nullptr, nullptr);
		audio_output_close(output);
		vuk_shutdown();
		base_set_log_handler(nullptr, nullptr);
	}

	// The source's position in sources doubles as its output channel, so the push_back must follow
	// vuk_set_output_source. The view mix is made with the first shown source. The returned
	// pointer is borrowed, as the destructor releases the reference.
	vuk_source *add_source(bool shown)
	{
		vuk_source *source = vuk_source_create(
			"bench_source_audio", ("Audio " + std::to_string(sources.size())).c_str(), nullptr, nullptr);
		if (shown) {
			if (!view_mix)
				view_mix = std::make_unique<vuk_test::audio_view_mix>();
			vuk_set_output_source(static_cast<uint32_t>(sources.size()), source);
		}
		sources.push_back(source);
		return source;
	}

	audio_t *output = nullptr;
	std::vector<vuk_source *> sources;
	std::unique_ptr<vuk_test::audio_view_mix> view_mix;
};

// One block of 1024 frames for a source, through the input road.
void deliver(vuk_source *source, const float *plane, uint64_t timestamp)
{
	vuk_source_audio_input in = {};
	in.data[0] = reinterpret_cast<const uint8_t *>(plane);
	in.data[1] = reinterpret_cast<const uint8_t *>(plane);
	in.frames = AUDIO_OUTPUT_FRAMES;
	in.speakers = SPEAKERS_STEREO;
	in.format = AUDIO_FORMAT_FLOAT_PLANAR;
	in.samples_per_sec = rate;
	in.timestamp = timestamp;
	vuk_source_output_audio(source, &in);
}

// Warms up with 100 ticks, then measures. Delivering audio and queuing volume actions stay outside
// the clock, which covers tick.run alone.
void run_ticks(benchmark::State &state, bool change_every_tick)
{
	audio_bench_core core;
	for (int i = 0; i < source_count; i++) {
		vuk_source *source = core.add_source(true);
		// The low six bits set, one for each mix.
		source->audio_mixers = 0x3F;
		source->volume = 0.8f;
	}
	std::vector<float> plane(AUDIO_OUTPUT_FRAMES);
	// A sawtooth that repeats every 64 samples, from -0.5 at i = 0 through 0 at i = 32 to 0.484375
	// at i = 63.
	for (size_t i = 0; i < plane.size(); i++)
		plane[i] = static_cast<float>(i % 64) / 64.0f - 0.5f;
	vuk_test::audio_tick tick;
	const uint64_t start = os_gettime_ns();
	uint64_t block = 0;
	const auto one_tick = [&](bool measured) {
		// Timestamps come from the block count and not from the wall clock, so ticks can run back
		// to back while the audio stays contiguous: block 3 is stamped start + 63,999,999 ns.
		const uint64_t ts = start + block * audio_block_ns;
		for (vuk_source *source : core.sources) {
			deliver(source, plane.data(), ts);
			if (change_every_tick) {
				audio_timed_action action = {};
				// Half a block is 10,666,666 ns, about 512 frames in, so the change lands inside
				// the tick and not on its edge.
				action.timestamp = ts + audio_block_ns / 2;
				action.type = AUDIO_ACTION_VOL;
				// Block 0 goes to 0.6, block 1 back to 0.8, and so on. As the sources start at
				// 0.8, each action is a real change.
				action.vol = block % 2 ? 0.8f : 0.6f;
				mutex_lock lock(&source->audio_actions_mutex);
				da_push_back(source->audio_actions, &action);
			}
		}
		const auto begin = std::chrono::steady_clock::now();
		tick.run(ts);
		block++;
		if (measured) {
			const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
			state.SetIterationTime(spent.count());
		}
	};
	for (int i = 0; i < 100; i++)
		one_tick(false);
	// Read after the warm-up, so buffers that grow in the first ticks are not counted. The counter
	// below is the net growth of live allocations across the measured ticks, deliveries included.
	const long warm_allocs = bnum_allocs();
	for (auto _ : state)
		one_tick(true);
	state.counters["allocs_after_warm"] = static_cast<double>(bnum_allocs() - warm_allocs);
	state.counters["delivered"] = tick.delivered;
}

void BM_tick_64_sources_six_mixes(benchmark::State &state)
{
	run_ticks(state, false);
}

void BM_tick_64_sources_six_mixes_volume_change(benchmark::State &state)
{
	run_ticks(state, true);
}

// What routing to six mixes cannot avoid: each source's block copied into five more mixes and
// added into the output.
void BM_bare_six_mix_copies(benchmark::State &state)
{
	std::vector<float> source_mixes(MAX_AUDIO_MIXES * 2 * AUDIO_OUTPUT_FRAMES, 0.25f);
	std::vector<float> out(MAX_AUDIO_MIXES * 2 * AUDIO_OUTPUT_FRAMES);
	for (auto _ : state) {
		std::fill(out.begin(), out.end(), 0.0f);
		for (int source = 0; source < source_count; source++) {
			// Mix 0 is the copy's origin, so the loop starts at 1. Each mix takes 2048 floats, so
			// mix 3 begins at float 6144.
			for (size_t mix = 1; mix < MAX_AUDIO_MIXES; mix++)
				std::copy_n(source_mixes.begin(), 2 * AUDIO_OUTPUT_FRAMES,
					    source_mixes.begin() + mix * 2 * AUDIO_OUTPUT_FRAMES);
			for (size_t i = 0; i < out.size(); i++)
				out[i] += source_mixes[i];
		}
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
}

// 441 frames at 44.1 kHz last exactly 10 ms, so the timestamps below can step by 10,000,000 ns
// without drifting.
constexpr uint32_t block_44k = 441;

void BM_input_block_44k1_to_48k(benchmark::State &state)
{
	audio_bench_core core;
	// Not shown on a channel, so no mix drains its buffered audio; the periodic reset below does
	// it.
	vuk_source *source = core.add_source(false);
	std::vector<float> plane(block_44k, 0.25f);
	vuk_source_audio_input in = {};
	in.data[0] = reinterpret_cast<const uint8_t *>(plane.data());
	in.data[1] = reinterpret_cast<const uint8_t *>(plane.data());
	in.frames = block_44k;
	in.speakers = SPEAKERS_STEREO;
	in.format = AUDIO_FORMAT_FLOAT_PLANAR;
	in.samples_per_sec = 44100;
	const uint64_t start = os_gettime_ns();
	uint64_t block = 0;
	for (auto _ : state) {
		in.timestamp = start + block++ * 10000000ull;
		vuk_source_output_audio(source, &in);
		// Keep the input well below its cap, as the core mix would.
		if (block % 1000 == 0) {
			// After each 1000 blocks, 10 s of audio, the buffer is emptied off the clock, under
			// the mutex that guards it.
			state.PauseTiming();
			mutex_lock lock(&source->audio_buf_mutex);
			source_reset_audio_data(source, 0);
			state.ResumeTiming();
		}
	}
	state.counters["resampler_failed"] = source->audio_failed;
}

void BM_bare_resampler_44k1_to_48k(benchmark::State &state)
{
	const resampler_format to = {rate, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO};
	const resampler_format from = {44100, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO};
	audio_resampler_t *resampler = audio_resampler_create(&to, &from);
	std::vector<float> plane(block_44k, 0.25f);
	const uint8_t *input[MAX_AV_PLANES] = {reinterpret_cast<const uint8_t *>(plane.data()),
					       reinterpret_cast<const uint8_t *>(plane.data())};
	for (auto _ : state) {
		uint8_t *output[MAX_AV_PLANES] = {};
		uint32_t frames = 0;
		uint64_t offset = 0;
		audio_resampler_resample(resampler, output, &frames, &offset, input, block_44k);
		benchmark::DoNotOptimize(output[0]);
	}
	audio_resampler_destroy(resampler);
}

} // namespace

// Manual time reports what SetIterationTime was given. The fixed 2000 iterations give the run a
// known length and become part of the benchmark's name.
BENCHMARK(BM_tick_64_sources_six_mixes)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_tick_64_sources_six_mixes_volume_change)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_bare_six_mix_copies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_input_block_44k1_to_48k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_bare_resampler_44k1_to_48k)->Unit(benchmark::kMicrosecond);

// Runs during static initialisation. Names must match the registered ones with their suffixes, so
// a change to Iterations or UseManualTime above has to be repeated here.
[[maybe_unused]] const bool vuk_source_audio_ratios = vuk_bench::add_ratios(
	{{"BM_tick_64_sources_six_mixes/iterations:2000/manual_time", "BM_bare_six_mix_copies",
	  "under 2 ms a tick; allocs_after_warm 0"},
	 {"BM_tick_64_sources_six_mixes_volume_change/iterations:2000/manual_time", "BM_bare_six_mix_copies",
	  "under 2 ms a tick with an envelope in every source"},
	 {"BM_input_block_44k1_to_48k", "BM_bare_resampler_44k1_to_48k", "a small multiple of the conversion itself"}});
