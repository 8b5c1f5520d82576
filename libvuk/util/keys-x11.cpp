// Key names from the X server's keyboard layout. libX11 is loaded at run time, so a machine without
// it, or a process without a display, simply falls back to the built-in names.
#include "keys-x11-internal.hpp"
#include "runtime-library-internal.hpp"

#include "keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace libvuk::keys {

namespace {

struct virtual_key_symbol {
	int virtual_key;
	KeySym symbol;
};

// The keysym that stands for each virtual key on an X keyboard.
constexpr virtual_key_symbol virtual_key_symbols[] = {
	{0x08, XK_BackSpace},  {0x09, XK_Tab},         {0x0C, XK_Clear},      {0x0D, XK_Return},
	{0x10, XK_Shift_L},    {0x11, XK_Control_L},   {0x12, XK_Alt_L},      {0x13, XK_Pause},
	{0x14, XK_Caps_Lock},  {0x15, XK_Hangul},      {0x19, XK_Kanji},      {0x1B, XK_Escape},
	{0x1C, XK_Henkan},     {0x1D, XK_Muhenkan},    {0x20, XK_space},      {0x21, XK_Page_Up},
	{0x22, XK_Page_Down},  {0x23, XK_End},         {0x24, XK_Home},       {0x25, XK_Left},
	{0x26, XK_Up},         {0x27, XK_Right},       {0x28, XK_Down},       {0x2C, XK_Print},
	{0x2D, XK_Insert},     {0x2E, XK_Delete},      {0x5B, XK_Super_L},    {0x6A, XK_KP_Multiply},
	{0x6B, XK_KP_Add},     {0x6D, XK_KP_Subtract}, {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide},
	{0x90, XK_Num_Lock},   {0x91, XK_Scroll_Lock}, {0xBA, XK_semicolon},  {0xBB, XK_equal},
	{0xBC, XK_comma},      {0xBD, XK_minus},       {0xBE, XK_period},     {0xBF, XK_slash},
	{0xC0, XK_grave},      {0xDB, XK_bracketleft}, {0xDC, XK_backslash},  {0xDD, XK_bracketright},
	{0xDE, XK_apostrophe}, {0xE2, XK_less},
};

KeySym symbol_of(int virtual_key)
{
	if (virtual_key >= 0x30 && virtual_key <= 0x39)
		return XK_0 + static_cast<KeySym>(virtual_key - 0x30);
	if (virtual_key >= 0x41 && virtual_key <= 0x5A)
		return XK_a + static_cast<KeySym>(virtual_key - 0x41);
	if (virtual_key >= 0x60 && virtual_key <= 0x69)
		return XK_KP_0 + static_cast<KeySym>(virtual_key - 0x60);
	if (virtual_key >= 0x70 && virtual_key <= 0x87)
		return XK_F1 + static_cast<KeySym>(virtual_key - 0x70);
	for (const auto &entry : virtual_key_symbols)
		if (entry.virtual_key == virtual_key)
			return entry.symbol;
	return NoSymbol;
}

struct x11_library {
	Display *(*open_display)(const char *) = nullptr;
	KeyCode (*keysym_to_keycode)(Display *, KeySym) = nullptr;
	KeySym (*keycode_to_keysym)(Display *, KeyCode, int, int) = nullptr;
	Status (*get_state)(Display *, unsigned int, XkbStatePtr) = nullptr;
	char *(*keysym_to_string)(KeySym) = nullptr;
	Display *display = nullptr;
};

std::once_flag open_once;
std::mutex display_mutex;
x11_library x11;

void open_display()
{
	const char *name = getenv("DISPLAY");
	if (!name || !*name)
		return;
	libvuk::os::runtime_library library("libX11.so.6");
	if (!library.resolve("XOpenDisplay", x11.open_display) ||
	    !library.resolve("XKeysymToKeycode", x11.keysym_to_keycode) ||
	    !library.resolve("XkbKeycodeToKeysym", x11.keycode_to_keysym) ||
	    !library.resolve("XkbGetState", x11.get_state) || !library.resolve("XKeysymToString", x11.keysym_to_string))
		return;
	// The display stays open for the process: key names are asked for while bindings are shown.
	x11.display = x11.open_display(nullptr);
	library.keep();
}

void append_utf8(std::string &text, unsigned long code_point)
{
	if (code_point < 0x80) {
		text += static_cast<char>(code_point);
	} else if (code_point < 0x800) {
		text += static_cast<char>(0xC0 | (code_point >> 6));
		text += static_cast<char>(0x80 | (code_point & 0x3F));
	} else if (code_point < 0x10000) {
		text += static_cast<char>(0xE0 | (code_point >> 12));
		text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
		text += static_cast<char>(0x80 | (code_point & 0x3F));
	} else {
		text += static_cast<char>(0xF0 | (code_point >> 18));
		text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
		text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
		text += static_cast<char>(0x80 | (code_point & 0x3F));
	}
}

// A key that types a character is named by that character, in upper case like its key cap;
// other keys by their keysym name with spaces ("Page Up"), without the side of paired keys.
std::string display_name(KeySym symbol, const char *symbol_name)
{
	std::string text;
	if (symbol > 0x20 && symbol <= 0x7E) {
		text += static_cast<char>(toupper(static_cast<int>(symbol)));
		return text;
	}
	if (symbol >= 0xA1 && symbol <= 0xFF) {
		bool lower_case_letter = symbol >= 0xE0 && symbol != 0xF7 && symbol != 0xFF;
		append_utf8(text, lower_case_letter ? symbol - 0x20 : symbol);
		return text;
	}
	if (symbol >= 0x1000100 && symbol <= 0x110FFFF) {
		append_utf8(text, symbol - 0x1000000);
		return text;
	}
	// The keysym table names these by their old names.
	if (symbol == XK_Page_Up)
		return "Page Up";
	if (symbol == XK_Page_Down)
		return "Page Down";
	text = symbol_name;
	for (char &c : text)
		if (c == '_')
			c = ' ';
	if (text.size() > 2 && (text.compare(text.size() - 2, 2, " L") == 0))
		text.resize(text.size() - 2);
	return text;
}

} // namespace

