// The colour source's toolbar: the colour shown as a swatch and a button that picks another.
#pragma once

#include "main-window/toolbars/source-toolbar.hpp"

#include <QColor>

#include <memory>

namespace Ui {
class ColorSourceToolbar;
}

class ColorSourceToolbar : public SourceToolbar {
	Q_OBJECT

      public:
	ColorSourceToolbar(QWidget *parent, VUKSource source);
	~ColorSourceToolbar() override;

      public slots:
	void on_choose_clicked();

      private:
	void ShowColor();

	QColor color;
	std::unique_ptr<Ui::ColorSourceToolbar> ui;
};
