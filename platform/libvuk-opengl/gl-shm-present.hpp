// A software renderer's frames put into a window as shared-memory images: the swap chain draws
// into a framebuffer of its own, and a present reads it into one of two segments that the X server
// copies from. On such a renderer the window surface's own swap writes every pixel through the
// socket.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>
#include <memory>

struct gs_device;

namespace vuk_gl {

class shm_presenter {
      public:
	// Null where the X server shares no memory with us or the window's pixels are not 32-bit
	// blue-first words; the window surface presents then.
	static std::unique_ptr<shm_presenter> create(gs_device *device, uint64_t window, uint32_t cx, uint32_t cy);
	~shm_presenter();
	shm_presenter(const shm_presenter &) = delete;
	shm_presenter &operator=(const shm_presenter &) = delete;

	// The framebuffer that draws into the window go to; rows run top down, as the image's do.
	GLuint framebuffer() const { return draw_framebuffer; }
	// Its colour: an sRGB-capable RGBA texture, which copies may write into.
	GLuint color_texture() const { return color; }
	uint32_t image_width() const { return width; }
	uint32_t image_height() const { return height; }
	bool resize(uint32_t cx, uint32_t cy);
	// Hands the picture to the server without waiting for it: a segment is written again only
	// once the server has answered a request sent after the frame it held.
	bool present();

      private:
	shm_presenter() = default;
	bool open(uint64_t window);
	bool attach_images(uint32_t cx, uint32_t cy);
	void release_images();

	struct connection;
	std::unique_ptr<connection> x;
	GLuint draw_framebuffer = 0;
	GLuint color = 0;
	uint32_t width = 0;
	uint32_t height = 0;
};

} // namespace vuk_gl
