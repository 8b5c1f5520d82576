// A push button with a menu on its right part; the rest of it clicks as usual.
#pragma once

#include <QPushButton>

class MenuButton : public QPushButton {
	Q_OBJECT

      public:
	explicit MenuButton(QWidget *parent = nullptr) : QPushButton(parent) {}

      protected:
	void keyPressEvent(QKeyEvent *event) override;
	void mousePressEvent(QMouseEvent *event) override;
};
