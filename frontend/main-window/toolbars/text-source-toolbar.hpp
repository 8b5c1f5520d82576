// The text source's toolbar: font, colour and, for a single line typed in, the text itself.
#pragma once

#include "main-window/toolbars/source-toolbar.hpp"

#include <QColor>
#include <QFont>

#include <memory>

namespace Ui {
class TextSourceToolbar;
}

class TextSourceToolbar : public SourceToolbar {
	Q_OBJECT

      public:
	TextSourceToolbar(QWidget *parent, VUKSource source);
	~TextSourceToolbar() override;

      public slots:
	void on_selectFont_clicked();
	void on_selectColor_clicked();
	void on_text_textChanged();

      private:
	QFont font;
	QColor color;
	// The FreeType source keeps two gradient ends, "color1" and "color2"; the other one "color".
	bool gradientColors = false;
	std::unique_ptr<Ui::TextSourceToolbar> ui;
};
