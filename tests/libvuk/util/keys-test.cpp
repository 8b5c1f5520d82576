// Key names, virtual-key mapping and display texts without a display.
#include "libvuk/util/keys.h"
#include "libvuk/util/dstr.h"

#include "libvuk/log-capture.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Key texts come from the X server when a display opens; these tests check the built-in names.
const bool display_hidden = [] {
	// Runs during static initialization, so the variable is gone before the first test can ask for
	// a key text.
	unsetenv("DISPLAY");
	return true;
}();

// Returns what `vuk_key_to_str` leaves in a string. Passing `start` fills the string first, which
// shows whether the call replaces or keeps earlier text; an array that is still null comes back as
// "<untouched>", so it can't be mistaken for an empty text.
std::string key_text(vuk_key_t key, const char *start = nullptr)
{
	struct dstr text = {};
	if (start)
		dstr_copy(&text, start);
	vuk_key_to_str(key, &text);
	std::string result = text.array ? text.array : "<untouched>";
	dstr_free(&text);
	return result;
}

// Does the same for a key with modifiers, but reports a null array as "", so an empty combination
// can be compared directly.
std::string combination_text(uint32_t modifiers, vuk_key_t key, const char *start = nullptr)
{
	struct dstr text = {};
	if (start)
		dstr_copy(&text, start);
	vuk_key_combination_to_str({modifiers, key}, &text);
	std::string result = text.array ? text.array : "";
	dstr_free(&text);
	return result;
}

} // namespace

TEST(KeyNames, SpotChecksOfTheSavedNames)
{
	ASSERT_TRUE(display_hidden);
	// Valid codes run from 0 to 635; this value is the count, one past the last.
	EXPECT_EQ(VUK_KEY_LAST_VALUE, 636);
	// Many rows sit at the two ends of a run, so a key inserted or dropped in between shifts the
	// later codes and fails here. For example, 0x30 and 0x5A are 42 apart, as are their codes 485
	// and 527.
	const struct {
		int code;
		const char *name;
	} cases[] = {
		{0, "VUK_KEY_NONE"},
		{1, "VUK_KEY_RETURN"},
		{23, "VUK_KEY_META"},
		{40, "VUK_KEY_F12"},
		{63, "VUK_KEY_F35"},
		{86, "VUK_KEY_0"},
		{121, "VUK_KEY_A"},
		{156, "VUK_KEY_ASCIITILDE"},
		{157, "VUK_KEY_NOBREAKSPACE"},
		{222, "VUK_KEY_YDIAERESIS"},
		{223, "VUK_KEY_MULTI_KEY"},
		{256, "VUK_KEY_DEAD_GRAVE"},
		{275, "VUK_KEY_BACK"},
		{432, "VUK_KEY_CANCEL"},
		{433, "VUK_KEY_MOUSE1"},
		{461, "VUK_KEY_MOUSE29"},
		{462, "VUK_KEY_BACKSLASH_RT102"},
		{469, "VUK_KEY_VK_CANCEL"},
		{485, "VUK_KEY_0x30"},
		{527, "VUK_KEY_0x5A"},
		{528, "VUK_KEY_VK_LWIN"},
		{635, "VUK_KEY_VK_OEM_CLEAR"},
	};
	for (const auto &c : cases)
		EXPECT_STREQ(vuk_key_to_name(c.code), c.name) << c.code;
}

TEST(KeyNames, EveryNameIsDistinctAndWellFormed)
{
	std::set<std::string> names;
	for (int code = 0; code < VUK_KEY_LAST_VALUE; code++) {
		std::string name = vuk_key_to_name(code);
		// With position 0, `rfind` only tests the start of the name.
		EXPECT_EQ(name.rfind("VUK_KEY_", 0), 0u) << code;
		names.insert(name);
	}
	// The set drops duplicates, so it reaches 636 only if no two codes share a name.
	EXPECT_EQ(names.size(), 636u);
}

TEST(KeyNames, UnknownCodesLogAnErrorAndGiveEmptyText)
{
	// One below the range, the first code past it, and one far outside.
	for (int code : {-1, 636, 100000}) {
		log_capture log;
		EXPECT_STREQ(vuk_key_to_name(code), "");
		ASSERT_EQ(log.lines.size(), 1u);
		EXPECT_EQ(log.lines[0].level, LOG_ERROR);
		EXPECT_EQ(log.lines[0].text, "vuk-hotkey: queried unknown key with code " + std::to_string(code));
	}
}

TEST(VirtualKeys, SpotChecks)
{
	// A 0 marks a key without a virtual key: F24 has 0x87, while F25 has none.
	const struct {
		vuk_key_t key;
		int virtual_key;
	} cases[] = {
		{VUK_KEY_NONE, 0},
		{VUK_KEY_RETURN, 0x0D},
		{VUK_KEY_ENTER, 0},
		{VUK_KEY_SHIFT, 0x10},
		{VUK_KEY_CONTROL, 0x11},
		{VUK_KEY_ALT, 0x12},
		{VUK_KEY_META, 0},
		{VUK_KEY_DELETE, 0x2E},
		{VUK_KEY_F24, 0x87},
		{VUK_KEY_F25, 0},
		{VUK_KEY_PLUS, 0xBB},
		{VUK_KEY_SLASH, 0xBF},
		{VUK_KEY_NUMPERIOD, 0x6E},
		{VUK_KEY_NUMCOMMA, 0},
		{VUK_KEY_Z, 0x5A},
		{VUK_KEY_MOUSE3, 0x04},
		{VUK_KEY_MOUSE6, 0},
		{VUK_KEY_VK_LWIN, 0x5B},
		{VUK_KEY_VK_OEM_FJ_JISHO, 0x92},
		{VUK_KEY_VK_OEM_CLEAR, 0xFE},
		{VUK_KEY_BACKTAB, 0xF5},
	};
	for (const auto &c : cases)
		EXPECT_EQ(key_to_virtual_key_code(c.key), c.virtual_key) << vuk_key_to_name(c.key);
	EXPECT_EQ(key_to_virtual_key_code(static_cast<vuk_key_t>(636)), 0);
}

