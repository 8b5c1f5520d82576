// The X server calls of the capture types, over xcb with the SHM, Composite, XFixes, RandR and
// Damage extensions; every reply is checked and freed here.
#include "x-display.hpp"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Xcb hands over each reply as a malloc block, so the deleter is free. A failed request gives a
// null reply, which the pointer holds without calling free, so callers only test for null.
template <typename T> using reply_ptr = std::unique_ptr<T, decltype(&free)>;
template <typename T> reply_ptr<T> owned(T *reply)
{
	return reply_ptr<T>(reply, &free);
}

bool extension_present(xcb_connection_t *conn, xcb_extension_t *extension)
{
	// This data belongs to the connection's own cache and must not be freed, so it does not go
	// through owned().
	const xcb_query_extension_reply_t *data = xcb_get_extension_data(conn, extension);
	return data && data->present;
}

// The length of 1024 counts units of 4 bytes, so text past 4096 bytes is cut. A property that is
// not set comes back with format 0 and yields an empty string, and one of another type than asked
// comes back without a value.
std::string property_text(xcb_connection_t *conn, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
	auto reply = owned(
		xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, property, type, 0, 1024), nullptr));
	if (!reply || reply->format != 8)
		return {};
	return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
			   size_t(xcb_get_property_value_length(reply.get())));
}

// Points the picture at rows of 32 bits a pixel; false when `size` is short of them.
bool point_at_rows(uint8_t *data, size_t size, uint32_t width, uint32_t height, x_picture &picture)
{
	// Widened before multiplying, so that large sizes do not wrap in 32 bits. For 1920x1080 a row
	// is 7680 bytes and the rows need 8294400 in all.
	const size_t linesize = size_t(width) * 4;
	if (!data || size < linesize * height)
		return false;
	picture.width = width;
	picture.height = height;
	picture.linesize = uint32_t(linesize);
	picture.pixels = data;
	return true;
}

// The picture reads its rows from the image reply, which it keeps.
bool take_image(xcb_get_image_reply_t *image, uint32_t width, uint32_t height, x_picture &picture)
{
	// Ownership passes here even when the checks below fail, and the previous image is freed. The
	// pixels may have pointed into that one, so they are cleared before anything can return.
	picture.reply.reset(image);
	picture.pixels = nullptr;
	// No drawing reports are matched to a plain image request, so its picture counts as new.
	picture.changed = true;
	return image && point_at_rows(xcb_get_image_data(image), size_t(xcb_get_image_data_length(image)), width,
				      height, picture);
}

// Only the rectangle counts: a monitor that covers the whole root is the same area as "screen",
// though their ids differ.
bool same_area(const x_screen_area &a, const x_screen_area &b)
{
	return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace

std::unique_ptr<x_display> x_display::open()
{
	int screen_number = 0;
	xcb_connection_t *conn = xcb_connect(nullptr, &screen_number);
	if (!conn || xcb_connection_has_error(conn)) {
		if (conn)
			xcb_disconnect(conn);
		return nullptr;
	}
	// The connection is the object's from here on, so the early return below closes it through the
	// destructor.
	std::unique_ptr<x_display> display(new x_display);
	display->conn = conn;
	xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(conn));
	for (int i = 0; i < screen_number && roots.rem; i++)
		xcb_screen_next(&roots);
	display->screen = roots.data;
	if (!display->screen)
		return nullptr;

	// Presence alone does not prove that the server can reach our memory; segment_fits() finds out
	// at the first attach and clears this flag if it cannot.
	display->shm = extension_present(conn, &xcb_shm_id);
	if (extension_present(conn, &xcb_composite_id)) {
		auto version = owned(
			xcb_composite_query_version_reply(conn, xcb_composite_query_version(conn, 0, 2), nullptr));
		// Naming a window's pixmap, which x_window_capture relies on, came with Composite 0.2.
		display->composite = version && (version->major_version > 0 || version->minor_version >= 2);
	}
	if (extension_present(conn, &xcb_xfixes_id)) {
		auto version =
			owned(xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 4, 0), nullptr));
		display->xfixes = version && version->major_version >= 1;
	}
	if (extension_present(conn, &xcb_damage_id)) {
		auto version =
			owned(xcb_damage_query_version_reply(conn, xcb_damage_query_version(conn, 1, 1), nullptr));
		display->damage = bool(version);
		// The server assigns each extension its event numbers at run time, so the number to
		// compare with is its base plus the notify offset.
		display->damage_event = xcb_get_extension_data(conn, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
	}
	if (extension_present(conn, &xcb_randr_id)) {
		auto version = owned(xcb_randr_query_version_reply(conn, xcb_randr_query_version(conn, 1, 5), nullptr));
		// The monitor list used by screens() came with RandR 1.5: version 1.4 fails both tests,
		// 1.6 passes the second and 2.0 the first.
		display->randr = version && (version->major_version > 1 || version->minor_version >= 5);
	}
	return display;
}

