// Window helpers over X11: window facts from EWMH properties, the desktop walk, listing and
// finding. libX11 is loaded at run time, so a machine without it (or without a display) simply has
// no windows.
#include "runtime-library-internal.hpp"
#include "window-helpers-internal.hpp"
#include "bmem.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

using namespace vuk_window;

namespace {

struct x11_api {
	bool loaded = false;
	Display *(*open_display)(const char *) = nullptr;
	int (*close_display)(Display *) = nullptr;
	Window (*default_root_window)(Display *) = nullptr;
	Atom (*intern_atom)(Display *, const char *, Bool) = nullptr;
	int (*get_window_property)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *, unsigned long *,
				   unsigned long *, unsigned char **) = nullptr;
	int (*free)(void *) = nullptr;
	Status (*query_tree)(Display *, Window, Window *, Window *, Window **, unsigned int *) = nullptr;
	Status (*get_window_attributes)(Display *, Window, XWindowAttributes *) = nullptr;
	XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
	int (*sync)(Display *, Bool) = nullptr;
};

// Resolved once and kept, like the library itself.
const x11_api &x11()
{
	static x11_api api;
	static std::once_flag once;
	std::call_once(once, [] {
		libvuk::os::runtime_library library("libX11.so.6");
		api.loaded = library.resolve("XOpenDisplay", api.open_display) &&
			     library.resolve("XCloseDisplay", api.close_display) &&
			     library.resolve("XDefaultRootWindow", api.default_root_window) &&
			     library.resolve("XInternAtom", api.intern_atom) &&
			     library.resolve("XGetWindowProperty", api.get_window_property) &&
			     library.resolve("XFree", api.free) && library.resolve("XQueryTree", api.query_tree) &&
			     library.resolve("XGetWindowAttributes", api.get_window_attributes) &&
			     library.resolve("XSetErrorHandler", api.set_error_handler) &&
			     library.resolve("XSync", api.sync);
		if (api.loaded)
			library.keep();
	});
	return api;
}

// Windows come and go during a walk; the calls on a vanished one fail and are ignored.
int ignore_error(Display *, XErrorEvent *)
{
	return 0;
}

std::mutex session_mutex;

// One connection per operation, with errors ignored while it lasts.
class x11_session {
      public:
	x11_session() : lock(session_mutex)
	{
		const x11_api &api = x11();
		if (!api.loaded)
			return;
		display = api.open_display(nullptr);
		if (display)
			previous_handler = api.set_error_handler(ignore_error);
	}
	~x11_session()
	{
		if (!display)
			return;
		x11().sync(display, False);
		x11().set_error_handler(previous_handler);
		x11().close_display(display);
	}
	x11_session(const x11_session &) = delete;
	x11_session &operator=(const x11_session &) = delete;

	Display *display = nullptr;

	Atom atom(const char *name) { return x11().intern_atom(display, name, False); }
	Window root() { return x11().default_root_window(display); }

	// The property's items (8-bit bytes or 32-bit values held as long), empty when absent.
	std::vector<unsigned char> property(Window window, Atom name, Atom type, int want_format, size_t &count)
	{
		Atom actual_type = None;
		int format = 0;
		unsigned long items = 0, remaining = 0;
		unsigned char *data = nullptr;
		std::vector<unsigned char> out;
		count = 0;
		if (x11().get_window_property(display, window, name, 0, 1 << 20, False, type, &actual_type, &format,
					      &items, &remaining, &data) != Success)
			return out;
		if (data && format == want_format && (type == AnyPropertyType || actual_type == type)) {
			size_t item_size = format == 8 ? 1 : (format == 16 ? sizeof(short) : sizeof(long));
			out.assign(data, data + items * item_size);
			count = items;
		}
		if (data)
			x11().free(data);
		return out;
	}

	std::vector<long> longs(Window window, const char *name, Atom type)
	{
		size_t count;
		std::vector<unsigned char> bytes = property(window, atom(name), type, 32, count);
		std::vector<long> out(count);
		if (count)
			memcpy(out.data(), bytes.data(), count * sizeof(long));
		return out;
	}

