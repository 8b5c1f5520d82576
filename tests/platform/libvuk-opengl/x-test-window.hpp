// A mapped window of the screen's default visual on the X display of DISPLAY, the swap-chain data
// that draws into it, and its pixels as the server shows them.
#pragma once

#include "libvuk/graphics/graphics.h"
#include "support/wait-until.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace opengl_test {

class x_test_window {
      public:
	x_test_window() = default;
	~x_test_window()
	{
		if (!display)
			return;
		XDestroyWindow(display, window);
		XCloseDisplay(display);
	}
	x_test_window(const x_test_window &) = delete;
	x_test_window &operator=(const x_test_window &) = delete;

	// False where there is no display to open.
	bool open(uint32_t width, uint32_t height)
	{
		const char *name = getenv("DISPLAY");
		if (!name || !*name || !(display = XOpenDisplay(nullptr)))
			return false;
		window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
		XMapWindow(display, window);
		XSync(display, False);
		return true;
	}

	// A swap chain of blue-first pixels without depth, drawing into the window.
	gs_init_data swapchain_data(uint32_t cx, uint32_t cy) const
	{
		gs_init_data data = {};
		data.window.display = display;
		data.window.id = window;
		data.cx = cx;
		data.cy = cy;
		data.num_backbuffers = 1;
		data.format = GS_BGRA;
		data.zsformat = GS_ZS_NONE;
		return data;
	}

	unsigned long pixel_at(int x, int y) const
	{
		XSync(display, False);
		XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
		if (!image)
			return 0;
		const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
		XDestroyImage(image);
		return pixel;
	}

	// The window system shows a presented frame a moment later, a long one on a loaded machine.
	unsigned long pixel_settling_at(int x, int y, unsigned long expected) const
	{
		unsigned long pixel = 0;
		vuk_test::wait_until([&] {
			pixel = pixel_at(x, y);
			return pixel == expected;
		});
		return pixel;
	}

	Display *display = nullptr;
	Window window = 0;
};

} // namespace opengl_test
