// The translated key texts, one locale key per entry of the core's record.
#include "main-window/window/hotkey-translations.hpp"

#include "common/locale-string.hpp"

static_assert(sizeof(hotkeys_translations) == 304, "the core's record holds 38 texts");

hotkeys_translations MakeHotkeysTranslations()
{
	hotkeys_translations t = {};
	t.insert = LocaleText("Hotkeys.Insert");
	t.del = LocaleText("Hotkeys.Delete");
	t.home = LocaleText("Hotkeys.Home");
	t.end = LocaleText("Hotkeys.End");
	t.page_up = LocaleText("Hotkeys.PageUp");
	t.page_down = LocaleText("Hotkeys.PageDown");
	t.num_lock = LocaleText("Hotkeys.NumLock");
	t.scroll_lock = LocaleText("Hotkeys.ScrollLock");
	t.caps_lock = LocaleText("Hotkeys.CapsLock");
	t.backspace = LocaleText("Hotkeys.Backspace");
	t.tab = LocaleText("Hotkeys.Tab");
	t.print = LocaleText("Hotkeys.Print");
	t.pause = LocaleText("Hotkeys.Pause");
	t.left = LocaleText("Hotkeys.Left");
	t.right = LocaleText("Hotkeys.Right");
	t.up = LocaleText("Hotkeys.Up");
	t.down = LocaleText("Hotkeys.Down");
	t.meta = LocaleText("Hotkeys.Windows");
	t.menu = LocaleText("Hotkeys.Menu");
	t.space = LocaleText("Hotkeys.Space");
	t.numpad_num = LocaleText("Hotkeys.NumpadNum");
	t.numpad_divide = LocaleText("Hotkeys.NumpadDivide");
	t.numpad_multiply = LocaleText("Hotkeys.NumpadMultiply");
	t.numpad_minus = LocaleText("Hotkeys.NumpadSubtract");
	t.numpad_plus = LocaleText("Hotkeys.NumpadAdd");
	t.numpad_decimal = LocaleText("Hotkeys.NumpadDecimal");
	t.keypad_num = LocaleText("Hotkeys.AppleKeypadNum");
	t.keypad_divide = LocaleText("Hotkeys.AppleKeypadDivide");
	t.keypad_multiply = LocaleText("Hotkeys.AppleKeypadMultiply");
	t.keypad_minus = LocaleText("Hotkeys.AppleKeypadSubtract");
	t.keypad_plus = LocaleText("Hotkeys.AppleKeypadAdd");
	t.keypad_decimal = LocaleText("Hotkeys.AppleKeypadDecimal");
	t.keypad_equal = LocaleText("Hotkeys.AppleKeypadEqual");
	t.mouse_num = LocaleText("Hotkeys.MouseButton");
	t.escape = LocaleText("Hotkeys.Escape");
	return t;
}
