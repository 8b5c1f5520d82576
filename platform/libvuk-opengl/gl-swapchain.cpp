// Swap chains: EGL window surfaces on X11 windows, made current when loaded and swapped on
// present; on a software renderer drawn into a framebuffer of their own and put into the window
// as shared-memory images where the server allows.
#include "gl-internal.hpp"

#include <X11/Xlib.h>

#include <atomic>

using namespace vuk_gl;

namespace {

// The context's configuration draws into windows of its visual only.
bool window_fits(gs_device *device, Window window)
{
	XWindowAttributes attributes = {};
	if (!XGetWindowAttributes(device->x_display, window, &attributes))
		return false;
	EGLint id = 0;
	eglGetConfigAttrib(device->display, device->config, EGL_NATIVE_VISUAL_ID, &id);
	// A different visual is only logged and the window still passes, so eglCreateWindowSurface in
	// the caller has the last word. False means that the X server could not describe the window at
	// all.
	if ((VisualID)id != XVisualIDFromVisual(attributes.visual))
		blog(LOG_WARNING,
		     "device_swapchain_create: window 0x%lx has visual 0x%lx, the "
		     "context draws with 0x%x",
		     (unsigned long)window, XVisualIDFromVisual(attributes.visual), id);
	return true;
}

// When the query fails, both outputs keep what they held, so a chain asked for with a zero size
// stays at that size.
void window_size(gs_device *device, Window window, uint32_t *cx, uint32_t *cy)
{
	XWindowAttributes attributes = {};
	if (XGetWindowAttributes(device->x_display, window, &attributes)) {
		*cx = (uint32_t)attributes.width;
		*cy = (uint32_t)attributes.height;
	}
}

// Null means that the chain presents through its EGL surface, either because a GPU draws or
// because no shared-memory presenter could be made. The swapchain must already carry its window
// and final size, as both are read here.
std::unique_ptr<shm_presenter> presenter_for(gs_device *device, const gs_swapchain &swapchain)
{
	if (!gs_renderer_draws_on_the_cpu())
		return nullptr;
	std::unique_ptr<shm_presenter> presenter =
		shm_presenter::create(device, swapchain.window, swapchain.cx, swapchain.cy);
	static std::atomic<bool> told{false};
	// exchange returns the old value, so the first chain alone logs, even if chains are made on
	// several threads.
	if (!told.exchange(true))
		blog(LOG_INFO, "OpenGL: the software renderer's frames reach windows %s",
		     presenter ? "as shared-memory images"
			       : "through the window surface (the X server shares no memory with us)");
	return presenter;
}

} // namespace

namespace vuk_gl {

// Without a presenter the answer is 0, GL's default framebuffer, which is the EGL surface made
// current by device_load_swapchain.
GLuint window_framebuffer(const gs_device *device)
{
	return device->swapchain && device->swapchain->presenter ? device->swapchain->presenter->framebuffer() : 0;
}

} // namespace vuk_gl

gs_swapchain *device_swapchain_create(gs_device *device, const struct gs_init_data *data)
{
	if (device->surfaceless || !device->x_display) {
		blog(LOG_ERROR, "device_swapchain_create: no X display is open, so no window can "
				"be drawn into");
		return nullptr;
	}
	const Window window = (Window)data->window.id;
	if (!window_fits(device, window)) {
		blog(LOG_ERROR, "%s: window 0x%lx cannot be queried", __func__, (unsigned long)window);
		return nullptr;
	}

	EGLSurface surface =
		eglCreateWindowSurface(device->display, device->config, (EGLNativeWindowType)window, nullptr);
	if (surface == EGL_NO_SURFACE) {
		blog(LOG_ERROR, "%s: eglCreateWindowSurface failed (0x%X)", __func__, eglGetError());
		return nullptr;
	}

	gs_swapchain *swapchain = make_object<gs_swapchain>();
	swapchain->device = device;
	swapchain->surface = surface;
	swapchain->window = data->window.id;
	swapchain->cx = data->cx;
	swapchain->cy = data->cy;
	swapchain->format = data->format;
	// One zero side is enough for both to be replaced: 0x720 takes the window's whole size. This
	// has to happen before presenter_for, which sizes its image from these fields.
	if (!swapchain->cx || !swapchain->cy)
		window_size(device, window, &swapchain->cx, &swapchain->cy);
	swapchain->presenter = presenter_for(device, *swapchain);
	return swapchain;
}

