// Streamlabs hotkeys in this program's saved form.
#include "importers/sl-hotkeys.hpp"

#include "importer-fixture.hpp"

namespace {

std::string translated_hotkeys(const std::string &hotkeys, const std::string &suffix = "")
{
	std::string error;
	// The entry "earlier" is there from the start, so each expected result also shows that hotkeys
	// already present survive.
	Json::object result{{"earlier", Json::array{}}};
	TranslateHotkeys(result, Json::parse(hotkeys, error), suffix);
	return Json(result).dump();
}

} // namespace

TEST(SLHotkeys, KeyNamesFollowTheRulesThenTheTable)
{
	// A prefix rule takes the rest of the name as it stands, so "Keyb" keeps its small b. The
	// rules are limited in length: "F24" passes and "F100" gives an empty string. "NumpadAdd" does
	// not fit the digit rule but is found in the table, whereas "NumpadEnter" is in neither. An
	// empty name gives "IGNORE", which differs from the empty string for an unknown one.
	const std::pair<std::string, std::string> cases[] = {
		{"", "IGNORE"},
		{"Numpad0", "VUK_KEY_NUM0"},
		{"Numpad5", "VUK_KEY_NUM5"},
		{"Numpad", ""},
		{"NumpadEnter", ""},
		{"KeyA", "VUK_KEY_A"},
		{"Keyb", "VUK_KEY_b"},
		{"Digit1", "VUK_KEY_1"},
		{"F", "VUK_KEY_F"},
		{"F1", "VUK_KEY_F1"},
		{"F13", "VUK_KEY_F13"},
		{"F24", "VUK_KEY_F24"},
		{"F100", ""},
		{"keya", ""},
		{"ENTER", ""},
		{"Backquote", "VUK_KEY_ASCIITILDE"},
		{"Backspace", "VUK_KEY_BACKSPACE"},
		{"Tab", "VUK_KEY_TAB"},
		{"Space", "VUK_KEY_SPACE"},
		{"Period", "VUK_KEY_PERIOD"},
		{"Slash", "VUK_KEY_SLASH"},
		{"Backslash", "VUK_KEY_BACKSLASH"},
		{"Minus", "VUK_KEY_MINUS"},
		{"Comma", "VUK_KEY_COMMA"},
		{"Plus", "VUK_KEY_PLUS"},
		{"Quote", "VUK_KEY_APOSTROPHE"},
		{"Semicolon", "VUK_KEY_SEMICOLON"},
		{"NumpadSubtract", "VUK_KEY_NUMMINUS"},
		{"NumpadAdd", "VUK_KEY_NUMPLUS"},
		{"NumpadDecimal", "VUK_KEY_NUMPERIOD"},
		{"NumpadDivide", "VUK_KEY_NUMSLASH"},
		{"NumpadMultiply", "VUK_KEY_NUMASTERISK"},
		{"Enter", "VUK_KEY_RETURN"},
		{"CapsLock", "VUK_KEY_CAPSLOCK"},
		{"NumLock", "VUK_KEY_NUMLOCK"},
		{"ScrollLock", "VUK_KEY_SCROLLLOCK"},
		{"Pause", "VUK_KEY_PAUSE"},
		{"Insert", "VUK_KEY_INSERT"},
		{"Home", "VUK_KEY_HOME"},
		{"End", "VUK_KEY_END"},
		{"Escape", "VUK_KEY_ESCAPE"},
		{"Delete", "VUK_KEY_DELETE"},
		{"ArrowUp", "VUK_KEY_UP"},
		{"ArrowDown", "VUK_KEY_DOWN"},
		{"ArrowLeft", "VUK_KEY_LEFT"},
		{"ArrowRight", "VUK_KEY_RIGHT"},
		{"PageUp", "VUK_KEY_PAGEUP"},
		{"PageDown", "VUK_KEY_PAGEDOWN"},
		{"BracketLeft", "VUK_KEY_BRACKETLEFT"},
		{"BracketRight", "VUK_KEY_BRACKETRIGHT"},
	};
	for (const auto &[name, key] : cases)
		EXPECT_EQ(TranslateKeyName(name), key) << name;
}

