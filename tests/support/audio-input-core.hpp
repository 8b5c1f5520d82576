// A started core with an audio output of a chosen layout at 48 kHz whose thread mixes nothing, so
// that sources' blocks go through the input road while tests drive the mix themselves; and a fake
// audio input type whose instances hand the core blocks of constant planes.
#pragma once

#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"
#include "libvuk/sources/vuk-source-audio-internal.hpp"
#include "support/silent-audio-pipe.hpp"

#include <vector>

namespace vuk_test {

class audio_input_core : public core_test {
      protected:
	static constexpr uint32_t rate = 48000;
	static constexpr uint64_t ms = 1000000;
	// 1024 frames at 48 kHz, as the input road counts them.
	static constexpr uint64_t block_ns = 1024ull * 1000000000ull / rate;

	void SetUp() override
	{
		core_test::SetUp();
		const vuk_source_info audio = test_input_type("input_test_audio", VUK_SOURCE_AUDIO);
		vuk_register_source(&audio);
		open_output(SPEAKERS_STEREO);
	}

	void TearDown() override
	{
		for (vuk_source *source : sources)
			vuk_source_release(source);
		vuk_set_audio_monitoring_for_tests(nullptr, nullptr);
		audio_output_close(output);
		core_test::TearDown();
	}

	void open_output(speaker_layout speakers)
	{
		vuk_set_audio_monitoring_for_tests(nullptr, nullptr);
		audio_output_close(output);
		audio_output_info info = silent_stereo_audio_info();
		info.speakers = speakers;
		ASSERT_EQ(audio_output_open(&output, &info), AUDIO_OUTPUT_SUCCESS);
		vuk_set_audio_monitoring_for_tests(output, nullptr);
	}

	vuk_source *create(const char *name)
	{
		sources.push_back(vuk_source_create("input_test_audio", name, nullptr, nullptr));
		return sources.back();
	}

	// A float planar stereo block of `frames` frames, left and right constant.
	static void output_block(vuk_source *source, uint64_t timestamp, uint32_t frames = 1024, float left = 1.0f,
				 float right = 1.0f, uint32_t samples_per_sec = rate)
	{
		std::vector<float> l(frames, left);
		std::vector<float> r(frames, right);
		vuk_source_audio_input in = {};
		in.data[0] = reinterpret_cast<const uint8_t *>(l.data());
		in.data[1] = reinterpret_cast<const uint8_t *>(r.data());
		in.frames = frames;
		in.speakers = SPEAKERS_STEREO;
		in.format = AUDIO_FORMAT_FLOAT_PLANAR;
		in.samples_per_sec = samples_per_sec;
		in.timestamp = timestamp;
		vuk_source_output_audio(source, &in);
	}

	static size_t held_frames(const vuk_source *source, size_t channel = 0)
	{
		return source->audio_input_buf[channel].size / sizeof(float);
	}

	static std::vector<float> held(vuk_source *source, size_t channel)
	{
		std::vector<float> samples(held_frames(source, channel));
		circbuf_peek_front(&source->audio_input_buf[channel], samples.data(), samples.size() * sizeof(float));
		return samples;
	}

	audio_t *output = nullptr;
	std::vector<vuk_source *> sources;
};

} // namespace vuk_test