x_display::~x_display()
{
	// The connection must still be open for all of this, so it is closed last. An x_window_capture
	// keeps a reference to this object and uses it in its own destructor, so it has to be
	// destroyed earlier.
	forget_asked();
	if (attached)
		xcb_shm_detach(conn, attached);
	if (segment)
		shmdt(segment);
	xcb_disconnect(conn);
}

// Waits for the server at each call and creates the atom if it does not exist yet.
xcb_atom_t x_display::atom(const char *name) const
{
	auto reply =
		owned(xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(strlen(name)), name), nullptr));
	return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<x_screen_area> x_display::screens() const
{
	std::vector<x_screen_area> areas;
	// The whole root comes first and needs no extension, so the list is never empty, whatever
	// RandR answers.
	areas.push_back(
		{"screen",
		 "Screen " + std::to_string(screen->width_in_pixels) + "x" + std::to_string(screen->height_in_pixels),
		 0, 0, screen->width_in_pixels, screen->height_in_pixels});
	if (!randr)
		return areas;
	auto monitors = owned(xcb_randr_get_monitors_reply(conn, xcb_randr_get_monitors(conn, root(), 1), nullptr));
	if (!monitors)
		return areas;
	for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
	     xcb_randr_monitor_info_next(&it)) {
		const xcb_randr_monitor_info_t *monitor = it.data;
		auto name = owned(xcb_get_atom_name_reply(conn, xcb_get_atom_name(conn, monitor->name), nullptr));
		// If the name cannot be read, the atom's number stands in for it, in the id as well as in
		// the label.
		const std::string id = name ? std::string(xcb_get_atom_name_name(name.get()),
							  size_t(xcb_get_atom_name_name_length(name.get())))
					    : std::to_string(monitor->name);
		areas.push_back(
			{"monitor:" + id,
			 id + " (" + std::to_string(monitor->width) + "x" + std::to_string(monitor->height) + ")",
			 monitor->x, monitor->y, monitor->width, monitor->height});
	}
	return areas;
}

