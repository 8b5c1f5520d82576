// The settings dialog's event filter: hotkey presses reach the core's hotkey system while the dialog
// is up, but Escape still reaches the dialog, which closes on it.
#pragma once

#include <QObject>

#include <memory>

class VUKEventFilter;

class SettingsEventFilter : public QObject {
	Q_OBJECT

      public:
	explicit SettingsEventFilter(QObject *parent);
	~SettingsEventFilter() override;

      protected:
	bool eventFilter(QObject *watched, QEvent *event) override;

      private:
	std::unique_ptr<VUKEventFilter> shortcutFilter;
};
