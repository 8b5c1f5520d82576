// The physical key state from an X server: one XQueryKeymap per pass, read through a table from
// key codes to keysyms that is mapped to keycodes again whenever the keyboard mapping changes.
// libX11 is loaded at run time, so a machine without it simply has no X11 state. A display that
// dies under the hotkey thread ends the polling, never the program.
#include "util/base.h"
#include "util/runtime-library-internal.hpp"
#include "vuk-hotkey-key-state.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct key_symbols {
	int key;
	KeySym symbols[2];
};

// Keys a keyboard has on both sides read as down when either side is.
constexpr key_symbols named_key_symbols[] = {
	{VUK_KEY_RETURN, {XK_Return}},
	{VUK_KEY_ENTER, {XK_KP_Enter}},
	{VUK_KEY_ESCAPE, {XK_Escape}},
	{VUK_KEY_TAB, {XK_Tab}},
	{VUK_KEY_BACKTAB, {XK_ISO_Left_Tab}},
	{VUK_KEY_BACKSPACE, {XK_BackSpace}},
	{VUK_KEY_INSERT, {XK_Insert}},
	{VUK_KEY_DELETE, {XK_Delete}},
	{VUK_KEY_PAUSE, {XK_Pause}},
	{VUK_KEY_PRINT, {XK_Print}},
	{VUK_KEY_SYSREQ, {XK_Sys_Req}},
	{VUK_KEY_CLEAR, {XK_Clear}},
	{VUK_KEY_HOME, {XK_Home}},
	{VUK_KEY_END, {XK_End}},
	{VUK_KEY_LEFT, {XK_Left}},
	{VUK_KEY_UP, {XK_Up}},
	{VUK_KEY_RIGHT, {XK_Right}},
	{VUK_KEY_DOWN, {XK_Down}},
	{VUK_KEY_PAGEUP, {XK_Page_Up}},
	{VUK_KEY_PAGEDOWN, {XK_Page_Down}},
	{VUK_KEY_SHIFT, {XK_Shift_L, XK_Shift_R}},
	{VUK_KEY_CONTROL, {XK_Control_L, XK_Control_R}},
	{VUK_KEY_ALT, {XK_Alt_L, XK_Alt_R}},
	{VUK_KEY_ALTGR, {XK_ISO_Level3_Shift}},
	{VUK_KEY_CAPSLOCK, {XK_Caps_Lock}},
	{VUK_KEY_NUMLOCK, {XK_Num_Lock}},
	{VUK_KEY_SCROLLLOCK, {XK_Scroll_Lock}},
	{VUK_KEY_MENU, {XK_Menu}},
	{VUK_KEY_HYPER_L, {XK_Hyper_L}},
	{VUK_KEY_HYPER_R, {XK_Hyper_R}},
	{VUK_KEY_HELP, {XK_Help}},
	{VUK_KEY_NUMEQUAL, {XK_KP_Equal}},
	{VUK_KEY_NUMASTERISK, {XK_KP_Multiply}},
	{VUK_KEY_NUMPLUS, {XK_KP_Add}},
	{VUK_KEY_NUMCOMMA, {XK_KP_Separator}},
	{VUK_KEY_NUMMINUS, {XK_KP_Subtract}},
	{VUK_KEY_NUMPERIOD, {XK_KP_Decimal}},
	{VUK_KEY_NUMSLASH, {XK_KP_Divide}},
	{VUK_KEY_VK_LWIN, {XK_Super_L}},
	{VUK_KEY_VK_RWIN, {XK_Super_R}},
	{VUK_KEY_VK_LSHIFT, {XK_Shift_L}},
	{VUK_KEY_VK_RSHIFT, {XK_Shift_R}},
	{VUK_KEY_VK_LCONTROL, {XK_Control_L}},
	{VUK_KEY_VK_RCONTROL, {XK_Control_R}},
	{VUK_KEY_VK_LMENU, {XK_Alt_L}},
	{VUK_KEY_VK_RMENU, {XK_Alt_R}},
};