TEST(SLHotkeys, ActionsNameTheCoresAndTheWindowsHotkeys)
{
	// The source name is appended for the two visibility actions, since one scene can hold such a
	// hotkey for several sources. The other names are fixed. Matching is by exact case, so
	// "toggle_mute" gives an empty name.
	const std::pair<std::string, std::string> cases[] = {
		{"TOGGLE_SOURCE_VISIBILITY_SHOW", "libvuk.show_scene_item.Cam"},
		{"TOGGLE_SOURCE_VISIBILITY_HIDE", "libvuk.hide_scene_item.Cam"},
		{"SWITCH_TO_SCENE", "VUKBasic.SelectScene"},
		{"TOGGLE_MUTE", "libvuk.mute"},
		{"TOGGLE_UNMUTE", "libvuk.unmute"},
		{"PUSH_TO_MUTE", "libvuk.push-to-mute"},
		{"PUSH_TO_TALK", "libvuk.push-to-talk"},
		{"GAME_CAPTURE_HOTKEY_START", "hotkey_start"},
		{"GAME_CAPTURE_HOTKEY_STOP", "hotkey_stop"},
		{"toggle_mute", ""},
		{"", ""},
	};
	for (const auto &[action, name] : cases)
		EXPECT_EQ(TranslateHotkeyAction(Json::object{{"actionName", action}}, "Cam"), name) << action;
	EXPECT_EQ(TranslateHotkeyAction(Json::object{{"actionName", "TOGGLE_SOURCE_VISIBILITY_SHOW"}}, ""),
		  "libvuk.show_scene_item.");
	// An action name that is no string is treated like an unknown action.
	EXPECT_EQ(TranslateHotkeyAction(Json::object{{"actionName", 5}}, ""), "");
}

TEST(SLHotkeys, BindingsKeepTheirModifiersAndDropEmptyKeys)
{
	// Five bindings go in and three come out: those with an empty or absent key are dropped, but
	// "NumpadEnter" is kept with an empty key because its name was given. Modifier values are
	// copied without conversion, so the 1 and the "x" pass through, and absent ones become null.
	EXPECT_EQ(translated_hotkeys(R"([{"actionName":"TOGGLE_MUTE","bindings":[
			{"key":"KeyM","modifiers":{"ctrl":true,"shift":false,"alt":1,"meta":"x"}},
			{"key":"","modifiers":{"ctrl":true}},
			{"modifiers":{"ctrl":true}},
			{"key":"NumpadEnter","modifiers":{"ctrl":false,"shift":true,"alt":false}},
			{"key":"Enter"}]}])"),
		  CompactJson(R"({"earlier":[],"libvuk.mute":[
			{"key":"VUK_KEY_M","control":true,"shift":false,"alt":1,"command":"x"},
			{"key":"","control":false,"shift":true,"alt":false,"command":null},
			{"key":"VUK_KEY_RETURN","control":null,"shift":null,"alt":null,"command":null}]})"));
}

TEST(SLHotkeys, LaterHotkeysOfOneNameReplaceEarlierOnes)
{
	// Each action overwrites the list under its name, so KeyB replaces KeyA. Both unknown actions
	// translate to the empty name and thus share one entry, where KeyD wins. An action without
	// usable bindings still writes an empty list.
	EXPECT_EQ(translated_hotkeys(R"([
			{"actionName":"PUSH_TO_TALK","bindings":[{"key":"KeyA"}]},
			{"actionName":"PUSH_TO_TALK","bindings":[{"key":"KeyB"}]},
			{"actionName":"UNKNOWN_ONE","bindings":[{"key":"KeyC"}]},
			{"actionName":"UNKNOWN_TWO","bindings":[{"key":"KeyD"}]},
			{"actionName":"PUSH_TO_MUTE"},
			{"actionName":"TOGGLE_SOURCE_VISIBILITY_SHOW","bindings":[{"key":""}]}])",
				     "Cam"),
		  CompactJson(R"({"":[{"key":"VUK_KEY_D","control":null,"shift":null,"alt":null,"command":null}],
			"earlier":[],
			"libvuk.push-to-mute":[],
			"libvuk.push-to-talk":[{"key":"VUK_KEY_B","control":null,"shift":null,"alt":null,"command":null}],
			"libvuk.show_scene_item.Cam":[]})"));
	// Hotkeys that are no array add nothing and leave the result as it was.
	EXPECT_EQ(translated_hotkeys(R"({"not":"an array"})"), R"({"earlier":[]})");
}