TEST(VirtualKeys, RawKeysNamedByCodeMapToThatCode)
{
	// These codes are contiguous, 469 to 635, so counting integers visits each raw key.
	for (int code = VUK_KEY_VK_CANCEL; code <= VUK_KEY_VK_OEM_CLEAR; code++) {
		std::string name = vuk_key_to_name(code);
		int virtual_key = key_to_virtual_key_code(static_cast<vuk_key_t>(code));
		EXPECT_NE(virtual_key, 0) << name;
		if (name.rfind("VUK_KEY_0x", 0) == 0) {
			// The prefix is 10 characters long, so "VUK_KEY_0x30" leaves "30", read as hexadecimal
			// 0x30.
			EXPECT_EQ(virtual_key, std::stoi(name.substr(10), nullptr, 16)) << name;
		}
	}
}

TEST(VirtualKeys, TheMetaKeyAndTheReverseLookup)
{
	// The table lookup gives 0 for this key; only `vuk_key_to_virtual_key` supplies 0x5B. The
	// reverse lookup therefore finds the left Windows key instead.
	EXPECT_EQ(vuk_key_to_virtual_key(VUK_KEY_META), 0x5B);
	EXPECT_EQ(vuk_key_to_virtual_key(VUK_KEY_SHIFT), 0x10);
	EXPECT_EQ(vuk_key_from_virtual_key(0x5B), VUK_KEY_VK_LWIN);
	EXPECT_EQ(vuk_key_from_virtual_key(0x30), VUK_KEY_0) << "the lowest code wins";
	EXPECT_EQ(vuk_key_from_virtual_key(0x10), VUK_KEY_SHIFT);
	// Many keys map to 0, yet looking up 0 must not return one of them.
	EXPECT_EQ(vuk_key_from_virtual_key(0), VUK_KEY_NONE);
	EXPECT_EQ(vuk_key_from_virtual_key(0x1FF), VUK_KEY_NONE);
	for (int code = 1; code < VUK_KEY_LAST_VALUE; code++) {
		int virtual_key = key_to_virtual_key_code(static_cast<vuk_key_t>(code));
		if (!virtual_key)
			continue;
		vuk_key_t back = vuk_key_from_virtual_key(virtual_key);
		// The round trip need not return the same key: code 485 maps to 0x30, which leads back to
		// code 86. It must give an equal or lower code with the same virtual key.
		EXPECT_LE(back, code);
		EXPECT_EQ(key_to_virtual_key_code(back), virtual_key);
	}
}

TEST(KeyText, BuiltInTexts)
{
	// No key leaves the string as it was, whereas a key with a text replaces what was there.
	EXPECT_EQ(key_text(VUK_KEY_NONE, "kept"), "kept");
	EXPECT_EQ(key_text(VUK_KEY_F15), "F15");
	EXPECT_EQ(key_text(VUK_KEY_F13, "replaced"), "F13");
	EXPECT_EQ(key_text(VUK_KEY_MOUSE7), "Mouse 7");
	EXPECT_EQ(key_text(VUK_KEY_MOUSE29), "Mouse 29");
	EXPECT_EQ(key_text(VUK_KEY_PAUSE), "Pause");
	EXPECT_EQ(key_text(VUK_KEY_META), "Windows");
	// Without a display, a key that has no fixed text falls back to its built-in name.
	EXPECT_EQ(key_text(VUK_KEY_A), "VUK_KEY_A");
	EXPECT_EQ(key_text(VUK_KEY_F1), "VUK_KEY_F1");
	EXPECT_EQ(key_text(VUK_KEY_0x30), "VUK_KEY_0x30");
}

TEST(KeyText, CombinationsJoinModifiersInFixedOrder)
{
	const uint32_t all =
		VUK_KEY_MODIFIER_SHIFT | VUK_KEY_MODIFIER_CONTROL | VUK_KEY_MODIFIER_ALT | VUK_KEY_MODIFIER_COMMAND;
	// The order is control, command, alt, shift, then the key, whatever order the flags were
	// combined in. Command borrows the meta key's text.
	EXPECT_EQ(combination_text(all, VUK_KEY_F13), "VUK_KEY_CONTROL + Windows + VUK_KEY_ALT + VUK_KEY_SHIFT + F13");
	EXPECT_EQ(combination_text(VUK_KEY_MODIFIER_SHIFT | VUK_KEY_MODIFIER_CONTROL, VUK_KEY_NONE),
		  "VUK_KEY_CONTROL + VUK_KEY_SHIFT")
		<< "no trailing joiner";
	EXPECT_EQ(combination_text(0, VUK_KEY_MOUSE2), "Mouse 2");
	EXPECT_EQ(combination_text(0, VUK_KEY_NONE), "");
	// Unlike a single key's text, a combination is appended to existing text, with a joiner
	// between them.
	EXPECT_EQ(combination_text(VUK_KEY_MODIFIER_ALT, VUK_KEY_NONE, "Existing"), "Existing + VUK_KEY_ALT");
}
