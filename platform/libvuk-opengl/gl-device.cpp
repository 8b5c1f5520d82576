// The device: an OpenGL 3.3 core context over EGL, on X11 when a display answers, else on the
// surfaceless platform; its creation, teardown and binding to threads.
#include "gl-internal.hpp"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <string_view>

using namespace vuk_gl;

namespace {

// Opens an EGL display, picks a configuration, creates an OpenGL 3.3 core context on it, and
// undoes all of that through free_device, which also cleans up after each failed step of
// device_create. GL calls work only while the context is current, so device_create binds it for
// setup and lets it go before returning, and a thread then brackets its work with
// device_enter_context and device_leave_context. Two process-wide records, each behind its own
// mutex, outlive single devices: the driver's version and renderer strings, and how many devices
// use each EGL display.
constexpr int required_major = 3;
constexpr int required_minor = 3;

// Facts about the first device, for the calls that take no device.
struct DriverFacts {
	std::mutex lock;
	// Both strings are empty until a first device has come as far as a current context of a
	// supported version.
	std::string version;
	std::string renderer;
};

// A function-local static is built on first use, whichever thread comes first.
DriverFacts &driver_facts()
{
	static DriverFacts facts;
	return facts;
}

// EGL displays of one native display are shared: terminate one only when its last device goes.
struct DisplayUsers {
	std::mutex lock;
	// An entry exists only while its count is at least 1. Two surfaceless devices get the same
	// display and bring it to 2; the first release leaves 1, the second reaches 0 and terminates
	// it.
	std::map<EGLDisplay, int> counts;
};

DisplayUsers &display_users()
{
	static DisplayUsers users;
	return users;
}

// Mesa loads its driver when a display is initialised and unloads it, and the EGL loader its
// vendor library, when the last one is terminated. The leak check at exit scans a library's
// globals only while it is mapped: unloaded, the blocks they keep show as leaks of
// "<unknown module>" that no suppression can name. So a sanitized build keeps both mapped.
void keep_graphics_driver_mapped_in_sanitized_builds()
{
#if defined(__SANITIZE_ADDRESS__)
	// The walk visits every object mapped in the process, and returning 0 keeps it going to the
	// end.
	dl_iterate_phdr(
		[](dl_phdr_info *info, size_t, void *) {
			const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
			// RTLD_NOLOAD makes dlopen match only what is mapped already, and RTLD_NODELETE then
			// marks that library to stay mapped whatever is closed later.
			if (name.ends_with("_dri.so") || name.find("/libEGL_mesa.so") != std::string_view::npos)
				dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
			return 0;
		},
		nullptr);
#endif
}

// Each success adds one user, which exactly one release_display must take away; a failure adds
// none, so the caller must not keep the display.
bool initialize_display(EGLDisplay display)
{
	if (display == EGL_NO_DISPLAY)
		return false;
	EGLint major = 0, minor = 0;
	if (!eglInitialize(display, &major, &minor))
		return false;
	// Has to follow eglInitialize, since the driver is mapped only from then on.
	keep_graphics_driver_mapped_in_sanitized_builds();
	std::lock_guard guard(display_users().lock);
	display_users().counts[display]++;
	return true;
}

// Accepts EGL_NO_DISPLAY, so a device whose display never opened can be freed the same way as a
// finished one.
void release_display(EGLDisplay display)
{
	if (display == EGL_NO_DISPLAY)
		return;
	std::lock_guard guard(display_users().lock);
	if (--display_users().counts[display] == 0) {
		// The entry goes with the last user, so a display initialised again later starts counting
		// from 1.
		display_users().counts.erase(display);
		eglTerminate(display);
	}
}

// X11 when the environment names a display that answers, so that swap chains can draw into
// windows; the surfaceless platform otherwise.
void open_display(gs_device *device)
{
	const char *name = getenv("DISPLAY");
	if (name && *name) {
		// A null name makes Xlib read DISPLAY itself; the variable was tested first only to skip
		// the attempt, and the log line, where none is set.
		Display *x_display = XOpenDisplay(nullptr);
		if (x_display) {
			EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, x_display, nullptr);
			if (initialize_display(display)) {
				device->display = display;
				device->x_display = x_display;
				device->surfaceless = false;
				return;
			}
			// The device has not taken the connection over yet, so it is closed here; once stored
			// in x_display, free_device closes it.
			XCloseDisplay(x_display);
		}
		blog(LOG_INFO, "OpenGL: display '%s' unusable, drawing without windows", name);
	}

