// The properties view's rows for bools, numbers and texts.
#include "dialogs/vuk-properties-view.hpp"

#include "common/double-slider.hpp"
#include "common/locale-string.hpp"
#include "dialogs/properties-widget-info.hpp"
#include "common/spin-boxes.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

// Turns bool, number and text properties into widgets that show the stored value and report edits.
// Each builder fills its widget first, registers it through AddController and connects the change
// signal last, so loading a value does not count as an edit. The check box, multi-line and plain
// text builders return their widget unplaced; the others add their own form row and return a null
// widget with the label. In number rows the spin box is the one source of changes, and an optional
// slider merely mirrors it.
VUKPropertiesView::RowParts VUKPropertiesView::BuildCheckBox(vuk_property *property)
{
	const char *name = vuk_property_name(property);
	auto *checkBox = new QCheckBox(PropertyDescription(property));
	checkBox->setCheckState(vuk_data_get_bool(settingsData, name) ? Qt::Checked : Qt::Unchecked);
	WidgetInfo *info = AddController(property, checkBox);
	connect(checkBox, &QCheckBox::stateChanged, info, &WidgetInfo::ControlChanged);
	checkBox->setToolTip(PropertyToolTip(property));

	if (!vuk_property_long_description(property))
		return {checkBox};

	// The controller was given the check box itself and not this wrapper, because ControlChanged
	// casts its widget to QCheckBox.
	return {WithHelpIcon(checkBox, PropertyToolTip(property))};
}

VUKPropertiesView::RowParts VUKPropertiesView::BuildIntRow(vuk_property *property, QFormLayout *layout)
{
	const char *name = vuk_property_name(property);
	const int value = int(vuk_data_get_int(settingsData, name));
	const int minimum = vuk_property_int_min(property);
	const int maximum = vuk_property_int_max(property);
	const int step = vuk_property_int_step(property);
	const bool enabled = vuk_property_enabled(property);
	auto *field = new QHBoxLayout();

	auto *spin = new SpinBoxIgnoreScroll();
	// Strong focus leaves out focus by wheel, so scrolling over the row does not make it the
	// active field.
	spin->setFocusPolicy(Qt::StrongFocus);
	spin->setEnabled(enabled);
	spin->setMinimum(minimum);
	spin->setMaximum(maximum);
	spin->setSingleStep(step);
	// The range has to be set before the value: a new spin box spans 0 to 99 and would cut a
	// stored 500 down to 99.
	spin->setValue(value);
	spin->setToolTip(PropertyToolTip(property));
	spin->setSuffix(QString::fromUtf8(vuk_property_int_suffix(property)));
	WidgetInfo *info = AddController(property, spin);

	if (vuk_property_int_type(property) == VUK_NUMBER_SLIDER) {
		auto *slider = new SliderIgnoreScroll();
		slider->setFocusPolicy(Qt::StrongFocus);
		slider->setMinimum(minimum);
		slider->setMaximum(maximum);
		slider->setPageStep(step);
		slider->setValue(value);
		slider->setOrientation(Qt::Horizontal);
		slider->setEnabled(enabled);
		field->addWidget(slider);
		// The two connections do not loop, because setting an equal value emits nothing. Dragging
		// to 7 sets the spin box to 7, which sets the slider to the 7 it already has.
		connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
		connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
	}

	// The slider has no connection to the controller; its moves arrive through the spin box, so
	// one drag step is stored once.
	connect(spin, &QSpinBox::valueChanged, info, &WidgetInfo::ControlChanged);
	field->addWidget(spin);

	QLabel *label = MakeRowLabel(property);
	layout->addRow(label, field);
	return {nullptr, label};
}

namespace {

// Enough decimals to show one step, never fewer than the spin box shows already.
void raise_decimals_for_step(QDoubleSpinBox *spin, double step)
{
	// Whole steps need no more decimals than the spin box has by default.
	if (step >= 1.0)
		return;
	// Adding 0.99 before cutting rounds up, yet gives exact powers of ten no extra digit: 0.001
	// gives 3.99 and so 3 decimals, 0.005 gives about 3.29 and so 3, and 0.05 gives about 2.29 and
	// so 2. The result is capped at 8.
	const int wanted = std::min(int(std::log10(1.0 / step) + 0.99), 8);
	if (spin->decimals() < wanted)
		spin->setDecimals(wanted);
}

} // namespace

