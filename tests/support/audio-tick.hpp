// One audio tick of the core mix at a chosen core time, without the audio thread: the caller's
// six buses, the block's result and timestamp; and a mix that carries the main view's audio
// without any graphics, so channel sources become roots of the mix.
#pragma once

#include "libvuk/video/vuk-canvas-internal.hpp"
#include "libvuk/audio/vuk-audio-mix-internal.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vuk_test {

class audio_tick {
      public:
	audio_tick() : samples(MAX_AUDIO_MIXES * MAX_AUDIO_CHANNELS * AUDIO_OUTPUT_FRAMES)
	{
		for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++)
			for (size_t channel = 0; channel < MAX_AUDIO_CHANNELS; channel++)
				buses[bus].data[channel] =
					&samples[(bus * MAX_AUDIO_CHANNELS + channel) * AUDIO_OUTPUT_FRAMES];
	}

	// The block of 1024 frames starting at `start_ns` at the mix's rate; true when it was delivered.
	bool run(uint64_t start_ns, uint32_t mixers = 0x3F)
	{
		std::fill(samples.begin(), samples.end(), 0.0f);
		const uint64_t end_ns =
			start_ns + audio_ns_from_frames(vuk->audio.state.samples_per_sec, AUDIO_OUTPUT_FRAMES);
		delivered = core_audio_render(nullptr, start_ns, end_ns, &timestamp, mixers, buses);
		return delivered;
	}

	float sample(size_t bus, size_t channel, size_t frame) const
	{
		return samples[(bus * MAX_AUDIO_CHANNELS + channel) * AUDIO_OUTPUT_FRAMES + frame];
	}

	bool delivered = false;
	uint64_t timestamp = 0;

      private:
	std::vector<float> samples;
	audio_output_data buses[MAX_AUDIO_MIXES] = {};
};

// Listed among the core's mixes for its lifetime; the core's video reset must not run meanwhile.
class audio_view_mix {
      public:
	audio_view_mix()
	{
		mix.view = &vuk->data.main_canvas->view;
		mix.mix_audio = true;
		mutex_lock lock(&vuk->video.state.mixes_mutex);
		vuk->video.state.mixes.push_back(&mix);
	}
	~audio_view_mix()
	{
		mutex_lock lock(&vuk->video.state.mixes_mutex);
		auto &mixes = vuk->video.state.mixes;
		mixes.erase(std::remove(mixes.begin(), mixes.end(), &mix), mixes.end());
	}
	audio_view_mix(const audio_view_mix &) = delete;
	audio_view_mix &operator=(const audio_view_mix &) = delete;

	video_mix mix{};
};

} // namespace vuk_test