std::string x_display::window_title(xcb_window_t window) const
{
	std::string title = property_text(conn, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
	// Some clients set only the older property. It is asked for as STRING, so a WM_NAME stored
	// with another type gives an empty title.
	if (title.empty())
		title = property_text(conn, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
	return title;
}

std::vector<x_window> x_display::windows() const
{
	std::vector<xcb_window_t> ids;
	auto clients = owned(xcb_get_property_reply(
		conn, xcb_get_property(conn, 0, root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096), nullptr));
	if (clients && clients->format == 32 && xcb_get_property_value_length(clients.get()) > 0) {
		const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(clients.get()));
		// The length is in bytes and an id takes 4 of them: 12 bytes are 3 windows.
		ids.assign(values, values + xcb_get_property_value_length(clients.get()) / 4);
	} else {
		// Without a window manager the top-level windows are the root's mapped children.
		auto tree = owned(xcb_query_tree_reply(conn, xcb_query_tree(conn, root()), nullptr));
		if (tree) {
			const xcb_window_t *children = xcb_query_tree_children(tree.get());
			for (int i = 0; i < xcb_query_tree_children_length(tree.get()); i++) {
				auto attributes = owned(xcb_get_window_attributes_reply(
					conn, xcb_get_window_attributes(conn, children[i]), nullptr));
				// Unmapped windows have nothing on the screen, and input-only ones never have a
				// picture.
				if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
				    attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
					ids.push_back(children[i]);
			}
		}
	}
	std::vector<x_window> windows;
	for (xcb_window_t id : ids) {
		// A window closed since the list was read gives no reply, hence an empty title, and is
		// left out like an untitled one.
		std::string title = window_title(id);
		if (!title.empty())
			windows.push_back({id, std::move(title)});
	}
	return windows;
}

bool x_display::capture_area(const x_screen_area &area, x_picture &picture)
{
	// Every later step counts on 4 bytes a pixel, which shallower roots do not give.
	if (screen->root_depth < 24 || !area.width || !area.height)
		return false;
	picture.has_alpha = false;
	// The old image is freed and its pointer cleared first, so a failed capture leaves no stale
	// rows behind.
	picture.reply.reset();
	picture.pixels = nullptr;
	picture.changed = true;
	if (shm && capture_shm(area, picture))
		return true;
	return take_image(xcb_get_image_reply(conn,
					      xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), area.x, area.y,
							    area.width, area.height, ~0u),
					      nullptr),
			  area.width, area.height, picture);
}

// The segment only grows: after 1920x1080 (8294400 bytes), a 1280x720 area (3686400 bytes) reuses
// it. Growing unmaps the old one, so a picture still pointing into it must not be read afterwards.
bool x_display::segment_fits(size_t size)
{
	if (size <= segment_size)
		return true;
	// A picture asked for ahead lands in the segment about to be dropped, so its reply must not be
	// matched with the new one.
	forget_asked();
	if (attached)
		xcb_shm_detach(conn, attached);
	if (segment)
		shmdt(segment);
	// Cleared before the new segment is tried: a failure further down then leaves nothing to
	// detach twice, and the size of 0 makes a later call try again.
	attached = 0;
	segment = nullptr;
	segment_size = 0;
	segment_id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
	if (segment_id < 0)
		return false;
	void *address = shmat(segment_id, nullptr, 0);
	const uint32_t id = xcb_generate_id(conn);
	// The checked request waits for the server's answer, so the server has attached before the
	// segment is marked for removal. A failed shmat skips the request and leaves the error null,
	// which is why the address is tested separately below.
	xcb_generic_error_t *error =
		address == reinterpret_cast<void *>(-1)
			? nullptr
			: xcb_request_check(conn, xcb_shm_attach_checked(conn, id, uint32_t(segment_id), 0));
	// Marked for removal now: it goes when both sides let go, even if we end abruptly.
	shmctl(segment_id, IPC_RMID, nullptr);
	if (address == reinterpret_cast<void *>(-1))
		return false;
	segment = static_cast<uint8_t *>(address);
	if (error) {
		free(error);
		shmdt(segment);
		segment = nullptr;
		// A server on another machine cannot share memory with us; plain requests from now on.
		shm = false;
		return false;
	}
	attached = id;
	segment_size = size;
	return true;
}

// Does not wait: xcb throws the replies away when they arrive. The server still carries out the
// requests.
void x_display::forget_asked()
{
	if (asked.image)
		xcb_discard_reply(conn, asked.image_cookie.sequence);
	if (asked.cursor)
		xcb_discard_reply(conn, asked.cursor_cookie.sequence);
	asked = {};
}

void x_display::ask_ahead(const x_screen_area &area, bool with_cursor)
{
	// The pending request stands, along with its choice about the pointer; with_cursor is not
	// looked at again.
	if (asked.image && same_area(asked.area, area))
		return;
	// Also drops a pointer reply left over from an earlier request whose image was taken but whose
	// pointer was not drawn.
	forget_asked();
	if (!shm || screen->root_depth < 24 || !area.width || !area.height ||
	    !segment_fits(size_t(area.width) * area.height * 4))
		return;
	// Has to precede the image request, so that drawing after that picture is reported.
	watch_damage();
	asked.image = true;
	asked.area = area;
	asked.image_cookie = xcb_shm_get_image(conn, root(), area.x, area.y, area.width, area.height, ~0u,
					       XCB_IMAGE_FORMAT_Z_PIXMAP, attached, 0);
	if (with_cursor && xfixes) {
		asked.cursor = true;
		asked.cursor_cookie = xcb_xfixes_get_cursor_image(conn);
	}
	// Without the flush the requests could sit in the output buffer until the next wait, and the
	// server would not start early.
	xcb_flush(conn);
}

