// Recording a combination from key and mouse presses, and showing it by the keyboard layout.
#include "settings/hotkey-edit.hpp"

#include "app/shortcut-filter.hpp"
#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "libvuk/util/dstr.h"
#include "libvuk/vuk.h"
#include "settings/vuk-basic-settings.hpp"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Key and mouse presses are turned into a core key combination, which replaces the field's text
// instead of being typed into it. Recording, resetting and clearing each store the combination,
// emit KeyChanged and then rebuild the text. A change of keyboard layout rebuilds only the text,
// since the stored combination stays the same.
void reload_layout_on_signal(void *data, calldata_t *)
{
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "ReloadKeyLayout", Qt::AutoConnection);
}

} // namespace

VUKHotkeyEdit::VUKHotkeyEdit(QWidget *parent) : VUKHotkeyEdit(parent, {}, nullptr) {}

VUKHotkeyEdit::VUKHotkeyEdit(QWidget *parent, vuk_key_combination_t original, VUKBasicSettings *settings)
    : QLineEdit(parent), loadedKey(original), settings(settings)
{
	static const int registered = qRegisterMetaType<vuk_key_combination_t>("vuk_key_combination_t");
	(void)registered;
	// Input methods are kept off so that presses arrive as key events and not as composed text.
	setAttribute(Qt::WA_InputMethodEnabled, false);
	setAttribute(Qt::WA_MacShowFocusRect, true);
	setStyle(App()->GetInvisibleCursorStyle());
	InitSignalHandler();
	ResetKey();
}

VUKHotkeyEdit::~VUKHotkeyEdit()
{
	layoutChanged.Disconnect();
}

void VUKHotkeyEdit::InitSignalHandler()
{
	layoutChanged.Connect(vuk_get_signal_handler(), "hotkey_layout_change", reload_layout_on_signal, this);
}

void VUKHotkeyEdit::keyPressEvent(QKeyEvent *event)
{
	// Holding a key down must not record it again and again.
	if (event->isAutoRepeat())
		return;
	HandleNewKey({QtModifiersToCoreModifiers(event->modifiers()), KeyEventToCoreKey(*event)});
}

void VUKHotkeyEdit::mousePressEvent(QMouseEvent *event)
{
	switch (event->button()) {
	case Qt::NoButton:
	case Qt::LeftButton:
	case Qt::RightButton:
	case Qt::AllButtons:
	case Qt::MouseButtonMask:
		// The left and right buttons are never recorded, so ordinary clicks cannot overwrite the
		// hotkey.
		return;
	default:
		break;
	}
	HandleNewKey({QtModifiersToCoreModifiers(event->modifiers()), MouseButtonToCoreKey(event->button())});
}

QVariant VUKHotkeyEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
	if (query == Qt::ImEnabled)
		return false;
	return QLineEdit::inputMethodQuery(query);
}

void VUKHotkeyEdit::HandleNewKey(vuk_key_combination_t newKey)
{
	// A repeated combination does not mark the field as changed, and an empty one is ignored, so
	// emptying the field takes ClearKey.
	if (SameCombination(newKey, key) || EmptyCombination(newKey))
		return;
	key = newKey;
	changed = true;
	emit KeyChanged(key);
	ReloadKeyLayout();
}

void VUKHotkeyEdit::ReloadKeyLayout()
{
	dstr text = {};
	vuk_key_combination_to_str(key, &text);
	// The array may still be null after the conversion, and an empty text is shown then.
	setText(QString::fromUtf8(text.array ? text.array : ""));
	dstr_free(&text);
}

void VUKHotkeyEdit::ResetKey()
{
	key = loadedKey;
	// The loaded combination is back, so there is nothing to save; ClearKey marks a change even if
	// the field was already empty.
	changed = false;
	emit KeyChanged(key);
	ReloadKeyLayout();
}

void VUKHotkeyEdit::ClearKey()
{
	key = {};
	changed = true;
	emit KeyChanged(key);
	ReloadKeyLayout();
}

void VUKHotkeyEdit::UpdateDuplicationState()
{
	if (!dupeAction) {
		// The warning action is built only when a duplicate first appears.
		if (!hasDuplicate)
			return;
		const QIcon icon = settings ? settings->GetHotkeyConflictIcon() : QIcon();
		dupeAction = addAction(icon, QLineEdit::TrailingPosition);
		dupeAction->setToolTip(LocaleString("Basic.Settings.Hotkeys.DuplicateWarning"));
		// The key is read at the click, so the search uses the combination held then.
		connect(dupeAction, &QAction::triggered, this, [this] { emit SearchKey(key); });
		// Starting hidden makes the comparison below see a difference and show the action.
		dupeAction->setVisible(false);
	}
	if (dupeAction->isVisible() != hasDuplicate) {
		dupeAction->setVisible(hasDuplicate);
		update();
	}
}
