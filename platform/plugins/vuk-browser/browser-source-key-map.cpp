// X keysyms to Qt's keys: printable keysyms map by their character, the keys that type nothing
// through a table.
#include "browser-source-key-map.hpp"

#include <QChar>
#include <QList>

#include <X11/keysym.h>

#include <iterator>

namespace {

// Turns an X keysym, with the text typed as a fallback, into one Qt key code. Ranges are tried
// first, then this table of pairs, then the character itself, and the first match wins.
struct keysym_key {
	uint32_t keysym;
	int key;
};

// Left and right Shift, Control, Alt and Meta each share one Qt key, while the two Super keys stay
// apart.
const keysym_key keys_without_text[] = {
	{XK_BackSpace, Qt::Key_Backspace},
	{XK_Tab, Qt::Key_Tab},
	{XK_ISO_Left_Tab, Qt::Key_Backtab},
	{XK_Return, Qt::Key_Return},
	{XK_KP_Enter, Qt::Key_Enter},
	{XK_Escape, Qt::Key_Escape},
	{XK_Delete, Qt::Key_Delete},
	{XK_KP_Delete, Qt::Key_Delete},
	{XK_Insert, Qt::Key_Insert},
	{XK_KP_Insert, Qt::Key_Insert},
	{XK_Home, Qt::Key_Home},
	{XK_KP_Home, Qt::Key_Home},
	{XK_End, Qt::Key_End},
	{XK_KP_End, Qt::Key_End},
	{XK_Page_Up, Qt::Key_PageUp},
	{XK_KP_Page_Up, Qt::Key_PageUp},
	{XK_Page_Down, Qt::Key_PageDown},
	{XK_KP_Page_Down, Qt::Key_PageDown},
	{XK_Left, Qt::Key_Left},
	{XK_KP_Left, Qt::Key_Left},
	{XK_Up, Qt::Key_Up},
	{XK_KP_Up, Qt::Key_Up},
	{XK_Right, Qt::Key_Right},
	{XK_KP_Right, Qt::Key_Right},
	{XK_Down, Qt::Key_Down},
	{XK_KP_Down, Qt::Key_Down},
	{XK_Shift_L, Qt::Key_Shift},
	{XK_Shift_R, Qt::Key_Shift},
	{XK_Control_L, Qt::Key_Control},
	{XK_Control_R, Qt::Key_Control},
	{XK_Alt_L, Qt::Key_Alt},
	{XK_Alt_R, Qt::Key_Alt},
	{XK_Meta_L, Qt::Key_Meta},
	{XK_Meta_R, Qt::Key_Meta},
	{XK_Super_L, Qt::Key_Super_L},
	{XK_Super_R, Qt::Key_Super_R},
	{XK_Caps_Lock, Qt::Key_CapsLock},
	{XK_Num_Lock, Qt::Key_NumLock},
	{XK_Scroll_Lock, Qt::Key_ScrollLock},
	{XK_Pause, Qt::Key_Pause},
	{XK_Print, Qt::Key_Print},
	{XK_Menu, Qt::Key_Menu},
};

} // namespace

int qt_key_for(uint32_t native_vkey, const QString &text)
{
	// Both ranges run without gaps, so the offset carries over: XK_F5 is XK_F1 + 4 and gives
	// Qt::Key_F5.
	if (native_vkey >= XK_F1 && native_vkey <= XK_F35)
		return Qt::Key_F1 + int(native_vkey - XK_F1);
	// Keypad digits give the plain digit keys; only the caller's keypad modifier tells them apart.
	if (native_vkey >= XK_KP_0 && native_vkey <= XK_KP_9)
		return Qt::Key_0 + int(native_vkey - XK_KP_0);
	// Searched before the text fallback, or a Return that carries "\r" would come out as character
	// 13.
	for (const keysym_key &entry : keys_without_text)
		if (entry.keysym == native_vkey)
			return entry.key;
	// Latin-1 keysyms are their characters; others of Unicode carry the code point above 0x1000000.
	char32_t character = 0;
	// XK_a (0x61) becomes 0x41, Qt::Key_A; 0x1000436 becomes 0x436, then its capital 0x416. Other
	// keysyms, such as XK_KP_Add, take the first code point of their text, and without text end as
	// Key_unknown.
	if (native_vkey >= XK_space && native_vkey <= XK_ydiaeresis)
		character = native_vkey;
	else if (native_vkey > 0x1000100 && native_vkey <= 0x110ffff)
		character = native_vkey - 0x1000000;
	else if (!text.isEmpty())
		character = text.toUcs4().value(0);
	// Qt names letter keys by their capitals.
	return character ? int(QChar::toUpper(character)) : int(Qt::Key_unknown);
}