	std::string text(Window window, Atom name, Atom type)
	{
		size_t count;
		std::vector<unsigned char> bytes = property(window, name, type, 8, count);
		return std::string(bytes.begin(), bytes.end());
	}

	std::vector<Window> children(Window window)
	{
		Window root_return, parent_return, *list = nullptr;
		unsigned int count = 0;
		std::vector<Window> out;
		if (x11().query_tree(display, window, &root_return, &parent_return, &list, &count) && list)
			out.assign(list, list + count);
		if (list)
			x11().free(list);
		return out;
	}

	bool attributes(Window window, XWindowAttributes &attrs)
	{
		return x11().get_window_attributes(display, window, &attrs) != 0;
	}

      private:
	std::unique_lock<std::mutex> lock;
	XErrorHandler previous_handler = nullptr;
};

long window_pid(x11_session &x, Window window)
{
	std::vector<long> pid = x.longs(window, "_NET_WM_PID", XA_CARDINAL);
	return pid.empty() ? 0 : pid[0];
}

// false for the calling process; otherwise the executable's file name, or "unknown".
bool window_exe(x11_session &x, Window window, std::string &exe)
{
	long pid = window_pid(x, window);
	if (pid == getpid())
		return false;
	exe = "unknown";
	if (pid <= 0)
		return true;

	char link[64], target[PATH_MAX];
	snprintf(link, sizeof(link), "/proc/%ld/exe", pid);
	ssize_t length = readlink(link, target, sizeof(target) - 1);
	if (length <= 0)
		return true;
	std::string path(target, static_cast<size_t>(length));
	const std::string deleted = " (deleted)";
	if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
		path.erase(path.size() - deleted.size());
	size_t slash = path.rfind('/');
	std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
	if (!name.empty())
		exe = name;
	return true;
}

