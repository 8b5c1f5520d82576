// The properties view's rows for colours (with and without alpha) and fonts, and their choosers.
#include "dialogs/vuk-properties-view.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "dialogs/properties-widget-info.hpp"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>

namespace {

// Stored colours are 0xAABBGGRR.
QColor color_from_int(long long value)
{
	// Red sits in the lowest byte, unlike Qt's own packed colours: 0xFF0000FF is opaque red. The
	// cast keeps the low 32 bits, so a negative stored number still splits into valid channels.
	const auto bits = uint32_t(value);
	return QColor(int(bits & 0xff), int((bits >> 8) & 0xff), int((bits >> 16) & 0xff), int((bits >> 24) & 0xff));
}

long long color_to_int(const QColor &color)
{
	// The reverse of color_from_int. The long long factors matter, because an alpha of 255
	// contributes 4278190080, more than a 32-bit int holds.
	return (long long)color.red() + color.green() * 256LL + color.blue() * 65536LL + color.alpha() * 16777216LL;
}

void show_color_swatch(QLabel *swatch, QColor color, bool withAlpha)
{
	// A property without alpha may have any top byte stored, even zero, so the swatch is made
	// opaque.
	if (!withAlpha)
		color.setAlpha(255);
	// Opaque red is written #ffff0000 with alpha and #ff0000 without; the text and the style rule
	// share the format.
	const QColor::NameFormat format = withAlpha ? QColor::HexArgb : QColor::HexRgb;
	// A palette built from one colour uses it as the window colour and derives a contrasting text
	// colour, which keeps the code legible on the swatch.
	const QPalette palette(color);
	swatch->setText(color.name(format));
	swatch->setPalette(palette);
	swatch->setStyleSheet(QString("background-color :%1; color: %2;")
				      .arg(palette.color(QPalette::Window).name(format),
					   palette.color(QPalette::WindowText).name(format)));
}

// The row label and a layout of the sample followed by the button, whose clicks go to the controller.
QLabel *place_sample_row(QFormLayout *layout, QLabel *label, QLabel *sample, QPushButton *button, WidgetInfo *info)
{
	auto *field = new QHBoxLayout();
	field->setContentsMargins(0, 0, 0, 0);
	field->addWidget(sample);
	field->addWidget(button);
	// For these rows ControlChanged does not read the sample but opens the chooser, which then
	// updates the sample.
	QObject::connect(button, &QPushButton::clicked, info, &WidgetInfo::ControlChanged);
	layout->addRow(label, field);
	return label;
}

// A theme's font rule for every widget would override the sample's font, so the sample's own rule
// names its face and size; weight, slant and lines stay those of the font set here.
void show_font_sample(QLabel *sample, const QFont &font, const QString &text)
{
	sample->setFont(font);
	// A quote in the family name would end the quoted string early and spoil the rule.
	QString rule = QString("font-family: \"%1\";").arg(QString(font.family()).remove('"'));
	// A font sized in pixels reports -1 here and gets no size in the rule.
	if (font.pointSize() > 0)
		rule += QString(" font-size: %1pt;").arg(font.pointSize());
	sample->setStyleSheet(rule);
	sample->setText(text);
}

} // namespace

VUKPropertiesView::RowParts VUKPropertiesView::BuildColorRow(vuk_property *property, QFormLayout *layout,
							     bool withAlpha)
{
	auto *button = new QPushButton();
	auto *swatch = new QLabel();
	const QColor color = color_from_int(vuk_data_get_int(settingsData, vuk_property_name(property)));
	if (!vuk_property_enabled(property)) {
		button->setEnabled(false);
		swatch->setEnabled(false);
	}
	button->setText(LocaleString("Basic.PropertiesWindow.SelectColor"));
	button->setToolTip(PropertyToolTip(property));

	swatch->setFrameStyle(QFrame::Sunken | QFrame::Panel);
	show_color_swatch(swatch, color, withAlpha);
	swatch->setAutoFillBackground(true);
	swatch->setAlignment(Qt::AlignCenter);
	swatch->setToolTip(PropertyToolTip(property));

	// The swatch is the registered widget, because ChooseColor casts it to QLabel to repaint it.
	WidgetInfo *info = AddController(property, swatch);
	return {nullptr, place_sample_row(layout, MakeRowLabel(property), swatch, button, info)};
}

bool WidgetInfo::ChooseColor(const char *name, bool withAlpha)
{
	const QColor stored = color_from_int(vuk_data_get_int(view->settingsData, name));
	QColor color = GetDialogProvider().ShowColorChooser({view, stored, PropertyDescription(property), withAlpha});
	// An invalid colour means that nothing was chosen. Returning false makes ControlChanged stop
	// before it notifies anyone.
	if (!color.isValid())
		return false;
	// Stored colours of such properties are always opaque: red 255, green 128, blue 0 is saved as
	// 0xFF0080FF.
	if (!withAlpha)
		color.setAlpha(255);
	show_color_swatch(static_cast<QLabel *>(widget), color, withAlpha);
	vuk_data_set_int(view->settingsData, name, color_to_int(color));
	return true;
}