	// If this fails too, device->display is left alone, and device_create takes EGL_NO_DISPLAY
	// there as the sign of failure.
	EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
	if (initialize_display(display)) {
		device->display = display;
		device->surfaceless = true;
	}
}

// On X11 the configuration shows the screen's default visual, so windows made the usual way fit
// the context's surfaces.
bool choose_config(gs_device *device)
{
	const EGLint attributes[] = {EGL_RED_SIZE,
				     8,
				     EGL_GREEN_SIZE,
				     8,
				     EGL_BLUE_SIZE,
				     8,
				     EGL_RENDERABLE_TYPE,
				     EGL_OPENGL_BIT,
				     EGL_SURFACE_TYPE,
				     device->surfaceless ? EGL_PBUFFER_BIT : EGL_WINDOW_BIT,
				     EGL_NONE};
	EGLint count = 0;
	// The first call, given no array, only counts the matches; the second fills an array of that
	// size.
	if (!eglChooseConfig(device->display, attributes, nullptr, 0, &count) || count <= 0)
		return false;
	std::vector<EGLConfig> configs((size_t)count);
	eglChooseConfig(device->display, attributes, configs.data(), count, &count);
	// The first match stands where no configuration has the default visual, and is the answer
	// without X11, where there is no visual to match.
	device->config = configs[0];
	if (device->surfaceless)
		return true;

	const VisualID visual = XVisualIDFromVisual(DefaultVisual(device->x_display, DefaultScreen(device->x_display)));
	for (EGLConfig config : configs) {
		EGLint id = 0;
		if (eglGetConfigAttrib(device->display, config, EGL_NATIVE_VISUAL_ID, &id) && (VisualID)id == visual) {
			device->config = config;
			break;
		}
	}
	return true;
}

bool create_context(gs_device *device)
{
	const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
				     required_major,
				     EGL_CONTEXT_MINOR_VERSION,
				     required_minor,
				     EGL_CONTEXT_OPENGL_PROFILE_MASK,
				     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
				     EGL_NONE};
	// Uses the API bound to the calling thread, so eglBindAPI(EGL_OPENGL_API) has to come first.
	device->context = eglCreateContext(device->display, device->config, EGL_NO_CONTEXT, attributes);
	return device->context != EGL_NO_CONTEXT;
}

// Asks the current context what it really offers: 4.0 passes on its major number alone, 3.3 on
// both, and 3.2 fails on the minor.
bool version_supported()
{
	GLint major = 0, minor = 0;
	glGetIntegerv(GL_MAJOR_VERSION, &major);
	glGetIntegerv(GL_MINOR_VERSION, &minor);
	return major > required_major || (major == required_major && minor >= required_minor);
}

void remember_driver_facts()
{
	const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
	const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
	std::lock_guard guard(driver_facts().lock);
	// The first device's strings stay. glGetString may return null, which a std::string cannot be
	// built from, hence the empty text instead.
	if (driver_facts().version.empty()) {
		driver_facts().version = version ? version : "";
		driver_facts().renderer = renderer ? renderer : "";
	}
}

