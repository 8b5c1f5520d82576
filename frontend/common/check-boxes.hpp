// Check boxes for menus, for mute states and for updates that must not echo.
#pragma once

#include <QCheckBox>
#include <QPointer>

class QWidgetAction;

// The widget of a menu entry: toggles on a left click released inside it.
class MenuCheckBox : public QCheckBox {
	Q_OBJECT

      public:
	MenuCheckBox(const QString &text, QWidget *parent = nullptr);

	void setAction(QWidgetAction *action);

      protected:
	void focusInEvent(QFocusEvent *event) override;
	void enterEvent(QEnterEvent *event) override;
	void leaveEvent(QEvent *event) override;
	void mousePressEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;
	void paintEvent(QPaintEvent *event) override;

      private:
	QPointer<QWidgetAction> menuAction;
	bool pressed = false;
	bool highlighted = false;
};

// Partially checked (set by the program) and unchecked go to checked; checked to unchecked.
class MuteCheckBox : public QCheckBox {
	Q_OBJECT

      public:
	explicit MuteCheckBox(QWidget *parent = nullptr);

      protected:
	void nextCheckState() override;
};

class SilentUpdateCheckBox : public QCheckBox {
	Q_OBJECT

      public:
	explicit SilentUpdateCheckBox(QWidget *parent = nullptr) : QCheckBox(parent) {}

      public slots:
	void setCheckedSilently(bool checked);
};