bool x_display::capture_shm(const x_screen_area &area, x_picture &picture)
{
	watch_damage();
	const size_t size = size_t(area.width) * area.height * 4;
	xcb_shm_get_image_cookie_t cookie = asked.image_cookie;
	// With nothing pending for this very area a new request is sent and waited for. A pending one
	// needs no size check, as ask_ahead() made the segment fit.
	if (!asked.image || !same_area(asked.area, area)) {
		forget_asked();
		if (!segment_fits(size))
			return false;
		cookie = xcb_shm_get_image(conn, root(), area.x, area.y, area.width, area.height, ~0u,
					   XCB_IMAGE_FORMAT_Z_PIXMAP, attached, 0);
	}
	// A reply can be fetched only once, so the mark goes before the wait. The pointer's mark stays
	// for draw_cursor().
	asked.image = false;
	auto reply = owned(xcb_shm_get_image_reply(conn, cookie, nullptr));
	if (!reply || !point_at_rows(segment, size, area.width, area.height, picture)) {
		// With no last area, the next picture taken this way counts as changed.
		last_area.reset();
		return false;
	}
	// Must follow the wait for the reply, which brings the earlier drawing reports into the queue.
	picture.changed = screen_changed(area, cookie.sequence);
	return true;
}

bool x_display::screen_changed(const x_screen_area &area, uint32_t request)
{
	if (!damage)
		return true;
	// Starts from what the previous call left: drawing reported after that picture was taken shows
	// up in this one.
	bool changed = !last_area || !same_area(*last_area, area) || drawn_since_last;
	drawn_since_last = false;
	// The server sends what it did before a request ahead of the request's reply, so every report
	// of drawing before the picture was taken is here by now; one made after counts for the next.
	while (xcb_generic_event_t *event = xcb_poll_for_event(conn)) {
		// The top bit only marks events sent by another client. Events of other kinds are taken
		// off the queue and dropped.
		if ((event->response_type & 0x7f) == damage_event) {
			// The signed difference survives the wrap of the counter. For request 100, a report
			// numbered 98 gives -2 and counts now, while 100 or 103 gives 0 or 3 and counts for
			// the next picture.
			if (int32_t(event->full_sequence - request) < 0)
				changed = true;
			else
				drawn_since_last = true;
		}
		free(event);
	}
	last_area = area;
	return changed;
}