// Needs the context current. What is set here once is what the drawing code later takes for
// granted.
void init_state(gs_device *device)
{
	device->srgb_decode = has_gl_extension("GL_EXT_texture_sRGB_decode");
	device->copy_image = has_gl_extension("GL_ARB_copy_image");
	probe_cpu_readable_textures(device);

	glGenVertexArrays(1, &device->vertex_array);
	// A core context draws only with a vertex array object bound. This one stays bound, and
	// attribute and index buffer bindings are recorded in it.
	glBindVertexArray(device->vertex_array);
	glGenFramebuffers(1, &device->draw_framebuffer);
	glGenFramebuffers(1, &device->read_framebuffer);

	// Rows are handed over tightly packed.
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
	// 2D drawing often lies outside the near and far planes it was given; it is never clipped.
	glEnable(GL_DEPTH_CLAMP);

	const gs_sampler_info linear = {GS_FILTER_LINEAR, GS_ADDRESS_CLAMP, GS_ADDRESS_CLAMP, GS_ADDRESS_CLAMP, 1, 0};
	// The last resort of bind_textures, for a texture that neither its parameter nor its unit
	// gives a sampler.
	device->default_sampler = create_samplerstate(device, &linear);

	matrix4_identity(&device->projection);
	device_enable_blending(device, true);
	// Colour is weighted by source alpha, but alpha itself is added with a factor of one: 0.5
	// drawn over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
	device_blend_function_separate(device, GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_ONE,
				       GS_BLEND_INVSRCALPHA);
	device_set_cull_mode(device, GS_BACK);
	glDisable(GL_DEPTH_TEST);
}

// Takes a device at any stage of creation. The order matters: the context goes before its display,
// and the X connection last, because the EGL display is built on it.
void free_device(gs_device *device)
{
	if (device->context != EGL_NO_CONTEXT) {
		eglMakeCurrent(device->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
		eglDestroyContext(device->display, device->context);
	}
	release_display(device->display);
	if (device->x_display)
		XCloseDisplay(device->x_display);
	delete_object(device);
}

} // namespace

namespace vuk_gl {

// A core context lists its extensions only one by one, through glGetStringi. Whole names are
// compared, so a name that merely begins another one does not match. Needs a current context.
bool has_gl_extension(const char *name)
{
	GLint count = 0;
	glGetIntegerv(GL_NUM_EXTENSIONS, &count);
	for (GLint i = 0; i < count; i++) {
		const char *extension = reinterpret_cast<const char *>(glGetStringi(GL_EXTENSIONS, (GLuint)i));
		if (extension && strcmp(extension, name) == 0)
			return true;
	}
	return false;
}

// The surface serves for both drawing and reading; EGL_NO_SURFACE binds the context alone, for
// work that goes to framebuffer objects.
bool make_current(gs_device *device, EGLSurface surface)
{
	if (eglMakeCurrent(device->display, surface, surface, device->context))
		return true;
	blog(LOG_ERROR, "OpenGL: eglMakeCurrent failed (0x%X)", eglGetError());
	return false;
}

} // namespace vuk_gl

const char *device_get_name(void)
{
	return "OpenGL";
}

int device_get_type(void)
{
	return 1;
}

const char *device_preprocessor_name(void)
{
	return "_OPENGL";
}

const char *gpu_get_driver_version(void)
{
	std::lock_guard guard(driver_facts().lock);
	// The pointer is used after the lock is released; it points into a static whose text is
	// written only while it is still empty.
	return driver_facts().version.c_str();
}

const char *gpu_get_renderer(void)
{
	std::lock_guard guard(driver_facts().lock);
	return driver_facts().renderer.c_str();
}

uint64_t gpu_get_dmem(void)
{
	return 0;
}

uint64_t gpu_get_smem(void)
{
	return 0;
}

uint32_t gs_get_adapter_count(void)
{
	return 1;
}

bool device_enum_adapters(gs_device *, gs_enum_adapters_callback callback, void *param)
{
	const std::string renderer = gpu_get_renderer();
	// Reports one adapter with id 0, under the name "Default" as long as no device has recorded a
	// renderer.
	callback(param, renderer.empty() ? "Default" : renderer.c_str(), 0);
	return true;
}

