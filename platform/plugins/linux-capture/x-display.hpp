// A connection to the X server named by DISPLAY, and what the capture types ask of it: the screens
// (RandR monitors, or the whole root), the top-level windows with their titles, and pictures of a
// root area or of a window's off-screen pixmap.
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct x_screen_area {
	std::string id; // stable across runs: the monitor's name, or "screen" for the whole root
	std::string name;
	int16_t x = 0, y = 0;
	uint16_t width = 0, height = 0;
};

struct x_window {
	xcb_window_t id = 0;
	std::string title;
};

// BGRX or BGRA rows as the server sends them (32 bits a pixel, little-endian), read where they
// arrived: in the display's shared segment, valid until its next capture, or in the image reply
// the picture holds. Nothing is copied on the way to the texture.
struct x_picture {
	uint32_t width = 0, height = 0, linesize = 0;
	bool has_alpha = false;
	uint8_t *pixels = nullptr;
	std::unique_ptr<void, void (*)(void *)> reply{nullptr, &free};
	// False when the server drew nothing on the screen since the picture before, of the same area:
	// a texture made from that one shows this one too.
	bool changed = true;
};

class x_display {
      public:
	// Null without a server to talk to.
	static std::unique_ptr<x_display> open();
	~x_display();
	x_display(const x_display &) = delete;
	x_display &operator=(const x_display &) = delete;

	xcb_connection_t *connection() const { return conn; }
	xcb_window_t root() const { return screen->root; }
	bool has_shm() const { return shm; }
	bool has_composite() const { return composite; }
	bool has_xfixes() const { return xfixes; }

	std::vector<x_screen_area> screens() const;
	std::vector<x_window> windows() const;
	// The window's title (its EWMH name, else WM_NAME), empty when it has none.
	std::string window_title(xcb_window_t window) const;

	// A root area through shared memory (a plain image request without it); the picture asked for
	// ahead, when it was of this area.
	bool capture_area(const x_screen_area &area, x_picture &picture);
	// Draws the pointer's picture into an area captured at (x, y) of the root: the one asked for
	// ahead with the area's, else the pointer's now. True when the pointer moved or changed its
	// shape since the last one drawn.
	bool draw_cursor(int16_t x, int16_t y, x_picture &picture);
	// Asks for the area's next picture (and the pointer's) without waiting, so the server takes it
	// while the caller does other work and the next capture finds it there. The shared segment is
	// the server's from now on: the last picture captured through it is no longer to be read.
	void ask_ahead(const x_screen_area &area, bool with_cursor);

      private:
	x_display() = default;
	bool capture_shm(const x_screen_area &area, x_picture &picture);
	// A segment of at least `size` bytes attached to the server.
	bool segment_fits(size_t size);
	// Drops the replies asked for ahead and not taken.
	void forget_asked();
	// Whether the server reported drawing on the screen before it took the picture of `request`,
	// since the last picture taken of the same area.
	bool screen_changed(const x_screen_area &area, uint32_t request);
	// Has the server report drawing on the root from now on.
	void watch_damage();
	xcb_atom_t atom(const char *name) const;

	xcb_connection_t *conn = nullptr;
	xcb_screen_t *screen = nullptr;
	bool shm = false, composite = false, xfixes = false, randr = false, damage = false;
	// The Damage extension's report of every drawing on the root, made at the first screen capture.
	uint32_t root_damage = 0;
	uint8_t damage_event = 0;
	// What the last picture was of, and whether drawing was reported after the server took it.
	std::optional<x_screen_area> last_area;
	bool drawn_since_last = false;
	// The pointer last drawn: its place and the server's number for its shape.
	std::optional<std::array<uint32_t, 3>> last_cursor;
	// The shared segment of the last capture, kept while its size fits.
	int segment_id = -1;
	uint8_t *segment = nullptr;
	size_t segment_size = 0;
	uint32_t attached = 0;
	struct asked_ahead {
		bool image = false, cursor = false;
		x_screen_area area;
		xcb_shm_get_image_cookie_t image_cookie = {};
		xcb_xfixes_get_cursor_image_cookie_t cursor_cookie = {};
	} asked;
};

// The pictures of one window, redirected off-screen through Composite; follows its size.
class x_window_capture {
      public:
	x_window_capture(x_display &display, xcb_window_t window);
	~x_window_capture();
	x_window_capture(const x_window_capture &) = delete;
	x_window_capture &operator=(const x_window_capture &) = delete;

	// False while the window is gone or not mapped.
	bool capture(x_picture &picture);
	// True once the window was seen gone: the server may give its id to a window opened later,
	// which this capture did not redirect.
	bool window_gone() const { return gone; }

      private:
	x_display &display;
	xcb_window_t window;
	uint32_t pixmap = 0;
	uint16_t pixmap_width = 0, pixmap_height = 0;
	bool gone = false;
};