struct key_run {
	int first_key;
	int last_key;
	KeySym first_symbol;
};

// Runs of keys whose keysyms count up with them: Latin-1 keysyms are the characters' codes.
constexpr key_run key_runs[] = {
	{VUK_KEY_F1, VUK_KEY_F35, XK_F1},
	{VUK_KEY_SPACE, VUK_KEY_SLASH, XK_space},
	{VUK_KEY_0, VUK_KEY_9, XK_0},
	{VUK_KEY_NUM0, VUK_KEY_NUM9, XK_KP_0},
	{VUK_KEY_COLON, VUK_KEY_AT, XK_colon},
	{VUK_KEY_A, VUK_KEY_Z, XK_a},
	{VUK_KEY_BRACKETLEFT, VUK_KEY_QUOTELEFT, XK_bracketleft},
	{VUK_KEY_BRACELEFT, VUK_KEY_ASCIITILDE, XK_braceleft},
	{VUK_KEY_NOBREAKSPACE, VUK_KEY_QUESTIONDOWN, XK_nobreakspace},
	{VUK_KEY_AGRAVE, VUK_KEY_ODIAERESIS, XK_agrave},
	{VUK_KEY_OOBLIQUE, VUK_KEY_THORN, XK_oslash},
};

using symbol_table = std::array<std::array<KeySym, 2>, VUK_KEY_LAST_VALUE>;

symbol_table build_symbol_table()
{
	symbol_table table{};
	for (const key_run &run : key_runs)
		for (int key = run.first_key; key <= run.last_key; key++)
			table[key][0] = run.first_symbol + static_cast<KeySym>(key - run.first_key);
	table[VUK_KEY_MULTIPLY][0] = XK_multiply;
	table[VUK_KEY_SSHARP][0] = XK_ssharp;
	table[VUK_KEY_DIVISION][0] = XK_division;
	table[VUK_KEY_YDIAERESIS][0] = XK_ydiaeresis;
	for (const key_symbols &entry : named_key_symbols)
		table[entry.key] = {entry.symbols[0], entry.symbols[1]};
	return table;
}

// Xlib's default I/O error handler exits the process from whichever thread met the error; ours
// returns for the key states' displays, so that their exit handlers end the polling instead, and
// leaves every other display to the handler it replaced.
class io_error_routing {
      public:
	static io_error_routing &get()
	{
		static io_error_routing routing;
		return routing;
	}

	// Once per process; false where libX11 has no handler to replace.
	bool install()
	{
		std::call_once(installed, [this] {
			// The handler stays installed for the process, so libX11 stays loaded with it.
			libvuk::os::runtime_library library("libX11.so.6");
			XIOErrorHandler (*set_handler)(XIOErrorHandler) = nullptr;
			if (!library.resolve("XSetIOErrorHandler", set_handler))
				return;
			previous = set_handler(handle_io_error);
			library.keep();
			usable = true;
		});
		return usable;
	}

	void add(Display *display)
	{
		std::lock_guard lock(mutex);
		displays.push_back(display);
	}

	void remove(Display *display)
	{
		std::lock_guard lock(mutex);
		displays.erase(std::remove(displays.begin(), displays.end(), display), displays.end());
	}

      private:
	static int handle_io_error(Display *display)
	{
		io_error_routing &routing = get();
		{
			std::lock_guard lock(routing.mutex);
			if (std::find(routing.displays.begin(), routing.displays.end(), display) !=
			    routing.displays.end())
				return 0;
		}
		return routing.previous ? routing.previous(display) : 0;
	}

	std::once_flag installed;
	bool usable = false;
	XIOErrorHandler previous = nullptr;
	std::mutex mutex;
	std::vector<Display *> displays;
};

struct x11_calls {
	Display *(*open_display)(const char *);
	int (*close_display)(Display *);
	KeyCode (*keysym_to_keycode)(Display *, KeySym);
	int (*query_keymap)(Display *, char[32]);
	int (*pending)(Display *);
	int (*next_event)(Display *, XEvent *);
	int (*refresh_keyboard_mapping)(XMappingEvent *);
	void (*set_io_error_exit_handler)(Display *, XIOErrorExitHandler, void *);
};

