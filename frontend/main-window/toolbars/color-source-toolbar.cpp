// The colour source's one setting, "color", shown as a swatch and chosen with the colour dialog.
#include "main-window/toolbars/color-source-toolbar.hpp"

#include "main-window/toolbars/color-setting.hpp"

#include "ui_ColorSourceToolbar.h"

#include <QPalette>

// Keeps a swatch and the source's colour setting in step. The constructor reads the setting into
// the color field and ShowColor paints from that field, so the field has to be set first. A click
// opens the dialog on the same field, repaints, then sends the packed value through ApplyEdit.
ColorSourceToolbar::ColorSourceToolbar(QWidget *parent, VUKSource source_)
    : SourceToolbar(parent, source_), ui(std::make_unique<Ui::ColorSourceToolbar>())
{
	ui->setupUi(this);
	VUKDataAutoRelease settings = vuk_source_get_settings(source_);
	color = ColorFromSetting(vuk_data_get_int(settings, "color"));
	ShowColor();
}

ColorSourceToolbar::~ColorSourceToolbar() = default;

void ColorSourceToolbar::ShowColor()
{
	// Qt derives the other roles from this one colour, with black or white text by its brightness,
	// so the hex code stays readable.
	const QPalette palette(color);
	QLabel *swatch = ui->color;
	swatch->setFrameStyle(QFrame::Sunken | QFrame::Panel);
	// The name shown is #rrggbb; alpha is stored but not displayed.
	swatch->setText(color.name(QColor::HexRgb));
	swatch->setPalette(palette);
	swatch->setStyleSheet(QString("background-color :%1; color: %2;")
				      .arg(palette.color(QPalette::Window).name(QColor::HexRgb))
				      .arg(palette.color(QPalette::WindowText).name(QColor::HexRgb)));
	swatch->setAutoFillBackground(true);
	swatch->setAlignment(Qt::AlignCenter);
}

void ColorSourceToolbar::on_choose_clicked()
{
	VUKSource colored = GetSource();
	if (!colored)
		return;
	const QColor chosen = ChooseSourceColor(this, color, properties.get(), "color");
	if (!chosen.isValid())
		return;
	color = chosen;
	ShowColor();

	VUKDataAutoRelease changes = vuk_data_create();
	vuk_data_set_int(changes, "color", ColorToSetting(color));
	ApplyEdit(colored, changes);
}
