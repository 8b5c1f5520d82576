// Presenting through a shared-memory image: the window's pixel layout checked once, a segment of
// the framebuffer's size attached on our own connection, and each frame read into it and put.
#include "gl-shm-present.hpp"
#include "gl-internal.hpp"

#include <X11/Xlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <immintrin.h>

#include <cstdlib>
#include <utility>

namespace vuk_gl {

namespace {

template <typename T> struct reply_deleter {
	void operator()(T *reply) const { free(reply); }
};
template <typename T> using owned_reply = std::unique_ptr<T, reply_deleter<T>>;

xcb_visualtype_t *find_visual(const xcb_setup_t *setup, xcb_visualid_t id)
{
	for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens))
		for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
		     xcb_depth_next(&depths))
			for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
			     xcb_visualtype_next(&visuals))
				if (visuals.data->visual_id == id)
					return visuals.data;
	return nullptr;
}

uint8_t bits_per_pixel(const xcb_setup_t *setup, uint8_t depth)
{
	for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
		if (formats.data->depth == depth)
			return formats.data->bits_per_pixel;
	return 0;
}

// GL's blue-first bytes are the window's pixels as they stand: 24 bits of colour in 32-bit
// words, red in the high byte, least significant byte first.
bool takes_bgra_words(xcb_connection_t *connection, xcb_window_t window)
{
	const xcb_setup_t *setup = xcb_get_setup(connection);
	owned_reply<xcb_get_window_attributes_reply_t> attributes(
		xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
	owned_reply<xcb_get_geometry_reply_t> geometry(
		xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
	if (!attributes || !geometry || geometry->depth != 24)
		return false;
	const xcb_visualtype_t *visual = find_visual(setup, attributes->visual);
	return visual && visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->red_mask == 0xff0000 &&
	       visual->green_mask == 0xff00 && visual->blue_mask == 0xff &&
	       setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST && bits_per_pixel(setup, 24) == 32;
}

// Read as the software renderer stores it, red first, the picture's red and blue change places
// here: one byte shuffle for eight pixels, where the renderer's own read into blue-first words swaps
// them two pixels at a time.
[[gnu::target("avx2")]] void swap_red_and_blue(uint8_t *pixels, size_t count)
{
	const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5,
					       4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
	size_t i = 0;
	for (; i + 8 <= count; i += 8) {
		auto *eight = reinterpret_cast<__m256i *>(pixels + i * 4);
		_mm256_storeu_si256(eight, _mm256_shuffle_epi8(_mm256_loadu_si256(eight), order));
	}
	for (; i < count; i++)
		std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

bool has_shm(xcb_connection_t *connection)
{
	const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_shm_id);
	return extension && extension->present;
}

} // namespace

// One frame's segment, and the answer that says the server has copied what it held.
struct shared_image {
	uint8_t *pixels = nullptr;
	xcb_shm_seg_t segment = 0;
	bool put = false;
	xcb_get_input_focus_cookie_t copied = {};
};

struct shm_presenter::connection {
	~connection()
	{
		if (gc)
			xcb_free_gc(link, gc);
		xcb_disconnect(link);
	}

	// Before the segment is written or let go.
	void wait_until_copied(shared_image &image)
	{
		if (!image.put)
			return;
		free(xcb_get_input_focus_reply(link, image.copied, nullptr));
		image.put = false;
	}

	xcb_connection_t *link = nullptr;
	xcb_window_t window = 0;
	xcb_gcontext_t gc = 0;
	shared_image images[2];
	unsigned next = 0;
};

std::unique_ptr<shm_presenter> shm_presenter::create(gs_device *device, uint64_t window, uint32_t cx, uint32_t cy)
{
	std::unique_ptr<shm_presenter> presenter(new shm_presenter);
	presenter->x = std::make_unique<connection>();
	presenter->x->link = xcb_connect(DisplayString(device->x_display), nullptr);
	if (!presenter->open(window))
		return nullptr;
	glGenFramebuffers(1, &presenter->draw_framebuffer);
	glGenTextures(1, &presenter->color);
	if (!presenter->resize(cx, cy))
		return nullptr;
	return presenter;
}

bool shm_presenter::open(uint64_t window)
{
	xcb_connection_t *link = x->link;
	if (xcb_connection_has_error(link) || !has_shm(link) || !takes_bgra_words(link, (xcb_window_t)window))
		return false;
	x->window = (xcb_window_t)window;
	x->gc = xcb_generate_id(link);
	xcb_create_gc(link, x->gc, x->window, 0, nullptr);
	return true;
}

shm_presenter::~shm_presenter()
{
	release_images();
	glDeleteTextures(1, &color);
	glDeleteFramebuffers(1, &draw_framebuffer);
}

void shm_presenter::release_images()
{
	for (shared_image &image : x->images) {
		x->wait_until_copied(image);
		if (image.segment)
			xcb_shm_detach(x->link, image.segment);
		if (image.pixels)
			shmdt(image.pixels);
		image = {};
	}
}

bool shm_presenter::attach_images(uint32_t cx, uint32_t cy)
{
	for (shared_image &image : x->images) {
		const int id = shmget(IPC_PRIVATE, size_t(cx) * cy * 4, IPC_CREAT | 0600);
		if (id < 0)
			return false;
		void *address = shmat(id, nullptr, 0);
		xcb_generic_error_t *error = nullptr;
		const xcb_shm_seg_t segment = xcb_generate_id(x->link);
		if (address != reinterpret_cast<void *>(-1))
			error = xcb_request_check(x->link, xcb_shm_attach_checked(x->link, segment, (uint32_t)id, 1));
		// Marked for removal now: it goes when both sides let go, even if we end abruptly.
		shmctl(id, IPC_RMID, nullptr);
		if (address == reinterpret_cast<void *>(-1))
			return false;
		image.pixels = static_cast<uint8_t *>(address);
		if (error) {
			// A server on another machine cannot share memory with us.
			free(error);
			return false;
		}
		image.segment = segment;
	}
	return true;
}

bool shm_presenter::resize(uint32_t cx, uint32_t cy)
{
	if (!cx || !cy)
		return false;
	if (cx == width && cy == height)
		return true;
	release_images();
	width = height = 0;

	// sRGB storage, as the window surface's, so that draws encode when told to.
	GLint bound = 0;
	glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
	glActiveTexture(GL_TEXTURE0 + GS_MAX_TEXTURE_UNITS);
	glBindTexture(GL_TEXTURE_2D, color);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, (GLsizei)cx, (GLsizei)cy, 0, GL_RGBA, GL_UNSIGNED_BYTE,
		     nullptr);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
	glBindTexture(GL_TEXTURE_2D, 0);
	glActiveTexture(GL_TEXTURE0);
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_framebuffer);
	glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
	const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)bound);
	if (!complete || !check_gl(__func__))
		return false;
	if (!attach_images(cx, cy)) {
		release_images();
		return false;
	}
	width = cx;
	height = cy;
	return true;
}

bool shm_presenter::present()
{
	if (!width)
		return false;
	shared_image &image = x->images[x->next];
	x->next ^= 1u;
	x->wait_until_copied(image);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_framebuffer);
	if (__builtin_cpu_supports("avx2")) {
		glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
		swap_red_and_blue(image.pixels, size_t(width) * height);
	} else {
		glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_BGRA, GL_UNSIGNED_BYTE, image.pixels);
	}
	glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
	xcb_connection_t *link = x->link;
	xcb_shm_put_image(link, x->window, x->gc, (uint16_t)width, (uint16_t)height, 0, 0, (uint16_t)width,
			  (uint16_t)height, 0, 0, 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, image.segment, 0);
	// The server copies from the segment when it handles the request; its answer to a later
	// one, read before the segment is written again, says it has.
	image.copied = xcb_get_input_focus(link);
	image.put = true;
	// Errors, for a window already gone, arrive as events; none are read otherwise.
	while (xcb_generic_event_t *event = xcb_poll_for_event(link))
		free(event);
	return xcb_flush(link) > 0;
}

} // namespace vuk_gl