VUKPropertiesView::RowParts VUKPropertiesView::BuildFloatRow(vuk_property *property, QFormLayout *layout)
{
	const char *name = vuk_property_name(property);
	const double value = vuk_data_get_double(settingsData, name);
	auto *field = new QHBoxLayout();

	auto *spin = new QDoubleSpinBox();
	if (!vuk_property_enabled(property))
		spin->setEnabled(false);

	const double minimum = vuk_property_float_min(property);
	const double maximum = vuk_property_float_max(property);
	const double step = vuk_property_float_step(property);
	// Has to come before the range and the value, because the spin box rounds both to its current
	// decimals. With the default two, a stored 0.004 would turn into 0.
	raise_decimals_for_step(spin, step);
	spin->setMinimum(minimum);
	spin->setMaximum(maximum);
	spin->setSingleStep(step);
	spin->setValue(value);
	spin->setToolTip(PropertyToolTip(property));
	spin->setSuffix(QString::fromUtf8(vuk_property_float_suffix(property)));
	WidgetInfo *info = AddController(property, spin);

	if (vuk_property_float_type(property) == VUK_NUMBER_SLIDER) {
		auto *slider = new DoubleSlider();
		// The property's step goes in with the range and the starting value, before the
		// connections exist, so this set-up cannot write back into the spin box.
		slider->setDoubleRange(minimum, maximum, step, value);
		slider->setSingleStep(1);
		slider->setOrientation(Qt::Horizontal);
		field->addWidget(slider);
		// Each side passes its changes to the other. The spin box stays silent when its rounded
		// value is unchanged, which ends the exchange.
		connect(slider, &DoubleSlider::doubleValChanged, spin, &QDoubleSpinBox::setValue);
		connect(spin, &QDoubleSpinBox::valueChanged, slider, &DoubleSlider::setDoubleVal);
	}

	connect(spin, &QDoubleSpinBox::valueChanged, info, &WidgetInfo::ControlChanged);
	field->addWidget(spin);

	QLabel *label = MakeRowLabel(property);
	layout->addRow(label, field);
	return {nullptr, label};
}

VUKPropertiesView::RowParts VUKPropertiesView::BuildTextRow(vuk_property *property, QFormLayout *layout)
{
	const char *name = vuk_property_name(property);
	const QString value = QString::fromUtf8(vuk_data_get_string(settingsData, name));
	const QString tip = PropertyToolTip(property);

	switch (vuk_property_text_type(property)) {
	case VUK_TEXT_MULTILINE: {
		auto *edit = new VUKPlainTextEdit(this, vuk_property_text_monospace(property));
		edit->setPlainText(value);
		edit->setTabStopDistance(40.0);
		WidgetInfo *info = AddController(property, edit);
		// textChanged also fires when code sets the text, so it is connected after setPlainText.
		connect(edit, &QPlainTextEdit::textChanged, info, &WidgetInfo::ControlChanged);
		edit->setToolTip(tip);
		return {edit};
	}
	case VUK_TEXT_PASSWORD: {
		auto *field = new QHBoxLayout();
		auto *edit = new QLineEdit();
		edit->setText(value);
		edit->setEchoMode(QLineEdit::Password);
		auto *show = new QPushButton(LocaleString("Show"));
		show->setCheckable(true);
		field->addWidget(edit);
		field->addWidget(show);
		WidgetInfo *info = AddController(property, edit);
		// Switches how the text is displayed and leaves the stored value alone. The line edit is
		// the context object, so the connection ends with it.
		connect(show, &QPushButton::toggled, edit, [edit, show](bool checked) {
			edit->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
			show->setText(LocaleString(checked ? "Hide" : "Show"));
		});
		QLabel *label = MakeRowLabel(property);
		layout->addRow(label, field);
		edit->setToolTip(tip);
		// textEdited reports typing by the user and stays silent on setText.
		connect(edit, &QLineEdit::textEdited, info, &WidgetInfo::ControlChanged);
		return {nullptr, label};
	}
	case VUK_TEXT_INFO: {
		const char *longDescription = vuk_property_long_description(property);
		auto *info = new QLabel(value);
		QLabel *label = nullptr;
		// With neither a value nor a long description, the description itself becomes the text and
		// spans the row without a label. In the other cases the description stands in the label.
		if (info->text().isEmpty() && !longDescription)
			info->setText(PropertyDescription(property));
		else
			label = MakeRowLabel(property);
		// A value with a long description shows the value and a help icon, with the long text as
		// the tip. An empty value with a long description shows the tip's text in place of the
		// value.
		if (longDescription && !value.isEmpty()) {
			// Both arguments go into one arg call, so a "%2" inside the value is not mistaken for
			// the icon's place.
			info->setText(
				QStringLiteral(
					"<html>%1 <img src='%2' style=' \t\t\t\tvertical-align: bottom; ' /></html>")
					.arg(info->text(), PropertiesHelpIconPath()));
			info->setToolTip(tip);
		} else if (longDescription) {
			info->setText(tip);
		}
		info->setOpenExternalLinks(true);
		info->setWordWrap(vuk_property_text_info_word_wrap(property));
		const vuk_text_info_type kind = vuk_property_text_info_type(property);
		if (kind == VUK_TEXT_INFO_WARNING)
			info->setProperty("class", "text-warning");
		else if (kind == VUK_TEXT_INFO_ERROR)
			info->setProperty("class", "text-danger");
		// No signal is connected, as a label has nothing for the user to edit.
		AddController(property, info);
		if (label)
			layout->addRow(label, info);
		else
			layout->addRow(info);
		return {nullptr, label};
	}
	default: {
		auto *edit = new QLineEdit();
		edit->setText(value);
		edit->setToolTip(tip);
		WidgetInfo *info = AddController(property, edit);
		connect(edit, &QLineEdit::textEdited, info, &WidgetInfo::ControlChanged);
		return {edit};
	}
	}
}
