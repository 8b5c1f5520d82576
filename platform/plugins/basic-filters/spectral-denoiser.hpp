// Noise suppression of one channel in the frequency domain: 512-sample frames at half overlap,
// each bin's noise floor taken as the recent minimum of its smoothed power, and bins near that
// floor turned down to the suppression level. It delays the sound by one frame (10.7 ms at 48 kHz).
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

class spectral_denoiser {
      public:
	static constexpr size_t frame_size = 512;
	static constexpr size_t hop_size = frame_size / 2;

	explicit spectral_denoiser(uint32_t sample_rate);
	// The gain of bins that hold only noise, from 0 to 1.
	void set_floor(float floor_gain) { floor = floor_gain; }
	// In place: each output sample is the input of one frame earlier, cleaned.
	void process(float *samples, size_t count);

      private:
	void process_frame();

	float floor = 0.03f;
	size_t frames_per_window;
	size_t frames_in_window = 0;
	size_t filled = 0;
	std::vector<float> window;
	std::vector<float> input, output, overlap;
	std::vector<std::complex<float>> spectrum;
	std::vector<float> smoothed, window_minimum, previous_minimum;
	bool first_frame = true;
};
