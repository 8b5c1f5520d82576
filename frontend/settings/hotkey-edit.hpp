// The line edit of one key combination on the Hotkeys page: it records a pressed key or extra
// mouse button with its modifiers instead of taking text, and shows the core's name for it.
#pragma once

#include "libvuk/util/keys.h"
#include "common/vuk-signal.hpp"

#include <QLineEdit>
#include <QMetaType>

class QAction;
class VUKBasicSettings;

Q_DECLARE_METATYPE(vuk_key_combination_t)

inline bool SameCombination(vuk_key_combination_t a, vuk_key_combination_t b)
{
	return a.modifiers == b.modifiers && a.key == b.key;
}

inline bool EmptyCombination(vuk_key_combination_t combination)
{
	return !combination.modifiers && combination.key == VUK_KEY_NONE;
}

class VUKHotkeyEdit : public QLineEdit {
	Q_OBJECT

      public:
	// The page's key filter: starts and resets to no combination.
	explicit VUKHotkeyEdit(QWidget *parent);
	VUKHotkeyEdit(QWidget *parent, vuk_key_combination_t original, VUKBasicSettings *settings);
	~VUKHotkeyEdit() override;

	vuk_key_combination_t loadedKey{};
	vuk_key_combination_t key{};
	bool changed = false;
	bool hasDuplicate = false;

	// Shows or hides the duplicate warning after a scan set hasDuplicate.
	void UpdateDuplicationState();

      signals:
	void KeyChanged(vuk_key_combination_t combination);
	void SearchKey(vuk_key_combination_t combination);

      public slots:
	void HandleNewKey(vuk_key_combination_t newKey);
	void ReloadKeyLayout();
	void ResetKey();
	void ClearKey();

      protected:
	void keyPressEvent(QKeyEvent *event) override;
	void mousePressEvent(QMouseEvent *event) override;
	QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

      private:
	void InitSignalHandler();

	VUKBasicSettings *settings = nullptr;
	VUKSignal layoutChanged;
	QAction *dupeAction = nullptr;
};
