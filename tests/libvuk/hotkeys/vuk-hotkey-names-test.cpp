// Key names to codes and back, and the translated texts: single keys, numbered patterns, short
// records and the built-in hotkeys' texts.
#include "libvuk/vuk-hotkey-test-support.hpp"
#include "libvuk/core/vuk-core-internal.hpp"

#include "libvuk/util/dstr.h"

#include <cstring>

namespace {

// Returns the display text of a key as a string. The dstr's array may still be null when nothing
// was written, which becomes an empty string, and the text is copied before the dstr is freed.
std::string hotkey_key_text(vuk_key_t key)
{
	struct dstr text = {};
	vuk_key_to_str(key, &text);
	std::string result = text.array ? text.array : "";
	dstr_free(&text);
	return result;
}

using HotkeyNames = hotkey_test;

TEST_F(HotkeyNames, EveryNameGoesBackToItsCode)
{
	// The round trip also proves the names distinct: of two codes sharing a name, one would come
	// back as the other.
	for (int key = 0; key < VUK_KEY_LAST_VALUE; key++)
		EXPECT_EQ(vuk_key_from_name(vuk_key_to_name(key)), key) << key;
	// Lookup is case-sensitive, and an unknown, empty or null name gives 0, the code of
	// VUK_KEY_NONE.
	const struct {
		const char *name;
		int key;
	} cases[] = {
		{"VUK_KEY_A", 121}, {"VUK_KEY_0x30", 485},    {"VUK_KEY_0", 86},
		{"vuk_key_a", 0},   {"VUK_KEY_NOT_A_KEY", 0}, {"", 0},
		{nullptr, 0},
	};
	for (const auto &entry : cases)
		EXPECT_EQ(vuk_key_from_name(entry.name), entry.key) << (entry.name ? entry.name : "(null)");
	EXPECT_NE(vuk->hotkeys.name_map, nullptr) << "built once, on first use";
}

TEST(KeyNamesWithoutACore, CompareTheTableInOrder)
{
	// The table of names built on first use belongs to the core, so without a core the lookup has
	// to manage without it.
	ASSERT_FALSE(vuk_initialized());
	EXPECT_EQ(vuk_key_from_name("VUK_KEY_VK_OEM_CLEAR"), 635);
	EXPECT_EQ(vuk_key_from_name("VUK_KEY_NONE"), 0);
	EXPECT_EQ(vuk_key_from_name("nothing"), 0);
}

TEST_F(HotkeyNames, SingleKeySlotsSetTheirKeysTextsAndNullSlotsLeaveThem)
{
	hotkeys_translations first = {};
	first.insert = "Einfg";
	first.del = "Entf";
	first.meta = "Windows";
	first.escape = "Esc";
	first.left = "never read";
	first.keypad_divide = "never read";
	vuk_hotkeys_set_translations(&first);
	hotkeys_translations second = {};
	second.del = "Löschen";
	vuk_hotkeys_set_translations(&second);
	// A null record is ignored, so the texts from the two calls above still stand.
	vuk_hotkeys_set_translations_s(nullptr, sizeof(second));

	// The second record sets `del` alone, so the delete key changes and the rest keep the first
	// record's texts. The slots `left` and `keypad_divide` reach no key, which leaves those two
	// texts null.
	const struct {
		int key;
		const char *text;
	} cases[] = {
		{VUK_KEY_INSERT, "Einfg"}, {VUK_KEY_DELETE, "Löschen"}, {VUK_KEY_META, "Windows"},
		{VUK_KEY_ESCAPE, "Esc"},   {VUK_KEY_LEFT, nullptr},     {VUK_KEY_NUMSLASH, nullptr},
	};
	for (const auto &entry : cases) {
		const char *text = vuk->hotkeys.key_texts[entry.key];
		EXPECT_STREQ(text, entry.text) << entry.key;
	}
	EXPECT_EQ(hotkey_key_text(VUK_KEY_META), "Windows") << "the display texts read them";
}

TEST_F(HotkeyNames, AShortRecordCountsItsMissingSlotsAsNull)
{
	hotkeys_translations all = {};
	all.insert = "Ins";
	all.home = "Pos1";
	vuk_hotkeys_set_translations(&all);
	hotkeys_translations eight_bytes = {};
	eight_bytes.insert = "Einfügen";
	eight_bytes.home = "not in the eight bytes";
	// Eight bytes hold just one pointer, `insert`. The `home` slot lies beyond them and counts as
	// null, so the earlier "Pos1" stays.
	vuk_hotkeys_set_translations_s(&eight_bytes, 8);
	EXPECT_STREQ(vuk->hotkeys.key_texts[VUK_KEY_INSERT], "Einfügen");
	EXPECT_STREQ(vuk->hotkeys.key_texts[VUK_KEY_HOME], "Pos1");
	EXPECT_EQ(sizeof(hotkeys_translations), 304u);
}

TEST_F(HotkeyNames, NumberedPatternsAreTrimmedAndNumbered)
{
	// White space at both ends of a pattern is dropped first, then each %1 becomes the number. A
	// pattern without %1 gets a space and the number appended, so a blank one trims to nothing and
	// gives " 0". Keypad numbers start at 0 and mouse buttons at 1.
	const struct {
		const char *keypad;
		const char *mouse;
		const char *num0;
		const char *num9;
		const char *mouse1;
		const char *mouse29;
	} cases[] = {
		{"Ziffernblock", "  Maus %1  ", "Ziffernblock 0", "Ziffernblock 9", "Maus 1", "Maus 29"},
		{"%1 (Block)", "\t%1. Taste %1\r\n", "0 (Block)", "9 (Block)", "1. Taste 1", "29. Taste 29"},
		{"   ", "", " 0", " 9", " 1", " 29"},
	};
	for (const auto &entry : cases) {
		hotkeys_translations record = {};
		record.numpad_num = entry.keypad;
		record.mouse_num = entry.mouse;
		record.keypad_num = "never read";
		vuk_hotkeys_set_translations(&record);
		EXPECT_STREQ(vuk->hotkeys.key_texts[VUK_KEY_NUM0], entry.num0);
		EXPECT_STREQ(vuk->hotkeys.key_texts[VUK_KEY_NUM9], entry.num9);
		EXPECT_STREQ(vuk->hotkeys.key_texts[VUK_KEY_MOUSE1], entry.mouse1);
		EXPECT_STREQ(vuk->hotkeys.key_texts[VUK_KEY_MOUSE29], entry.mouse29);
	}
	EXPECT_EQ(VUK_KEY_MOUSE29, 461);
}

TEST_F(HotkeyNames, TheBuiltInHotkeysTextsAreReplacedByCopiesAndMayBecomeNull)
{
	char mute[] = "Stumm";
	vuk_hotkeys_set_audio_hotkeys_translations(mute, "Laut", "Drücken zum Stummschalten", nullptr);
	vuk_hotkeys_set_sceneitem_hotkeys_translations("'%1' zeigen", "'%1' verbergen");
	// Overwrites the caller's buffer after the call; "Stumm" survives only if the text was copied.
	// The new text has the same length, so it fits the array.
	strcpy(mute, "xxxxx");
	EXPECT_STREQ(vuk->hotkeys.mute, "Stumm");
	EXPECT_STREQ(vuk->hotkeys.unmute, "Laut");
	EXPECT_STREQ(vuk->hotkeys.push_to_mute, "Drücken zum Stummschalten");
	// Here null replaces the stored text, unlike a null slot in a key translation record, which
	// leaves the old one.
	EXPECT_EQ(vuk->hotkeys.push_to_talk, nullptr);
	EXPECT_STREQ(vuk->hotkeys.sceneitem_show, "'%1' zeigen");
	EXPECT_STREQ(vuk->hotkeys.sceneitem_hide, "'%1' verbergen");
}

} // namespace
