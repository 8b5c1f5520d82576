// 100,000 blocks through an audio output to a consumer resampling to 44.1 kHz, run back to back,
// against a bare swr_convert of the same blocks; the live allocation count must stay flat.
#include "bench/support/bench-runner.hpp"

#include "libvuk/media-io/audio-io-internal.hpp"
#include "libvuk/media-io/audio-io.h"
#include "libvuk/util/bmem.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Times how fast an audio output delivers blocks when its sleep hook returns at once instead of
// waiting. The output pulls samples from Blocks::input and hands converted blocks to
// Blocks::consume, which counts them under a mutex, while the benchmark thread waits for that
// count to grow by one per iteration. The second case runs swr_convert alone on the same waveform
// and serves as the baseline.
bool no_wait(uint64_t)
{
	return true;
}

struct Blocks {
	std::mutex mutex;
	std::condition_variable changed;
	uint64_t received = 0;

	static bool input(void *, uint64_t start, uint64_t, uint64_t *new_ts, uint32_t, audio_output_data *mixes)
	{
		// A 64-sample ramp in both channels: sample 0 is -0.5, sample 32 is 0 and sample 63 is
		// 0.484375, so the signal stays inside -1 to 1.
		for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++)
			mixes[0].data[0][i] = mixes[0].data[1][i] = float(i % 64) / 64.0f - 0.5f;
		*new_ts = start;
		return true;
	}

	static void consume(void *param, size_t, audio_data *)
	{
		auto *self = static_cast<Blocks *>(param);
		std::lock_guard lock(self->mutex);
		// Counted under the mutex that wait_for checks its predicate with, so a wake-up cannot
		// slip between the check and the wait.
		self->received++;
		self->changed.notify_all();
	}

	void wait_for(uint64_t count)
	{
		std::unique_lock lock(mutex);
		changed.wait(lock, [&] { return received >= count; });
	}
};

void BM_audio_output_resampling_consumer(benchmark::State &state)
{
	// Set before the output opens, so that its first block already runs unpaced.
	libvuk::media::set_audio_thread_sleep(no_wait);
	Blocks blocks;
	const audio_output_info info = {"bench",         48000,         AUDIO_FORMAT_FLOAT_PLANAR,
					SPEAKERS_STEREO, Blocks::input, &blocks};
	audio_t *audio = nullptr;
	if (audio_output_open(&audio, &info) != 0) {
		state.SkipWithError("audio_output_open failed");
		return;
	}
	const audio_convert_request cd = {44100, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO, false};
	audio_output_connect(audio, 0, &cd, Blocks::consume, &blocks);
	blocks.wait_for(100);
	const long warm_allocs = bnum_allocs();
	uint64_t wanted = 100;
	// Targets run 101, 102 and so on; when delivery is ahead, the wait returns at once, so only
	// the average over many iterations is meaningful.
	for (auto _ : state)
		blocks.wait_for(++wanted);
	state.counters["allocs_after_warm"] = double(bnum_allocs() - warm_allocs);
	// Closed while `blocks` is still alive, because both callbacks hold its address.
	audio_output_close(audio);
	libvuk::media::set_audio_thread_sleep(nullptr);
}

// The conversion alone: 1024 stereo frames from 48 kHz to 44.1 kHz per call.
void BM_bare_swr_convert(benchmark::State &state)
{
	AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
	SwrContext *context = nullptr;
	// The output format comes first in this call, then the input. 1024 frames become about 941
	// (1024 * 44100 / 48000), well within the 2048 offered.
	swr_alloc_set_opts2(&context, &stereo, AV_SAMPLE_FMT_FLTP, 44100, &stereo, AV_SAMPLE_FMT_FLTP, 48000, 0,
			    nullptr);
	swr_init(context);
	std::vector<float> left(1024), right(1024);
	for (size_t i = 0; i < 1024; i++)
		left[i] = right[i] = float(i % 64) / 64.0f - 0.5f;
	std::vector<float> out_left(2048), out_right(2048);
	const uint8_t *in[2] = {reinterpret_cast<uint8_t *>(left.data()), reinterpret_cast<uint8_t *>(right.data())};
	uint8_t *out[2] = {reinterpret_cast<uint8_t *>(out_left.data()), reinterpret_cast<uint8_t *>(out_right.data())};
	for (auto _ : state) {
		benchmark::DoNotOptimize(swr_convert(context, out, 2048, in, 1024));
		benchmark::ClobberMemory();
	}
	swr_free(&context);
}

} // namespace

BENCHMARK(BM_audio_output_resampling_consumer)->Iterations(100000)->UseRealTime();
BENCHMARK(BM_bare_swr_convert);

[[maybe_unused]] const bool audio_output_ratios =
	vuk_bench::add_ratios({{"BM_audio_output_resampling_consumer/iterations:100000/real_time",
				"BM_bare_swr_convert", "a small multiple: mix, clamp, hand-over"}});
