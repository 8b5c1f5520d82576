// Mirrors a widget's focus, keyboard focus, hover, disabled and checked states as class words,
// and keeps a button's icon in its text colour.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace ondel {

class StateEventFilter : public QObject {
	Q_OBJECT

      public:
	StateEventFilter(QObject *owner, QWidget *widget);

      public slots:
	void updateCheckedState(bool checked);

      protected:
	bool eventFilter(QObject *watched, QEvent *event) override;

      private:
	// Kept, not used by the filter.
	QPointer<QObject> owner;
	QWidget *widget;
};

} // namespace ondel

// The filter becomes a child of the widget and lives as long as it does.
void AddStateEventFilter(QObject *owner, QWidget *widget);