void gs_swapchain_destroy(gs_swapchain *swapchain)
{
	if (!swapchain)
		return;
	gs_device *device = swapchain->device;
	// The chain is unloaded while its surface still exists, so that the context lets go of the
	// surface and the device does not keep a pointer to a deleted object.
	if (device->swapchain == swapchain)
		device_load_swapchain(device, nullptr);
	eglDestroySurface(device->display, swapchain->surface);
	delete_object(swapchain);
}

void device_load_swapchain(gs_device *device, gs_swapchain *swapchain)
{
	if (device->swapchain == swapchain)
		return;
	// If the switch fails, the device goes on recording the earlier chain. A null chain keeps the
	// context current with no surface.
	if (!make_current(device, swapchain ? swapchain->surface : EGL_NO_SURFACE))
		return;
	device->swapchain = swapchain;
	device->framebuffer_dirty = true;
	// A render target that is set stays bound; without one, the drawing framebuffer depends on the
	// chain and must be chosen again now.
	if (!device->render_target)
		apply_framebuffer(device);
	// The interval belongs to the current surface, so it is set after make_current. Zero lets
	// eglSwapBuffers return without waiting for a vertical refresh.
	if (swapchain)
		eglSwapInterval(device->display, 0);
}

void device_resize(gs_device *device, uint32_t cx, uint32_t cy)
{
	if (!device->swapchain)
		return;
	// The window surface follows the window's own size; only the recorded size changes.
	gs_swapchain *swapchain = device->swapchain;
	swapchain->cx = cx;
	swapchain->cy = cy;
	device->framebuffer_dirty = true;
	if (swapchain->presenter && !swapchain->presenter->resize(cx, cy)) {
		blog(LOG_WARNING, "%s: no %ux%u shared-memory image; the window surface presents", __func__, cx, cy);
		// From here on window_framebuffer gives 0. Drawing has to be moved there at once when no
		// render target is set, because the presenter's framebuffer went away with it.
		swapchain->presenter.reset();
		if (!device->render_target)
			apply_framebuffer(device);
	}
}

void device_get_size(const gs_device *device, uint32_t *cx, uint32_t *cy)
{
	*cx = device->swapchain ? device->swapchain->cx : 0;
	*cy = device->swapchain ? device->swapchain->cy : 0;
}

uint32_t device_get_width(const gs_device *device)
{
	return device->swapchain ? device->swapchain->cx : 0;
}

uint32_t device_get_height(const gs_device *device)
{
	return device->swapchain ? device->swapchain->cy : 0;
}

bool device_is_present_ready(gs_device *)
{
	return true;
}

void device_present(gs_device *device)
{
	if (!device->swapchain)
		return;
	// With a presenter the frame lies in its own framebuffer, so swapping the EGL surface would
	// show nothing of it; the two ways exclude each other.
	if (device->swapchain->presenter) {
		if (!device->swapchain->presenter->present())
			blog(LOG_ERROR, "%s: the X server did not take the frame", __func__);
		return;
	}
	if (!eglSwapBuffers(device->display, device->swapchain->surface))
		blog(LOG_ERROR, "%s: eglSwapBuffers failed (0x%X)", __func__, eglGetError());
}

enum gs_color_space device_get_color_space(gs_device *device)
{
	return device->color_space;
}

void device_update_color_space(gs_device *)
{
	// Windows here are always plain sRGB.
}
