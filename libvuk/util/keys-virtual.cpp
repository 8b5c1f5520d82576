// Key codes to virtual-key codes and back.
#include "keys.h"

namespace {

// A run of consecutive key codes that map to consecutive virtual-key codes.
struct virtual_key_run {
	int first_key;
	// Inclusive, so a single key has the same first and last value.
	int last_key;
	// Belongs to first_key; later keys in the run add their distance from it.
	int first_virtual_key;
};

// A run has to end wherever either numbering jumps. The numpad operators need two: NUMASTERISK and
// NUMPLUS take 0x6A and 0x6B, but 0x6C belongs to VK_SEPARATOR, so NUMMINUS starts again at 0x6D.
// Inserting or reordering key codes inside a run would shift the virtual keys of those after it.
constexpr virtual_key_run virtual_key_runs[] = {
	{VUK_KEY_RETURN, VUK_KEY_RETURN, 0x0D},
	{VUK_KEY_ESCAPE, VUK_KEY_ESCAPE, 0x1B},
	{VUK_KEY_TAB, VUK_KEY_TAB, 0x09},
	{VUK_KEY_BACKTAB, VUK_KEY_BACKTAB, 0xF5},
	{VUK_KEY_BACKSPACE, VUK_KEY_BACKSPACE, 0x08},
	{VUK_KEY_INSERT, VUK_KEY_DELETE, 0x2D},
	{VUK_KEY_PAUSE, VUK_KEY_PAUSE, 0x13},
	{VUK_KEY_PRINT, VUK_KEY_PRINT, 0x2C},
	{VUK_KEY_CLEAR, VUK_KEY_CLEAR, 0x0C},
	{VUK_KEY_HOME, VUK_KEY_HOME, 0x24},
	{VUK_KEY_END, VUK_KEY_END, 0x23},
	{VUK_KEY_LEFT, VUK_KEY_DOWN, 0x25},
	{VUK_KEY_PAGEUP, VUK_KEY_PAGEDOWN, 0x21},
	{VUK_KEY_SHIFT, VUK_KEY_CONTROL, 0x10},
	{VUK_KEY_ALT, VUK_KEY_ALT, 0x12},
	{VUK_KEY_CAPSLOCK, VUK_KEY_CAPSLOCK, 0x14},
	{VUK_KEY_NUMLOCK, VUK_KEY_SCROLLLOCK, 0x90},
	{VUK_KEY_F1, VUK_KEY_F24, 0x70},
	{VUK_KEY_SPACE, VUK_KEY_SPACE, 0x20},
	{VUK_KEY_APOSTROPHE, VUK_KEY_APOSTROPHE, 0xDE},
	{VUK_KEY_PLUS, VUK_KEY_SLASH, 0xBB},
	{VUK_KEY_0, VUK_KEY_9, 0x30},
	{VUK_KEY_NUMASTERISK, VUK_KEY_NUMPLUS, 0x6A},
	{VUK_KEY_NUMMINUS, VUK_KEY_NUMSLASH, 0x6D},
	{VUK_KEY_NUM0, VUK_KEY_NUM9, 0x60},
	{VUK_KEY_SEMICOLON, VUK_KEY_SEMICOLON, 0xBA},
	{VUK_KEY_A, VUK_KEY_Z, 0x41},
	{VUK_KEY_BRACKETLEFT, VUK_KEY_BRACKETRIGHT, 0xDB},
	{VUK_KEY_ASCIITILDE, VUK_KEY_ASCIITILDE, 0xC0},
	{VUK_KEY_KANJI, VUK_KEY_KANJI, 0x19},
	{VUK_KEY_MUHENKAN, VUK_KEY_MUHENKAN, 0x1D},
	{VUK_KEY_HENKAN, VUK_KEY_HENKAN, 0x1C},
	{VUK_KEY_TOUROKU, VUK_KEY_TOUROKU, 0x94},
	{VUK_KEY_MASSYO, VUK_KEY_MASSYO, 0x93},
	{VUK_KEY_HANGUL, VUK_KEY_HANGUL, 0x15},
	{VUK_KEY_MOUSE1, VUK_KEY_MOUSE2, 0x01},
	{VUK_KEY_MOUSE3, VUK_KEY_MOUSE5, 0x04},
	{VUK_KEY_BACKSLASH_RT102, VUK_KEY_BACKSLASH_RT102, 0xE2},
	{VUK_KEY_VK_CANCEL, VUK_KEY_VK_CANCEL, 0x03},
	{VUK_KEY_0x07, VUK_KEY_0x07, 0x07},
	{VUK_KEY_0x0A, VUK_KEY_0x0B, 0x0A},
	{VUK_KEY_0x0E, VUK_KEY_0x0F, 0x0E},
	{VUK_KEY_0x16, VUK_KEY_VK_FINAL, 0x16},
	{VUK_KEY_0x1A, VUK_KEY_0x1A, 0x1A},
	{VUK_KEY_VK_ACCEPT, VUK_KEY_VK_MODECHANGE, 0x1E},
	{VUK_KEY_VK_SELECT, VUK_KEY_VK_EXECUTE, 0x29},
	{VUK_KEY_VK_HELP, VUK_KEY_VK_SLEEP, 0x2F},
	{VUK_KEY_VK_SEPARATOR, VUK_KEY_VK_SEPARATOR, 0x6C},
	{VUK_KEY_0x88, VUK_KEY_0x8F, 0x88},
	{VUK_KEY_VK_OEM_FJ_JISHO, VUK_KEY_VK_OEM_FJ_JISHO, 0x92},
	{VUK_KEY_VK_OEM_FJ_LOYA, VUK_KEY_0xB9, 0x95},
	{VUK_KEY_0xC1, VUK_KEY_0xDA, 0xC1},
	{VUK_KEY_VK_OEM_8, VUK_KEY_VK_OEM_AX, 0xDF},
	{VUK_KEY_VK_ICO_HELP, VUK_KEY_VK_OEM_ENLW, 0xE3},
	{VUK_KEY_VK_ATTN, VUK_KEY_VK_OEM_CLEAR, 0xF6},
};

// The left Windows key stands for the command modifier.
constexpr int meta_virtual_key = 0x5B;

} // namespace

extern "C" {

// Finds the first run that contains the key and adds the key's offset within it. VUK_KEY_C is 2
// past VUK_KEY_A, so it gives 0x41 + 2 = 0x43. A key outside the runs gives 0, which callers treat
// as having no virtual key.
int key_to_virtual_key_code(vuk_key_t key)
{
	for (const auto &run : virtual_key_runs)
		if (key >= run.first_key && key <= run.last_key)
			return run.first_virtual_key + (key - run.first_key);
	return 0;
}

int vuk_key_to_virtual_key(vuk_key_t key)
{
	// Handled before the table lookup, so this answer does not depend on the runs.
	if (key == VUK_KEY_META)
		return meta_virtual_key;
	return key_to_virtual_key_code(key);
}

// Inverts the table by trying key codes upwards, so the lowest one wins if several share a virtual
// key. It compares against the runs alone, without the special case for VUK_KEY_META in
// vuk_key_to_virtual_key. Each call may walk the whole key range, and the runs for each key.
vuk_key_t vuk_key_from_virtual_key(int code)
{
	for (int key = 0; key < VUK_KEY_LAST_VALUE; key++)
		if (key_to_virtual_key_code(static_cast<vuk_key_t>(key)) == code)
			return static_cast<vuk_key_t>(key);
	return VUK_KEY_NONE;
}

} // extern "C"
