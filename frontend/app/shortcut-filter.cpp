// The hotkey event filter with the in-focus rules.
#include "app/shortcut-filter.hpp"

#include "app/vuk-app.hpp"
#include "common/vuk-event-filter.hpp"
#include "libvuk/vuk-hotkey.h"

#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>

#include <bit>

namespace {

// A stretch of Qt keys with consecutive codes on both sides, ends included, so that one row can
// cover many keys: Key_C is 2 past Key_A and gives 0x41 + 2 = 0x43.
struct QtKeyRun {
	int first_qt_key;
	int last_qt_key;
	int first_virtual_key;
};

// Qt keys to the virtual-key codes that the core's key table knows.
constexpr QtKeyRun qt_key_runs[] = {
	{Qt::Key_0, Qt::Key_9, 0x30},
	{Qt::Key_A, Qt::Key_Z, 0x41},
	{Qt::Key_F1, Qt::Key_F24, 0x70},
	{Qt::Key_Backspace, Qt::Key_Backspace, 0x08},
	{Qt::Key_Tab, Qt::Key_Tab, 0x09},
	{Qt::Key_Clear, Qt::Key_Clear, 0x0C},
	{Qt::Key_Return, Qt::Key_Enter, 0x0D},
	{Qt::Key_Pause, Qt::Key_Pause, 0x13},
	{Qt::Key_CapsLock, Qt::Key_CapsLock, 0x14},
	{Qt::Key_Escape, Qt::Key_Escape, 0x1B},
	{Qt::Key_Space, Qt::Key_Space, 0x20},
	{Qt::Key_PageUp, Qt::Key_PageUp, 0x21},
	{Qt::Key_PageDown, Qt::Key_PageDown, 0x22},
	{Qt::Key_End, Qt::Key_End, 0x23},
	{Qt::Key_Home, Qt::Key_Home, 0x24},
	{Qt::Key_Left, Qt::Key_Left, 0x25},
	{Qt::Key_Up, Qt::Key_Up, 0x26},
	{Qt::Key_Right, Qt::Key_Right, 0x27},
	{Qt::Key_Down, Qt::Key_Down, 0x28},
	{Qt::Key_Print, Qt::Key_Print, 0x2C},
	{Qt::Key_Insert, Qt::Key_Insert, 0x2D},
	{Qt::Key_Delete, Qt::Key_Delete, 0x2E},
	{Qt::Key_NumLock, Qt::Key_NumLock, 0x90},
	{Qt::Key_ScrollLock, Qt::Key_ScrollLock, 0x91},
	{Qt::Key_Semicolon, Qt::Key_Semicolon, 0xBA},
	{Qt::Key_Equal, Qt::Key_Equal, 0xBB},
	{Qt::Key_Comma, Qt::Key_Comma, 0xBC},
	{Qt::Key_Minus, Qt::Key_Minus, 0xBD},
	{Qt::Key_Period, Qt::Key_Period, 0xBE},
	{Qt::Key_Slash, Qt::Key_Slash, 0xBF},
	{Qt::Key_QuoteLeft, Qt::Key_QuoteLeft, 0xC0},
	{Qt::Key_BracketLeft, Qt::Key_BracketLeft, 0xDB},
	{Qt::Key_Backslash, Qt::Key_Backslash, 0xDC},
	{Qt::Key_BracketRight, Qt::Key_BracketRight, 0xDD},
	{Qt::Key_Apostrophe, Qt::Key_Apostrophe, 0xDE},
};

int qt_key_to_virtual_key(int qt_key)
{
	for (const QtKeyRun &run : qt_key_runs)
		if (qt_key >= run.first_qt_key && qt_key <= run.last_qt_key)
			return run.first_virtual_key + (qt_key - run.first_qt_key);
	return 0;
}

bool is_dialog_key(int key)
{
	return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// True claims the event, false leaves it to the window. With in-focus hotkeys off, every button
// but the left one is claimed without reaching the core; with them on, left and right still work
// as plain clicks and the others are injected.
bool filter_mouse(QMouseEvent *event, bool pressed)
{
	const Qt::MouseButton button = event->button();
	if (!App()->HotkeysEnabledInFocus() && button != Qt::LeftButton)
		return true;
	if (button == Qt::NoButton || button == Qt::LeftButton || button == Qt::RightButton || button == Qt::AllButtons)
		return false;
	const vuk_key_combination_t combination = {QtModifiersToCoreModifiers(event->modifiers()),
						   MouseButtonToCoreKey(button)};
	vuk_hotkey_inject_event(combination, pressed);
	return true;
}

// A press of Escape, Return or Enter in a dialog is let through before the focus setting counts,
// so that the dialog can still be closed or confirmed from the keyboard. Other keys, and the
// release of these, are claimed, and injected only when the setting is on.
bool filter_key(QObject *object, QKeyEvent *event, bool pressed)
{
	const bool enabled = App()->HotkeysEnabledInFocus();
	if (is_dialog_key(event->key())) {
		if (pressed && qobject_cast<QDialog *>(object))
			return false;
		if (!enabled)
			return true;
	} else if (!enabled) {
		return true;
	}
	// A held key sends repeats; only its first press and final release are to reach the core, so
	// the repeats are claimed and dropped.
	if (event->isAutoRepeat())
		return true;
	const vuk_key_combination_t combination = {QtModifiersToCoreModifiers(event->modifiers()),
						   KeyEventToCoreKey(*event)};
	vuk_hotkey_inject_event(combination, pressed);
	return true;
}

} // namespace

// Several modifiers add up in one word, so Ctrl+Shift gives both flags; Qt modifiers without a
// test here, such as the keypad one, are dropped.
uint32_t QtModifiersToCoreModifiers(Qt::KeyboardModifiers modifiers)
{
	uint32_t flags = 0;
	if (modifiers & Qt::ShiftModifier)
		flags |= VUK_KEY_MODIFIER_SHIFT;
	if (modifiers & Qt::ControlModifier)
		flags |= VUK_KEY_MODIFIER_CONTROL;
	if (modifiers & Qt::AltModifier)
		flags |= VUK_KEY_MODIFIER_ALT;
	if (modifiers & Qt::MetaModifier)
		flags |= VUK_KEY_MODIFIER_COMMAND;
	return flags;
}

vuk_key_t MouseButtonToCoreKey(Qt::MouseButton button)
{
	const auto value = static_cast<uint32_t>(button);
	if (!std::has_single_bit(value))
		return VUK_KEY_NONE;
	// The middle button is 4, so bit 2, and gives VUK_KEY_MOUSE1 + 2; this counts on the core's
	// mouse keys being consecutive. Bits 0 and 1, left and right, give none.
	const int bit = std::countr_zero(value);
	if (bit < 2 || bit > 26)
		return VUK_KEY_NONE;
	return static_cast<vuk_key_t>(VUK_KEY_MOUSE1 + bit);
}

vuk_key_t KeyEventToCoreKey(const QKeyEvent &event)
{
	switch (event.key()) {
	// Modifiers travel in the flags of the combination, so none of them is named as its key.
	case Qt::Key_Shift:
	case Qt::Key_Control:
	case Qt::Key_Meta:
	case Qt::Key_Alt:
		return VUK_KEY_NONE;
	default:
		break;
	}
	// Under X11 the native key is the keysym; the offscreen platform gives none.
	if (const quint32 keysym = event.nativeVirtualKey())
		if (const vuk_key_t key = vuk_key_from_keysym(keysym); key != VUK_KEY_NONE)
			return key;
	// Also reached when the core does not know the keysym. A key outside the table is looked up as
	// virtual key 0.
	return vuk_key_from_virtual_key(qt_key_to_virtual_key(event.key()));
}

VUKEventFilter *CreateShortcutFilter()
{
	return new VUKEventFilter([](QObject *object, QEvent *event) {
		switch (event->type()) {
		case QEvent::MouseButtonPress:
		case QEvent::MouseButtonRelease:
			return filter_mouse(static_cast<QMouseEvent *>(event),
					    event->type() == QEvent::MouseButtonPress);
		case QEvent::KeyPress:
		case QEvent::KeyRelease:
			return filter_key(object, static_cast<QKeyEvent *>(event), event->type() == QEvent::KeyPress);
		default:
			return false;
		}
	});
}
