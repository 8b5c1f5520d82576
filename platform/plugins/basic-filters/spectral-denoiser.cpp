// The denoiser's framing, transform, noise tracking and overlap-add.
#include "spectral-denoiser.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// In-place radix-2 transform; inverse without the 1/n scale.
void fft(std::vector<std::complex<float>> &data, bool inverse)
{
	const size_t n = data.size();
	for (size_t i = 1, j = 0; i < n; i++) {
		size_t bit = n >> 1;
		for (; j & bit; bit >>= 1)
			j ^= bit;
		j ^= bit;
		if (i < j)
			std::swap(data[i], data[j]);
	}
	for (size_t length = 2; length <= n; length <<= 1) {
		const float angle = (inverse ? 2.0f : -2.0f) * std::numbers::pi_v<float> / float(length);
		const std::complex<float> step(std::cos(angle), std::sin(angle));
		for (size_t start = 0; start < n; start += length) {
			std::complex<float> turn(1.0f, 0.0f);
			for (size_t k = 0; k < length / 2; k++) {
				const std::complex<float> even = data[start + k];
				const std::complex<float> odd = data[start + k + length / 2] * turn;
				data[start + k] = even + odd;
				data[start + k + length / 2] = even - odd;
				turn *= step;
			}
		}
	}
}

// Half a second of frames per minimum window: longer than a syllable, so speech does not count as
// noise, short enough to follow a fan that starts.
constexpr double minimum_window_seconds = 0.5;
// The minimum of a smoothed noise power sits below its mean; this brings it back up.
constexpr float minimum_bias = 4.0f;
// Noise is taken out four times over, so that its peaks fall to the floor too; speech stands far
// above it in its own bins.
constexpr float over_subtraction = 4.0f;
constexpr float power_smoothing = 0.7f;

} // namespace

spectral_denoiser::spectral_denoiser(uint32_t sample_rate)
    : frames_per_window(std::max<size_t>(size_t(minimum_window_seconds * sample_rate / hop_size), 1)),
      window(frame_size), input(frame_size), output(hop_size), overlap(frame_size), spectrum(frame_size),
      smoothed(frame_size / 2 + 1), window_minimum(frame_size / 2 + 1), previous_minimum(frame_size / 2 + 1)
{
	// A square-root Hann window on both sides: at half overlap the products add up to one.
	for (size_t i = 0; i < frame_size; i++)
		window[i] = std::sqrt(0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * float(i) / frame_size));
}

void spectral_denoiser::process(float *samples, size_t count)
{
	for (size_t i = 0; i < count; i++) {
		input[frame_size - hop_size + filled] = samples[i];
		samples[i] = output[filled];
		if (++filled == hop_size) {
			process_frame();
			filled = 0;
		}
	}
}

void spectral_denoiser::process_frame()
{
	for (size_t i = 0; i < frame_size; i++)
		spectrum[i] = input[i] * window[i];
	fft(spectrum, false);

	const size_t bins = frame_size / 2 + 1;
	for (size_t k = 0; k < bins; k++) {
		const float power = std::norm(spectrum[k]);
		smoothed[k] = first_frame ? power : power_smoothing * smoothed[k] + (1.0f - power_smoothing) * power;
		window_minimum[k] = frames_in_window ? std::min(window_minimum[k], smoothed[k]) : smoothed[k];
		if (first_frame)
			previous_minimum[k] = smoothed[k];
		const float noise = std::min(window_minimum[k], previous_minimum[k]) * minimum_bias;
		const float gain =
			smoothed[k] > 0.0f ? std::max(floor, 1.0f - over_subtraction * noise / smoothed[k]) : floor;
		spectrum[k] *= gain;
		// The upper half mirrors the lower one, as the input is real.
		if (k && k < frame_size / 2)
			spectrum[frame_size - k] *= gain;
	}
	first_frame = false;
	if (++frames_in_window == frames_per_window) {
		previous_minimum = window_minimum;
		frames_in_window = 0;
	}

	fft(spectrum, true);
	const float scale = 1.0f / float(frame_size);
	for (size_t i = 0; i < frame_size; i++)
		overlap[i] += spectrum[i].real() * scale * window[i];
	std::copy(overlap.begin(), overlap.begin() + hop_size, output.begin());
	std::copy(overlap.begin() + hop_size, overlap.end(), overlap.begin());
	std::fill(overlap.begin() + hop_size, overlap.end(), 0.0f);
	std::copy(input.begin() + hop_size, input.end(), input.begin());
}
