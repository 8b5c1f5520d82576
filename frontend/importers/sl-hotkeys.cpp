// The action and key tables of Streamlabs hotkeys.
#include "importers/sl-hotkeys.hpp"

#include <map>

namespace {

// Turns Streamlabs hotkeys into members of a hotkey object. TranslateHotkeys goes through the
// hotkeys, has TranslateKeyName translate the key of each binding, and files the resulting array
// under the name that TranslateHotkeyAction gives. Both translators rely on constant tables built
// on first use and answer with an empty string when they know no match.
const std::map<std::string, std::string> &streamlabs_key_names()
{
	static const std::map<std::string, std::string> names = {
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
	return names;
}

// Searching backwards from position 0 can only match at the very start, so the rest of the text is
// not scanned.
bool has_key_prefix(const std::string &text, const char *prefix)
{
	return text.rfind(prefix, 0) == 0;
}

} // namespace

std::string TranslateKeyName(const std::string &name)
{
	if (name.empty())
		return "IGNORE";
	// Seven characters means "Numpad" plus one more, so "Numpad7" becomes "VUK_KEY_NUM7". Longer
	// names such as "NumpadAdd" fall through to the table.
	if (name.size() == 7 && has_key_prefix(name, "Numpad"))
		return "VUK_KEY_NUM" + name.substr(6);
	// The rest of the name is taken over unchecked: "KeyA" becomes "VUK_KEY_A", and in the same
	// way "Digit5" below becomes "VUK_KEY_5".
	if (has_key_prefix(name, "Key"))
		return "VUK_KEY_" + name.substr(3);
	if (has_key_prefix(name, "Digit"))
		return "VUK_KEY_" + name.substr(5);
	// The length limit admits "F1" up to "F12" and other two-digit numbers, but keeps longer words
	// that begin with F out of this rule.
	if (has_key_prefix(name, "F") && name.size() <= 3)
		return "VUK_KEY_" + name;
	const auto found = streamlabs_key_names().find(name);
	return found != streamlabs_key_names().end() ? found->second : std::string();
}

std::string TranslateHotkeyAction(const Json &hotkey, const std::string &suffix)
{
	static const std::map<std::string, std::string> actions = {
		{"SWITCH_TO_SCENE", "VUKBasic.SelectScene"}, {"TOGGLE_MUTE", "libvuk.mute"},
		{"TOGGLE_UNMUTE", "libvuk.unmute"},          {"PUSH_TO_MUTE", "libvuk.push-to-mute"},
		{"PUSH_TO_TALK", "libvuk.push-to-talk"},     {"GAME_CAPTURE_HOTKEY_START", "hotkey_start"},
		{"GAME_CAPTURE_HOTKEY_STOP", "hotkey_stop"},
	};
	const std::string &action = hotkey["actionName"].string_value();
	// The show and hide names end in the suffix, so they are put together here and can't come from
	// the fixed table.
	if (action == "TOGGLE_SOURCE_VISIBILITY_SHOW")
		return "libvuk.show_scene_item." + suffix;
	if (action == "TOGGLE_SOURCE_VISIBILITY_HIDE")
		return "libvuk.hide_scene_item." + suffix;
	const auto found = actions.find(action);
	return found != actions.end() ? found->second : std::string();
}

void TranslateHotkeys(Json::object &hotkeys, const Json &streamlabs_hotkeys, const std::string &suffix)
{
	for (const Json &hotkey : streamlabs_hotkeys.array_items()) {
		Json::array bindings;
		for (const Json &binding : hotkey["bindings"].array_items()) {
			const std::string key = TranslateKeyName(binding["key"].string_value());
			// Only a binding without key text is dropped here. A key that TranslateKeyName doesn't
			// know stays in the list with an empty name.
			if (key == "IGNORE")
				continue;
			const Json &modifiers = binding["modifiers"];
			bindings.push_back(Json::object{
				{"key", key},
				{"control", modifiers["ctrl"]},
				{"shift", modifiers["shift"]},
				{"alt", modifiers["alt"]},
				{"command", modifiers["meta"]},
			});
		}
		// The entry is written even when no binding is left, which gives the hotkey an empty
		// array.
		hotkeys[TranslateHotkeyAction(hotkey, suffix)] = std::move(bindings);
	}
}