void x_display::watch_damage()
{
	if (!damage || root_damage)
		return;
	root_damage = xcb_generate_id(conn);
	// At the raw level each drawing is reported without the damage having to be cleared in
	// between.
	xcb_damage_create(conn, root_damage, root(), XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
	// Drawing from before this point was not reported, so the next picture must count as changed.
	last_area.reset();
}

// Writes straight into the picture's rows, so it needs a picture just captured with success, and
// (x, y) must be that area's corner.
bool x_display::draw_cursor(int16_t x, int16_t y, x_picture &picture)
{
	if (!xfixes)
		return false;
	const xcb_xfixes_get_cursor_image_cookie_t cookie =
		asked.cursor ? asked.cursor_cookie : xcb_xfixes_get_cursor_image(conn);
	asked.cursor = false;
	auto cursor = owned(xcb_xfixes_get_cursor_image_reply(conn, cookie, nullptr));
	if (!cursor) {
		// A pointer drawn before and missing now changes the picture too, so the caller hears of
		// it once.
		const bool was_drawn = last_cursor.has_value();
		last_cursor.reset();
		return was_drawn;
	}
	const std::array<uint32_t, 3> drawn = {uint32_t(uint16_t(cursor->x)), uint32_t(uint16_t(cursor->y)),
					       cursor->cursor_serial};
	// An empty last_cursor differs from any value, so the first pointer drawn counts as moved. The
	// place is the root's, so moves outside the area count as well.
	const bool moved = last_cursor != drawn;
	last_cursor = drawn;
	const uint32_t *argb = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
	// The hotspot, not the image's corner, sits at the pointer's place: pointer 500, hotspot 4 and
	// area at 100 put the left edge at 396. It may be negative, and the loops skip what falls
	// outside.
	const int left = cursor->x - cursor->xhot - x;
	const int top = cursor->y - cursor->yhot - y;
	for (int row = 0; row < cursor->height; row++) {
		const int to_y = top + row;
		if (to_y < 0 || to_y >= int(picture.height))
			continue;
		for (int column = 0; column < cursor->width; column++) {
			const int to_x = left + column;
			if (to_x < 0 || to_x >= int(picture.width))
				continue;
			// Premultiplied ARGB over the picture's BGRX.
			const uint32_t pixel = argb[size_t(row) * cursor->width + size_t(column)];
			const uint32_t alpha = pixel >> 24;
			uint8_t *to = picture.pixels + size_t(to_y) * picture.linesize + size_t(to_x) * 4;
			for (int c = 0; c < 3; c++) {
				const uint32_t source = (pixel >> (8 * c)) & 0xff;
				// The source is already multiplied by its alpha, so only the picture's part is
				// scaled: source 64, alpha 128 over 200 gives 64 + 200 * 127 / 255 = 163. The cap
				// keeps a source brighter than its alpha from wrapping.
				to[c] = uint8_t(std::min<uint32_t>(255, source + to[c] * (255 - alpha) / 255));
			}
		}
	}
	return moved;
}

x_window_capture::x_window_capture(x_display &display, xcb_window_t window) : display(display), window(window)
{
	// Automatic redirection keeps the window visible on the screen while its content goes to an
	// off-screen pixmap. The request is not checked here; capture() takes a failure to name the
	// pixmap as a sign that the window is gone.
	xcb_composite_redirect_window(display.connection(), window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
}

x_window_capture::~x_window_capture()
{
	xcb_connection_t *conn = display.connection();
	if (pixmap)
		xcb_free_pixmap(conn, pixmap);
	xcb_composite_unredirect_window(conn, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
	// No later request may come to push these out, so they are sent now.
	xcb_flush(conn);
}

bool x_window_capture::capture(x_picture &picture)
{
	xcb_connection_t *conn = display.connection();
	auto geometry = owned(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr));
	auto attributes =
		owned(xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr));
	if (!geometry || !attributes) {
		// Never cleared again: a capture that saw its window gone has to be replaced by a new one.
		gone = true;
		return false;
	}
	if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || geometry->depth < 24)
		return false;
	// A new pixmap is named after every change of size: the old one keeps the old picture.
	if (!pixmap || geometry->width != pixmap_width || geometry->height != pixmap_height) {
		if (pixmap)
			xcb_free_pixmap(conn, pixmap);
		pixmap = xcb_generate_id(conn);
		// Checked, so that a refused name is known before the pixmap's id is kept for use or
		// freeing.
		xcb_generic_error_t *error =
			xcb_request_check(conn, xcb_composite_name_window_pixmap_checked(conn, window, pixmap));
		if (error) {
			// The window that bears the id now is not the one redirected.
			free(error);
			pixmap = 0;
			gone = true;
			return false;
		}
		// Recorded only after the naming succeeded; the image request below reads exactly this
		// size.
		pixmap_width = geometry->width;
		pixmap_height = geometry->height;
	}
	// At depth 32 the fourth byte is alpha; at depth 24 it is padding.
	picture.has_alpha = geometry->depth == 32;
	return take_image(xcb_get_image_reply(conn,
					      xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, pixmap_width,
							    pixmap_height, ~0u),
					      nullptr),
			  pixmap_width, pixmap_height, picture);
}