bool x11_key_name(int virtual_key, std::string &name)
{
	KeySym symbol = symbol_of(virtual_key);
	if (symbol == NoSymbol)
		return false;

	std::call_once(open_once, open_display);
	if (!x11.display)
		return false;

	std::lock_guard<std::mutex> lock(display_mutex);
	KeyCode code = x11.keysym_to_keycode(x11.display, symbol);
	if (code == 0)
		return false;

	// Printable keys are named by what they type in the current layout group.
	XkbStateRec state{};
	int group = x11.get_state(x11.display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
	KeySym layout_symbol = x11.keycode_to_keysym(x11.display, code, group, 0);
	if (layout_symbol == NoSymbol || (symbol > 0xFF && symbol < 0x1000000))
		layout_symbol = symbol;

	const char *symbol_name = x11.keysym_to_string(layout_symbol);
	if (!symbol_name)
		return false;
	name = display_name(layout_symbol, symbol_name);
	return !name.empty();
}

} // namespace libvuk::keys

extern "C" vuk_key_t vuk_key_from_keysym(unsigned long keysym)
{
	// Shifted letters and the right-hand modifiers stand for the same keys.
	KeySym symbol = static_cast<KeySym>(keysym);
	if (symbol >= XK_A && symbol <= XK_Z)
		symbol += XK_a - XK_A;
	constexpr std::pair<KeySym, KeySym> right_hand[] = {
		{XK_Shift_R, XK_Shift_L}, {XK_Control_R, XK_Control_L}, {XK_Alt_R, XK_Alt_L}, {XK_Super_R, XK_Super_L}};
	for (const auto &[right, left] : right_hand)
		if (symbol == right)
			symbol = left;
	if (symbol == NoSymbol)
		return VUK_KEY_NONE;
	for (int virtual_key = 1; virtual_key < 0x100; virtual_key++)
		if (libvuk::keys::symbol_of(virtual_key) == symbol)
			return vuk_key_from_virtual_key(virtual_key);
	return VUK_KEY_NONE;
}