// Lays the stored values over the font passed in. Absent parts keep what the font had, and the
// flags can switch a trait on but not off, so the caller's starting font matters.
void FontFromData(vuk_data *fontData, QFont &font, bool limitSize)
{
	const char *face = vuk_data_get_string(fontData, "face");
	const char *style = vuk_data_get_string(fontData, "style");
	int size = int(vuk_data_get_int(fontData, "size"));
	const long long flags = vuk_data_get_int(fontData, "flags");

	if (face && *face) {
		font.setFamily(QString::fromUtf8(face));
		font.setStyleName(QString::fromUtf8(style));
	}
	if (size) {
		if (limitSize) {
			// Limits samples to 28 points, or to the font's own size if that is larger. On a 9
			// point label a stored 72 is shown at 28, while 20 stays 20.
			const int limit = std::max(font.pointSize(), 28);
			if (size > limit)
				size = limit;
		}
		font.setPointSize(size);
	}
	// The flags are independent bits, so 5 means bold and underlined.
	if (flags & 1)
		font.setBold(true);
	if (flags & 2)
		font.setItalic(true);
	if (flags & 4)
		font.setUnderline(true);
	if (flags & 8)
		font.setStrikeOut(true);
}

VUKPropertiesView::RowParts VUKPropertiesView::BuildFontRow(vuk_property *property, QFormLayout *layout)
{
	vuk_data *fontData = vuk_data_get_obj(settingsData, vuk_property_name(property));
	const QString face = QString::fromUtf8(vuk_data_get_string(fontData, "face"));
	const QString style = QString::fromUtf8(vuk_data_get_string(fontData, "style"));
	auto *button = new QPushButton();
	auto *sample = new QLabel();
	if (!vuk_property_enabled(property)) {
		button->setEnabled(false);
		sample->setEnabled(false);
	}
	// Starting from the label's own font gives the size limit its base and fills in whatever is
	// not stored.
	QFont font = sample->font();
	FontFromData(fontData, font, true);
	button->setText(LocaleString("Basic.PropertiesWindow.SelectFont"));
	button->setToolTip(PropertyToolTip(property));

	sample->setFrameStyle(QFrame::Sunken | QFrame::Panel);
	const QString text = QString("%1 %2").arg(face, style);
	// Without a stored font the sample keeps the look of an ordinary label.
	if (fontData)
		show_font_sample(sample, font, text);
	else
		sample->setText(text);
	sample->setAlignment(Qt::AlignCenter);
	sample->setToolTip(PropertyToolTip(property));

	WidgetInfo *info = AddController(property, sample);
	// Released after the last read; the face and style were already converted to strings of their
	// own.
	vuk_data_release(fontData);
	return {nullptr, place_sample_row(layout, MakeRowLabel(property), sample, button, info)};
}

bool WidgetInfo::ChooseFont(const char *name)
{
	vuk_data *stored = vuk_data_get_obj(view->settingsData, name);
	QFont initial;
	// The size is not limited here, so the chooser opens with the real stored size.
	if (stored)
		FontFromData(stored, initial, false);
	vuk_data_release(stored);

	const std::optional<QFont> chosen = GetDialogProvider().ShowFontChooser(
		{view, initial, LocaleString("Basic.PropertiesWindow.SelectFont.WindowTitle")});
	if (!chosen)
		return false;

	vuk_data *fontData = vuk_data_create();
	vuk_data_set_string(fontData, "face", chosen->family().toUtf8().constData());
	vuk_data_set_string(fontData, "style", chosen->styleName().toUtf8().constData());
	vuk_data_set_int(fontData, "size", chosen->pointSize());
	// Writes the same bits that FontFromData reads; bold and struck out together give 9.
	vuk_data_set_int(fontData, "flags",
			 (chosen->bold() ? 1 : 0) + (chosen->italic() ? 2 : 0) + (chosen->underline() ? 4 : 0) +
				 (chosen->strikeOut() ? 8 : 0));

	QFont shown;
	// Goes back through FontFromData so that the sample matches a freshly built row. A 96 point
	// choice is shown reduced but stored as 96.
	FontFromData(fontData, shown, true);
	show_font_sample(static_cast<QLabel *>(widget), shown,
			 QString("%1 %2").arg(chosen->family(), chosen->styleName()));

	vuk_data_set_obj(view->settingsData, name, fontData);
	// Drops this function's own reference, once the object has been put into the settings.
	vuk_data_release(fontData);
	return true;
}
