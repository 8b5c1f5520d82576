// A source's texture that follows a picture made on the CPU: made, refilled or remade to the
// picture's size on the graphics thread.
#pragma once

#include "libvuk/graphics/graphics.h"

#include <cstdint>

class picture_texture {
      public:
	picture_texture() = default;
	picture_texture(const picture_texture &) = delete;
	picture_texture &operator=(const picture_texture &) = delete;
	// Enters the graphics context to let go of the texture.
	~picture_texture();

	// Inside the graphics context. An empty picture (no width or height) drops the texture.
	void set(uint32_t width, uint32_t height, gs_color_format format, const uint8_t *pixels, uint32_t linesize);
	// An opaque BGRX picture kept as RGBA of alpha 255, so that it can be copied into an RGBA or BGRA
	// render target instead of drawn.
	void set_bgrx_as_rgba(uint32_t width, uint32_t height, const uint8_t *pixels, uint32_t linesize);
	gs_texture *get() const { return texture; }

      private:
	// The texture of that size and format, kept, made or remade; null for an empty picture.
	gs_texture *sized(uint32_t width, uint32_t height, gs_color_format format);

	gs_texture *texture = nullptr;
	gs_color_format texture_format = GS_UNKNOWN;
};
