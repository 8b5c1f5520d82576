// Whether a set's picture already holds a frame's conversion: a still picture sent again (a test
// pattern, a paused clip) needs no upload and no conversion. Only a whole copy of the planes
// proves a frame unchanged; a picture that keeps moving keeps a few sampled rows instead, which
// tell when it may have stopped.
#include "vuk-source-video-internal.hpp"
#include "vuk-video.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Moving frames in a row after which the planes are no longer kept whole.
constexpr uint32_t moving_frames_before_sampling = 2;
// Rows of each plane sampled, evenly down the plane.
constexpr uint32_t sampled_rows = 16;

// Everything the conversion reads besides the planes' bytes: the frame's layout and colour, and
// the levels the HDR curves take.
std::vector<float> conversion_inputs(const vuk_source_frame *frame)
{
	std::vector<float> inputs = {float(frame->format),
				     float(frame->width),
				     float(frame->height),
				     float(frame->full_range),
				     float(frame->trc),
				     float(frame->max_luminance),
				     vuk_get_video_sdr_white_level(),
				     vuk_get_video_hdr_nominal_peak_level()};
	inputs.insert(inputs.end(), std::begin(frame->color_matrix), std::end(frame->color_matrix));
	inputs.insert(inputs.end(), std::begin(frame->color_range_min), std::end(frame->color_range_min));
	inputs.insert(inputs.end(), std::begin(frame->color_range_max), std::end(frame->color_range_max));
	for (uint32_t linesize : frame->linesize)
		inputs.push_back(float(linesize));
	return inputs;
}

// The channels follow the frame's planes, line for line, whichever side converts them.
uint32_t plane_rows(const async_channel_layout &channels, size_t plane)
{
	return int32_t(plane) < channels.count ? channels.heights[plane] : 0;
}

size_t plane_bytes(const vuk_source_frame *frame, const async_channel_layout &channels, size_t plane)
{
	return size_t(frame->linesize[plane]) * plane_rows(channels, plane);
}

uint32_t sample_step(uint32_t rows)
{
	return std::max(1u, rows / sampled_rows);
}

// A sampled row: its plane, where it starts in the plane and in the planes laid one after the
// other, and its bytes.
struct sampled_row {
	size_t plane, offset, whole_offset, bytes;
};

// Each sampled row of each plane, until `visit` gives false.
template <class visit>
bool all_sampled_rows(const vuk_source_frame *frame, const async_channel_layout &channels, visit &&row)
{
	size_t plane_start = 0;
	for (size_t i = 0; i < MAX_AV_PLANES; i++) {
		const uint32_t rows = plane_rows(channels, i);
		const size_t bytes = frame->linesize[i];
		for (uint32_t y = 0; y < rows; y += sample_step(rows))
			if (!row(sampled_row{i, y * bytes, plane_start + y * bytes, bytes}))
				return false;
		plane_start += plane_bytes(frame, channels, i);
	}
	return true;
}

size_t sampled_bytes(const vuk_source_frame *frame, const async_channel_layout &channels)
{
	size_t bytes = 0;
	all_sampled_rows(frame, channels, [&](const sampled_row &row) {
		bytes += row.bytes;
		return true;
	});
	return bytes;
}

size_t whole_bytes(const vuk_source_frame *frame, const async_channel_layout &channels)
{
	size_t bytes = 0;
	for (size_t i = 0; i < MAX_AV_PLANES; i++)
		bytes += plane_bytes(frame, channels, i);
	return bytes;
}

bool planes_equal(const vuk_source_frame *frame, const async_channel_layout &channels,
		  const std::vector<uint8_t> &stored)
{
	if (stored.size() != whole_bytes(frame, channels))
		return false;
	size_t offset = 0;
	for (size_t i = 0; i < MAX_AV_PLANES; i++) {
		const size_t bytes = plane_bytes(frame, channels, i);
		if (bytes && std::memcmp(stored.data() + offset, frame->data[i], bytes) != 0)
			return false;
		offset += bytes;
	}
	return true;
}

// The sampled rows against the same rows of what was kept, whole or sampled.
bool sampled_rows_equal(const vuk_source_frame *frame, const async_channel_layout &channels,
			const async_converted_frame &kept)
{
	if (kept.planes.size() != (kept.whole ? whole_bytes(frame, channels) : sampled_bytes(frame, channels)))
		return false;
	size_t sampled_offset = 0;
	return all_sampled_rows(frame, channels, [&](const sampled_row &row) {
		const uint8_t *stored = kept.planes.data() + (kept.whole ? row.whole_offset : sampled_offset);
		sampled_offset += row.bytes;
		return std::memcmp(stored, frame->data[row.plane] + row.offset, row.bytes) == 0;
	});
}

// What is kept is only compared with the next frame's, whose first bytes already differ on a
// moving picture: it goes out past the caches, which a cached copy would read every line into.
void keep_past_the_caches(uint8_t *out, const uint8_t *in, size_t bytes)
{
	if (!bytes)
		return;
	const size_t head = std::min(bytes, (16 - reinterpret_cast<uintptr_t>(out) % 16) % 16);
	std::memcpy(out, in, head);
	size_t i = head;
	for (; i + 16 <= bytes; i += 16)
		_mm_stream_si128(reinterpret_cast<__m128i *>(out + i),
				 _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i)));
	std::memcpy(out + i, in + i, bytes - i);
	_mm_sfence();
}

void keep(async_converted_frame &kept, const vuk_source_frame *frame, const async_channel_layout &channels, bool whole)
{
	kept.whole = whole;
	kept.planes.resize(whole ? whole_bytes(frame, channels) : sampled_bytes(frame, channels));
	uint8_t *out = kept.planes.data();
	if (whole) {
		for (size_t i = 0; i < MAX_AV_PLANES; i++) {
			keep_past_the_caches(out, frame->data[i], plane_bytes(frame, channels, i));
			out += plane_bytes(frame, channels, i);
		}
		return;
	}
	all_sampled_rows(frame, channels, [&](const sampled_row &row) {
		std::memcpy(out, frame->data[row.plane] + row.offset, row.bytes);
		out += row.bytes;
		return true;
	});
}

} // namespace

bool async_converted_already(async_converted_frame &kept, const vuk_source_frame *frame,
			     const async_channel_layout &channels, const void *picture)
{
	std::vector<float> inputs = conversion_inputs(frame);
	const bool same_inputs = kept.picture == picture && kept.params == inputs;
	if (same_inputs && kept.whole && planes_equal(frame, channels, kept.planes))
		return true;
	const bool moved = !same_inputs || !sampled_rows_equal(frame, channels, kept);
	kept.moving_frames = moved ? kept.moving_frames + 1 : 0;
	kept.picture = picture;
	kept.params = std::move(inputs);
	keep(kept, frame, channels, kept.moving_frames < moving_frames_before_sampling);
	return false;
}