std::string window_title(x11_session &x, Window window)
{
	std::string title = x.text(window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"));
	if (title.empty())
		title = x.text(window, XA_WM_NAME, AnyPropertyType);
	return title;
}

// WM_CLASS holds the instance name and then the class name.
std::string window_class(x11_session &x, Window window)
{
	std::string both = x.text(window, XA_WM_CLASS, XA_STRING);
	size_t end = both.find('\0');
	if (end == std::string::npos)
		return both;
	std::string name = both.substr(end + 1);
	size_t class_end = name.find('\0');
	return class_end == std::string::npos ? name : name.substr(0, class_end);
}

bool has_atom(const std::vector<long> &atoms, Atom wanted)
{
	for (long value : atoms)
		if (static_cast<Atom>(value) == wanted)
			return true;
	return false;
}

// Windows kept out of task bars (panels, menus, tooltips) are the tool windows of X11.
bool is_tool_window(x11_session &x, Window window)
{
	static const char *const tool_types[] = {
		"_NET_WM_WINDOW_TYPE_DESKTOP",       "_NET_WM_WINDOW_TYPE_DOCK",       "_NET_WM_WINDOW_TYPE_TOOLBAR",
		"_NET_WM_WINDOW_TYPE_MENU",          "_NET_WM_WINDOW_TYPE_UTILITY",    "_NET_WM_WINDOW_TYPE_SPLASH",
		"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
		"_NET_WM_WINDOW_TYPE_NOTIFICATION",  "_NET_WM_WINDOW_TYPE_COMBO",      "_NET_WM_WINDOW_TYPE_DND",
	};
	std::vector<long> types = x.longs(window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
	if (!types.empty())
		for (const char *type : tool_types)
			if (static_cast<Atom>(types[0]) == x.atom(type))
				return true;
	return has_atom(x.longs(window, "_NET_WM_STATE", XA_ATOM), x.atom("_NET_WM_STATE_SKIP_TASKBAR"));
}

bool is_minimized(x11_session &x, Window window)
{
	if (has_atom(x.longs(window, "_NET_WM_STATE", XA_ATOM), x.atom("_NET_WM_STATE_HIDDEN")))
		return true;
	std::vector<long> state = x.longs(window, "WM_STATE", x.atom("WM_STATE"));
	return !state.empty() && state[0] == IconicState;
}

bool is_valid_window(x11_session &x, Window window, enum window_search_mode mode)
{
	XWindowAttributes attrs;
	if (!x.attributes(window, attrs) || attrs.map_state != IsViewable)
		return false;
	if (mode == EXCLUDE_MINIMIZED && is_minimized(x, window))
		return false;
	// Override-redirect windows are popups, the nearest thing to child windows at the top
	// level.
	if (attrs.override_redirect || is_tool_window(x, window))
		return false;
	if (mode == EXCLUDE_MINIMIZED && (attrs.width == 0 || attrs.height == 0))
		return false;
	return true;
}

Window uwp_actual_window(x11_session &x, Window frame)
{
	long frame_pid = window_pid(x, frame);
	for (Window child : x.children(frame))
		if (window_pid(x, child) != frame_pid)
			return child;
	return 0;
}

// A reparenting window manager puts its frame at the top; the client is the window with WM_STATE
// below it.
Window client_window(x11_session &x, Window window)
{
	Atom wm_state = x.atom("WM_STATE");
	size_t count;
	if (!x.property(window, wm_state, AnyPropertyType, 32, count).empty())
		return window;
	for (Window child : x.children(window)) {
		if (!x.property(child, wm_state, AnyPropertyType, 32, count).empty())
			return child;
		for (Window grandchild : x.children(child))
			if (!x.property(grandchild, wm_state, AnyPropertyType, 32, count).empty())
				return grandchild;
	}
	return window;
}

// The top-level windows: the window manager's client list when there is one, else the root's
// children.
std::vector<Window> top_level_windows(x11_session &x)
{
	std::vector<Window> out;
	if (!x.display)
		return out;
	for (long client : x.longs(x.root(), "_NET_CLIENT_LIST", XA_WINDOW))
		out.push_back(static_cast<Window>(client));
	if (!out.empty())
		return out;
	for (Window child : x.children(x.root()))
		out.push_back(client_window(x, child));
	return out;
}

// Valid windows in walk order, a frame of a split application replaced by its content window.
std::vector<Window> desktop_walk(x11_session &x, enum window_search_mode mode)
{
	std::vector<Window> out;
	for (Window window : top_level_windows(x)) {
		if (!is_valid_window(x, window, mode))
			continue;
		if (is_uwp_frame_class(window_class(x, window).c_str())) {
			Window content = uwp_actual_window(x, window);
			if (content)
				window = content;
		}
		out.push_back(window);
	}
	return out;
}

int rate_window(x11_session &x, Window window, enum window_priority priority, const char *cls, const char *title,
		const char *exe, bool uwp, bool generic)
{
	std::string have_exe;
	if (!window_exe(x, window, have_exe))
		return kNoMatch;
	std::string have_title = window_title(x, window);
	std::string have_class = window_class(x, window);
	return rate_identity(priority, cls, title, exe, uwp, generic, have_class.c_str(), have_title.c_str(),
			     have_exe.c_str());
}

// The first window with the lowest rating; a perfect match ends the search.
Window best_match(x11_session &x, const std::vector<Window> &candidates, enum window_priority priority, const char *cls,
		  const char *title, const char *exe)
{
	const bool uwp = is_uwp_content_class(cls);
	const bool generic = is_generic_class(cls);
	Window best = 0;
	int best_rating = kNoMatch;
	for (Window window : candidates) {
		int rating = rate_window(x, window, priority, cls, title, exe, uwp, generic);
		if (rating < best_rating) {
			best_rating = rating;
			best = window;
		}
		if (rating == 0)
			break;
	}
	return best;
}

char *decoded_or_null(const char *part)
{
	std::string decoded = decode_part(part);
	return decoded.empty() ? nullptr : bstrdup(decoded.c_str());
}

} // namespace

extern "C" {

bool ms_get_window_exe(struct dstr *name, ms_window window)
{
	x11_session x;
	if (!x.display) {
		dstr_copy(name, "unknown");
		return true;
	}
	std::string exe;
	if (!window_exe(x, window, exe))
		return false;
	dstr_copy(name, exe.c_str());
	return true;
}

void ms_get_window_title(struct dstr *title, ms_window window)
{
	x11_session x;
	if (!x.display)
		return;
	std::string text = window_title(x, window);
	if (!text.empty())
		dstr_copy(title, text.c_str());
}

void ms_get_window_class(struct dstr *cls, ms_window window)
{
	x11_session x;
	if (!x.display)
		return;
	std::string text = window_class(x, window);
	if (!text.empty())
		dstr_copy(cls, text.c_str());
}

bool ms_is_uwp_window(ms_window window)
{
	x11_session x;
	return x.display && is_uwp_frame_class(window_class(x, window).c_str());
}

ms_window ms_get_uwp_actual_window(ms_window frame)
{
	x11_session x;
	return x.display ? uwp_actual_window(x, frame) : 0;
}

void ms_build_window_strings(const char *str, char **cls, char **title, char **exe)
{
	*cls = nullptr;
	*title = nullptr;
	*exe = nullptr;
	if (!str)
		return;
	char **parts = strlist_split(str, ':', true);
	size_t count = 0;
	while (parts && parts[count])
		count++;
	if (count >= 3) {
		*cls = decoded_or_null(parts[1]);
		*title = decoded_or_null(parts[0]);
		*exe = decoded_or_null(parts[2]);
	}
	strlist_free(parts);
}

void ms_fill_window_list(vuk_property *p, enum window_search_mode mode, add_window_cb callback)
{
	x11_session x;
	for (Window window : desktop_walk(x, mode)) {
		std::string exe;
		if (!window_exe(x, window, exe) || is_internal_executable(exe.c_str()))
			continue;
		std::string title = window_title(x, window);
		if (exe == "explorer.exe" && title.empty())
			continue;
		std::string cls = window_class(x, window);
		if (callback && !callback(title.c_str(), cls.c_str(), exe.c_str()))
			continue;

		std::string display = "[" + exe + "]: " + title;
		std::string value = encode_identity(title.c_str(), cls.c_str(), exe.c_str());
		if (vuk_property_list_format(p) == VUK_LIST_FORMAT_STRING)
			vuk_property_list_add_string(p, display.c_str(), value.c_str());
	}
}

bool ms_check_window_property_setting(vuk_properties *ppts, vuk_property *p, vuk_data *settings, const char *val,
				      size_t idx)
{
	(void)ppts;
	const char *current = vuk_data_get_string(settings, val);
	if (!current || !*current)
		return false;

	size_t count = vuk_property_list_item_count(p);
	for (size_t i = 0; i < count; i++) {
		const char *item = vuk_property_list_item_string(p, i);
		if (item && strcmp(item, current) == 0)
			return false;
	}

	char *cls, *title, *exe;
	ms_build_window_strings(current, &cls, &title, &exe);
	std::string display = std::string("[") + (exe ? exe : "") + "]: " + (title ? title : "");
	vuk_property_list_insert_string(p, idx, display.c_str(), current);
	vuk_property_list_item_disable(p, idx, true);
	bfree(cls);
	bfree(title);
	bfree(exe);
	return true;
}

ms_window ms_find_window(enum window_search_mode mode, enum window_priority priority, const char *cls,
			 const char *title, const char *exe)
{
	if (!cls)
		return 0;
	x11_session x;
	return best_match(x, desktop_walk(x, mode), priority, cls, title, exe);
}

ms_window ms_find_window_top_level(enum window_search_mode mode, enum window_priority priority, const char *cls,
				   const char *title, const char *exe)
{
	if (!cls)
		return 0;
	x11_session x;
	std::vector<Window> candidates;
	if (x.display)
		for (Window child : x.children(x.root())) {
			Window window = client_window(x, child);
			if (is_valid_window(x, window, mode))
				candidates.push_back(window);
		}
	return best_match(x, candidates, priority, cls, title, exe);
}
}