int device_create(gs_device **out, uint32_t adapter)
{
	blog(LOG_INFO, "---------------------------------");
	blog(LOG_INFO, "Initializing OpenGL...");
	// A nonzero adapter is logged and otherwise ignored; creation goes on with the one there is.
	if (adapter != 0)
		blog(LOG_INFO, "OpenGL: adapter %u asked for; the context has only one", adapter);

	// From here each failure frees the device and returns with *out untouched.
	gs_device *device = make_object<gs_device>();
	open_display(device);
	if (device->display == EGL_NO_DISPLAY) {
		blog(LOG_ERROR, "OpenGL: no EGL display could be initialised (0x%X)", eglGetError());
		free_device(device);
		return GS_ERROR_FAIL;
	}
	if (!eglBindAPI(EGL_OPENGL_API) || !choose_config(device)) {
		blog(LOG_ERROR, "OpenGL: no EGL configuration renders with OpenGL");
		free_device(device);
		return GS_ERROR_NOT_SUPPORTED;
	}
	if (!create_context(device)) {
		blog(LOG_ERROR, "OpenGL: could not create an OpenGL %d.%d core context (0x%X)", required_major,
		     required_minor, eglGetError());
		free_device(device);
		return GS_ERROR_NOT_SUPPORTED;
	}
	if (!make_current(device, EGL_NO_SURFACE)) {
		free_device(device);
		return GS_ERROR_FAIL;
	}
	if (!version_supported()) {
		blog(LOG_ERROR, "OpenGL: version %d.%d or later is required, the driver offers %s", required_major,
		     required_minor, glGetString(GL_VERSION));
		free_device(device);
		return GS_ERROR_NOT_SUPPORTED;
	}

	// Only now is the context current and known to be recent enough for the queries and the setup
	// that follow.
	remember_driver_facts();
	blog(LOG_INFO, "OpenGL loaded successfully, version %s, renderer %s, platform %s", glGetString(GL_VERSION),
	     glGetString(GL_RENDERER), device->surfaceless ? "surfaceless" : "X11");
	init_state(device);
	check_gl(__func__);
	// A context can be current on one thread at a time, so it is let go here, and whichever thread
	// calls device_enter_context next can take it.
	eglMakeCurrent(device->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);

	*out = device;
	return GS_SUCCESS;
}

void device_destroy(gs_device *device)
{
	if (!device)
		return;
	// The deletions below act on the current context, so it is bound first, on the swap chain's
	// surface if one is loaded.
	make_current(device, device->swapchain ? device->swapchain->surface : EGL_NO_SURFACE);
	for (auto &entry : device->programs)
		glDeleteProgram(entry.second->id);
	device->programs.clear();
	release_samplerstate(device->default_sampler);
	glDeleteVertexArrays(1, &device->vertex_array);
	glDeleteFramebuffers(1, &device->draw_framebuffer);
	glDeleteFramebuffers(1, &device->read_framebuffer);
	free_device(device);
}

void device_enter_context(gs_device *device)
{
	make_current(device, device->swapchain ? device->swapchain->surface : EGL_NO_SURFACE);
}

void device_leave_context(gs_device *device)
{
	eglMakeCurrent(device->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void *device_get_device_obj(gs_device *device)
{
	return device->context;
}

void device_begin_frame(gs_device *) {}

// Forgets the textures of the scene before, so that bind_textures does not fall back on one of
// them for a parameter without a texture of its own.
void device_begin_scene(gs_device *device)
{
	for (int unit = 0; unit < GS_MAX_TEXTURE_UNITS; unit++)
		device->textures[unit] = nullptr;
}

void device_end_scene(gs_device *) {}

void device_flush(gs_device *)
{
	glFlush();
}