class x11_key_state final : public vuk_key_state {
      public:
	x11_key_state(libvuk::os::runtime_library library, const x11_calls &calls, Display *display)
	    : library(std::move(library)), calls(calls), display(display)
	{
		io_error_routing::get().add(display);
		calls.set_io_error_exit_handler(display, handle_lost_display, this);
		map_keycodes();
		if (display_lost)
			forget_display();
	}
	// The display closes before the library goes.
	~x11_key_state() override
	{
		if (display)
			forget_display();
	}

	void begin_pass() override
	{
		if (!display)
			return;
		// The server tells every client of a new mapping; nothing else is asked for.
		bool remap = false;
		while (!display_lost && calls.pending(display) > 0) {
			XEvent event;
			calls.next_event(display, &event);
			if (!display_lost && event.type == MappingNotify) {
				calls.refresh_keyboard_mapping(&event.xmapping);
				remap = true;
			}
		}
		if (remap && !display_lost)
			map_keycodes();
		if (!display_lost)
			calls.query_keymap(display, keymap);
		if (display_lost)
			forget_display();
	}

	bool key_down(vuk_key_t key) override
	{
		for (KeyCode code : keycodes[key])
			if (code && (keymap[code / 8] & (1 << (code % 8))))
				return true;
		return false;
	}

      private:
	// Called by Xlib, on the thread whose call met the error, after the routing's handler returned.
	static void handle_lost_display(Display *, void *self)
	{
		x11_key_state *state = static_cast<x11_key_state *>(self);
		if (state->display_lost)
			return;
		state->display_lost = true;
		blog(LOG_WARNING, "vuk-hotkey: lost the X11 display, so only key events the program passes on "
				  "press hotkeys from now on");
	}

	// Xlib leaves a lost display locked by the thread that met the error, so only that thread
	// may close it; every key reads up from then on, whatever a failed query left behind.
	void forget_display()
	{
		calls.close_display(display);
		io_error_routing::get().remove(display);
		display = nullptr;
		std::fill(std::begin(keymap), std::end(keymap), 0);
	}

	void map_keycodes()
	{
		static const symbol_table symbols = build_symbol_table();
		for (int key = 0; key < VUK_KEY_LAST_VALUE; key++)
			for (int side = 0; side < 2; side++)
				keycodes[key][side] =
					symbols[key][side] ? calls.keysym_to_keycode(display, symbols[key][side]) : 0;
	}

	libvuk::os::runtime_library library;
	x11_calls calls;
	Display *display;
	bool display_lost = false;
	char keymap[32] = {};
	std::array<std::array<KeyCode, 2>, VUK_KEY_LAST_VALUE> keycodes{};
};

} // namespace

vuk_key_state *vuk_key_state_open_x11(void)
{
	const char *name = getenv("DISPLAY");
	if (!name || !*name)
		return nullptr;
	libvuk::os::runtime_library library("libX11.so.6");
	x11_calls calls{};
	if (!library.resolve("XOpenDisplay", calls.open_display) ||
	    !library.resolve("XCloseDisplay", calls.close_display) ||
	    !library.resolve("XKeysymToKeycode", calls.keysym_to_keycode) ||
	    !library.resolve("XQueryKeymap", calls.query_keymap) || !library.resolve("XPending", calls.pending) ||
	    !library.resolve("XNextEvent", calls.next_event) ||
	    !library.resolve("XRefreshKeyboardMapping", calls.refresh_keyboard_mapping))
		return nullptr;
	if (!library.resolve("XSetIOErrorExitHandler", calls.set_io_error_exit_handler) ||
	    !io_error_routing::get().install()) {
		blog(LOG_WARNING, "vuk-hotkey: this libX11 would end the program when its display is lost, "
				  "so the X11 key state is not read");
		return nullptr;
	}
	Display *display = calls.open_display(nullptr);
	if (!display)
		return nullptr;
	return new x11_key_state(std::move(library), calls, display);
}
