// Sample and true peaks four samples at a time with SSE2; true peak interpolates four points
// between the middle samples of every window of four.
#include "vuk-volmeter-internal.hpp"

#include <algorithm>
#include <cstring>
#include <xmmintrin.h>

namespace {

// Columns of the sinc coefficient table: the weight of window sample k for each of the four
// interpolation points (-0.3, -0.1, 0.1, 0.3).
const __m128 sinc_columns[4] = {
	_mm_setr_ps(-0.155915f, -0.216236f, -0.189207f, -0.103943f),
	_mm_setr_ps(0.935489f, 0.756827f, 0.504551f, 0.233872f),
	_mm_setr_ps(0.233872f, 0.504551f, 0.756827f, 0.935489f),
	_mm_setr_ps(-0.103943f, -0.189207f, -0.216236f, -0.155915f),
};

inline __m128 absolute(__m128 v)
{
	return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

template <int index> inline __m128 lane(__m128 v)
{
	return _mm_shuffle_ps(v, v, _MM_SHUFFLE(index, index, index, index));
}

inline __m128 interpolate(__m128 s0, __m128 s1, __m128 s2, __m128 s3)
{
	return _mm_add_ps(_mm_add_ps(_mm_mul_ps(s0, sinc_columns[0]), _mm_mul_ps(s1, sinc_columns[1])),
			  _mm_add_ps(_mm_mul_ps(s2, sinc_columns[2]), _mm_mul_ps(s3, sinc_columns[3])));
}

// The four windows ending at each sample of group g after the previous group w.
inline __m128 true_peak_step(__m128 max, __m128 w, __m128 g)
{
	const __m128 w1 = lane<1>(w), w2 = lane<2>(w), w3 = lane<3>(w);
	const __m128 g0 = lane<0>(g), g1 = lane<1>(g), g2 = lane<2>(g), g3 = lane<3>(g);
	max = _mm_max_ps(max, absolute(interpolate(w1, w2, w3, g0)));
	max = _mm_max_ps(max, absolute(interpolate(w2, w3, g0, g1)));
	max = _mm_max_ps(max, absolute(interpolate(w3, g0, g1, g2)));
	return _mm_max_ps(max, absolute(interpolate(g0, g1, g2, g3)));
}

inline float largest_lane(__m128 v)
{
	v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
	v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
	return _mm_cvtss_f32(v);
}

template <bool aligned> float peak_of(const float *samples, size_t frames, float previous[4], bool true_peak)
{
	__m128 max = _mm_loadu_ps(previous);
	__m128 window = max;
	for (size_t i = 0; i + 4 <= frames; i += 4) {
		const __m128 group = aligned ? _mm_load_ps(samples + i) : _mm_loadu_ps(samples + i);
		max = _mm_max_ps(max, absolute(group));
		if (true_peak)
			max = true_peak_step(max, window, group);
		window = group;
	}
	return largest_lane(max);
}

void carry_last_samples(const float *samples, size_t frames, float previous[4])
{
	if (frames >= 4) {
		std::memcpy(previous, samples + frames - 4, 4 * sizeof(float));
		return;
	}
	std::memmove(previous, previous + frames, (4 - frames) * sizeof(float));
	std::memcpy(previous + 4 - frames, samples, frames * sizeof(float));
}

} // namespace

namespace libvuk::volmeter {

// Planes off the 16-byte grid take unaligned loads: the same peak, a little slower.
float process_peak(const float *samples, size_t frames, float previous[4], vuk_peak_meter_type type)
{
	const bool true_peak = type == TRUE_PEAK_METER;
	const bool aligned = reinterpret_cast<uintptr_t>(samples) % 16 == 0;
	const float peak = aligned ? peak_of<true>(samples, frames, previous, true_peak)
				   : peak_of<false>(samples, frames, previous, true_peak);
	carry_last_samples(samples, frames, previous);
	return peak;
}

} // namespace libvuk::volmeter
