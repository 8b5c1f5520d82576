// The baseline of the lite and IETF session latencies: the same writes of the simulated media
// read straight from the model, without a session between.
#include "bench/moq-lite/media-schedule.hpp"

#include "moq-lite/runtime/spawn.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_ModelLatency(benchmark::State &state)
{
	for (auto _ : state) {
		state.PauseTiming();
		moq_lite::Runtime runtime;
		runtime.start("bench-model");
		auto [video, video_consumer] = moq_lite::Track{"video", 1}.produce();
		auto [audio, audio_consumer] = moq_lite::Track{"audio", 0}.produce();
		auto timeline = std::make_unique<media_schedule::Timeline>();
		moq_lite::spawn_on(runtime, media_schedule::read_track(video_consumer, *timeline));
		moq_lite::spawn_on(runtime, media_schedule::read_track(audio_consumer, *timeline));
		state.ResumeTiming();

		media_schedule::Schedule schedule{video, audio};
		const auto latencies = schedule.run(*timeline);

		state.PauseTiming();
		media_schedule::report(state, latencies);
		state.ResumeTiming();
	}
}

} // namespace

BENCHMARK(BM_ModelLatency)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
