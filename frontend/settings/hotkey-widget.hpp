// One row of the Hotkeys page: the label, which lights up with its pair partner's, and the row
// widget with one edit per binding of the hotkey, each with revert, clear, add and remove.
#pragma once

#include "libvuk/vuk-hotkey.h"
#include "common/vuk-signal.hpp"
#include "settings/hotkey-edit.hpp"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <vector>

class QVBoxLayout;
class VUKHotkeyWidget;

// The combinations the core binds to a hotkey, in binding order.
std::vector<vuk_key_combination_t> HotkeyBindings(vuk_hotkey_id id);

class VUKHotkeyLabel : public QLabel {
	Q_OBJECT

      public:
	using QLabel::QLabel;

	QPointer<VUKHotkeyLabel> pairPartner;
	QPointer<VUKHotkeyWidget> widget;

	void highlightPair(bool highlight);

      protected:
	void enterEvent(QEnterEvent *event) override;
	void leaveEvent(QEvent *event) override;
};

class VUKHotkeyWidget : public QWidget {
	Q_OBJECT

      public:
	VUKHotkeyWidget(QWidget *parent, vuk_hotkey_id id, std::string name, VUKBasicSettings *settings,
			const std::vector<vuk_key_combination_t> &combos = {});
	~VUKHotkeyWidget() override;

	void SetKeyCombinations(const std::vector<vuk_key_combination_t> &combos);
	void Apply();
	void GetCombinations(std::vector<vuk_key_combination_t> &combos) const;
	bool Changed() const;

	vuk_hotkey_id id;
	std::string name;
	bool changed = false;
	QPointer<VUKHotkeyLabel> label;
	std::vector<QPointer<VUKHotkeyEdit>> edits;
	QString toolTip;

      signals:
	void KeyChanged();
	void SearchKey(vuk_key_combination_t combination);

      public slots:
	void HandleChangedBindings(vuk_hotkey_id changedId);

      protected:
	void enterEvent(QEnterEvent *event) override;
	void leaveEvent(QEvent *event) override;

      private:
	void AddEdit(vuk_key_combination_t combo, int index = -1);
	void RemoveEdit(size_t index, bool signal = true);
	int RowOf(const std::vector<QPointer<QPushButton>> &buttons, QObject *button) const;

	QVBoxLayout *rowsLayout() const;

	std::vector<QPointer<QPushButton>> removeButtons;
	std::vector<QPointer<QPushButton>> revertButtons;
	VUKSignal bindingsChanged;
	bool ignoreChangedBindings = false;
	VUKBasicSettings *settings;
};
