// One picture plane copied whole when both line sizes agree, else row by row at the smaller width.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace libvuk::media {

inline void copy_plane(uint8_t *dst, uint32_t dst_linesize, const uint8_t *src, uint32_t src_linesize, uint32_t height)
{
	if (!height)
		return;
	if (dst_linesize == src_linesize) {
		std::memcpy(dst, src, size_t(dst_linesize) * height);
		return;
	}
	const size_t row = std::min(dst_linesize, src_linesize);
	for (uint32_t y = 0; y < height; y++)
		std::memcpy(dst + size_t(y) * dst_linesize, src + size_t(y) * src_linesize, row);
}

} // namespace libvuk::media
