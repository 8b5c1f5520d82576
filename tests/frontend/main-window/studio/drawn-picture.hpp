// What a draw callback leaves in a render target, read back pixel by pixel, and the colours the
// multiview draws its cells' borders in.
#pragma once

#include "libvuk/graphics/graphics.h"
#include "libvuk/graphics/vec4.h"
#include "libvuk/vuk.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

struct MultiviewPixel {
	int red, green, blue, alpha;
	bool operator==(const MultiviewPixel &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const MultiviewPixel &c)
{
	return out << "(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}

constexpr MultiviewPixel idle_border = {0x99, 0x99, 0x99, 0xff};
constexpr MultiviewPixel program_border = {0xd0, 0x00, 0x00, 0xff};
constexpr MultiviewPixel preview_border = {0x00, 0xd0, 0x00, 0xff};
constexpr MultiviewPixel cell_inside = {0x00, 0x00, 0x00, 0xff};

// The pixels a draw callback leaves in a target of cx × cy, read back row by row.
class DrawnPicture {
      public:
	DrawnPicture(void (*draw)(void *, uint32_t, uint32_t), void *data, uint32_t cx, uint32_t cy) : width(cx)
	{
		vuk_enter_graphics();
		gs_texture *target = gs_texture_create(cx, cy, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		gs_stagesurface *surface = gs_stagesurface_create(cx, cy, GS_RGBA);
		gs_set_render_target(target, nullptr);
		gs_set_viewport(0, 0, int(cx), int(cy));
		const vec4 clear = {};
		gs_clear(GS_CLEAR_COLOR, &clear, 1.0f, 0);
		draw(data, cx, cy);
		gs_set_render_target(nullptr, nullptr);
		gs_stage_texture(surface, target);
		uint8_t *bytes = nullptr;
		uint32_t linesize = 0;
		if (gs_stagesurface_map(surface, &bytes, &linesize)) {
			for (uint32_t y = 0; y < cy; y++)
				pixels.insert(pixels.end(), bytes + size_t(y) * linesize,
					      bytes + size_t(y) * linesize + size_t(cx) * 4);
			gs_stagesurface_unmap(surface);
		}
		gs_stagesurface_destroy(surface);
		gs_texture_destroy(target);
		vuk_leave_graphics();
	}

	MultiviewPixel At(float x, float y) const
	{
		const size_t at = (size_t(y) * width + size_t(x)) * 4;
		if (at + 3 >= pixels.size())
			return {-1, -1, -1, -1};
		return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
	}

      private:
	uint32_t width;
	std::vector<uint8_t> pixels;
};
