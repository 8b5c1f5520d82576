// The properties view's rows for lists of choices: combo boxes (plain and editable) and radio
// buttons, and how the chosen item's value is stored.
#include "dialogs/vuk-properties-view.hpp"

#include "common/locale-string.hpp"
#include "dialogs/properties-widget-info.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>

namespace {

// Shows a property's list of choices as radio buttons or a combo box and stores the one picked.
// Values travel in a QVariant whose type follows the list format: list_item_value makes one for an
// entry and list_stored_value one for the setting, so that comparing them finds the current
// choice. BuildListWidget keeps the value with its button or combo entry, and StoreListChoice
// takes it back out and writes it with the setter for the format. Editable combos store their text
// instead.
QVariant list_item_value(vuk_property *property, vuk_list_format format, size_t index)
{
	switch (format) {
	case VUK_LIST_FORMAT_INT:
		return QVariant::fromValue<qlonglong>(vuk_property_list_item_int(property, index));
	case VUK_LIST_FORMAT_FLOAT:
		return QVariant::fromValue<double>(vuk_property_list_item_float(property, index));
	case VUK_LIST_FORMAT_STRING:
		return QByteArray(vuk_property_list_item_string(property, index));
	case VUK_LIST_FORMAT_BOOL:
		return QVariant::fromValue<bool>(vuk_property_list_item_bool(property, index));
	case VUK_LIST_FORMAT_INVALID:
		break;
	}
	return {};
}

// For each format the result has the same QVariant type as list_item_value gives.
// BuildListWidget's comparisons depend on that, so the two must change together. With autoselect
// set, the setting's autoselect value is read in place of its current one.
QVariant list_stored_value(vuk_data *settings, const char *name, vuk_list_format format, bool autoselect)
{
	switch (format) {
	case VUK_LIST_FORMAT_INT:
		return QVariant::fromValue<qlonglong>(autoselect ? vuk_data_get_autoselect_int(settings, name)
								 : vuk_data_get_int(settings, name));
	case VUK_LIST_FORMAT_FLOAT:
		return QVariant::fromValue<double>(autoselect ? vuk_data_get_autoselect_double(settings, name)
							      : vuk_data_get_double(settings, name));
	case VUK_LIST_FORMAT_STRING:
		return QByteArray(autoselect ? vuk_data_get_autoselect_string(settings, name)
					     : vuk_data_get_string(settings, name));
	case VUK_LIST_FORMAT_BOOL:
		return QVariant::fromValue<bool>(autoselect ? vuk_data_get_autoselect_bool(settings, name)
							    : vuk_data_get_bool(settings, name));
	case VUK_LIST_FORMAT_INVALID:
		break;
	}
	return {};
}

} // namespace

VUKPropertiesView::RowParts VUKPropertiesView::BuildListWidget(vuk_property *property)
{
	const char *name = vuk_property_name(property);
	const vuk_list_type type = vuk_property_list_type(property);
	const vuk_list_format format = vuk_property_list_format(property);
	const size_t count = vuk_property_list_item_count(property);
	const QVariant current = list_stored_value(settingsData, name, format, false);

	if (type == VUK_LIST_TYPE_RADIO) {
		auto *group = new QButtonGroup();
		auto *field = new QWidget();
		// A button group is not a widget and no layout owns it, so field becomes its parent and
		// deletes it along with the buttons.
		group->setParent(field);
		auto *layout = new QFormLayout(field);
		layout->setContentsMargins(0, 0, 0, 0);
		for (size_t i = 0; i < count; ++i) {
			const QVariant value = list_item_value(property, format, i);
			auto *button = new QRadioButton(QString::fromUtf8(vuk_property_list_item_name(property, i)));
			button->setChecked(value == current);
			// StoreListChoice reads the value back from this dynamic property.
			button->setProperty("value", value);
			group->addButton(button);
			layout->addRow(button);
		}
		// One controller serves the whole group and is attached to the first button;
		// StoreListChoice finds the checked button through that button's group. An empty list has
		// no first button and gets no controller.
		if (count > 0) {
			group->setExclusive(true);
			WidgetInfo *info = AddController(property, group->buttons().first());
			connect(group, &QButtonGroup::buttonClicked, info, &WidgetInfo::ControlChanged);
		}
		return {field};
	}

	auto *combo = new QComboBox();
	for (size_t i = 0; i < count; ++i) {
		const QString itemName = QString::fromUtf8(vuk_property_list_item_name(property, i));
		combo->addItem(itemName, list_item_value(property, format, i));
		if (!vuk_property_list_item_disabled(property, i)) {
			continue;
		}
		const int index = combo->findText(itemName, Qt::MatchExactly | Qt::MatchCaseSensitive);
		// Without any flags the entry stays visible but cannot be picked. The same flags are
		// tested further down to set the row's warning.
		if (index >= 0)
			static_cast<QStandardItemModel *>(combo->model())->item(index)->setFlags(Qt::NoItemFlags);
	}
	if (type == VUK_LIST_TYPE_EDITABLE)
		combo->setEditable(true);
	combo->setMaxVisibleItems(40);
	combo->setToolTip(PropertyToolTip(property));

	if (type == VUK_LIST_TYPE_EDITABLE) {
		// The text is set before the signal is connected, so filling in the stored value does not
		// count as an edit.
		if (format == VUK_LIST_FORMAT_STRING)
			combo->lineEdit()->setText(QString::fromUtf8(current.toByteArray()));
		WidgetInfo *info = AddController(property, combo);
		connect(combo, &QComboBox::editTextChanged, info, &WidgetInfo::ControlChanged);
		return {combo};
	}

	// index stays -1 when the stored value matches no entry, although a combo with entries then
	// still shows its first one. The code below relies on this difference.
	const int index = combo->findData(current, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
	if (index != -1)
		combo->setCurrentIndex(index);

	if (vuk_data_has_autoselect_value(settingsData, name)) {
		const QVariant autoselect = list_stored_value(settingsData, name, format, true);
		const int autoIndex =
			combo->findData(autoselect, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
		// Only the shown text of the current entry changes, to one naming both entries. Its data
		// stays the same, so the value to store is unaffected.
		if (autoIndex != -1 && autoIndex != combo->currentIndex())
			combo->setItemText(combo->currentIndex(),
					   LocaleString("Basic.PropertiesWindow.AutoSelectFormat")
						   .arg(combo->currentText(), combo->itemText(autoIndex)));
	}

	RowParts row{combo};
	// Warns when the stored value belongs to a disabled entry.
	if (index != -1) {
		auto *model = static_cast<QStandardItemModel *>(combo->model());
		row.warning = model->item(index)->flags() == Qt::NoItemFlags;
	}

	WidgetInfo *info = AddController(property, combo);
	connect(combo, &QComboBox::currentIndexChanged, info, &WidgetInfo::ControlChanged);
	// The first entry became current before the signal was connected, so it is reported by hand:
	// with entries 1 and 2 and a stored 5, entry 1 is shown and reported as the new choice.
	if (count > 0 && index == -1)
		info->ControlChanged();
	return row;
}

void WidgetInfo::StoreListChoice(const char *name)
{
	const vuk_list_type type = vuk_property_list_type(property);
	QVariant value;
	if (type == VUK_LIST_TYPE_RADIO) {
		auto *button = static_cast<QRadioButton *>(widget);
		QAbstractButton *checked = button->group() ? button->group()->checkedButton() : nullptr;
		if (checked)
			value = checked->property("value");
	} else {
		auto *combo = static_cast<QComboBox *>(widget);
		// Typed text need not match an entry. For a numeric format the switch below converts it,
		// so "30" is stored as 30. A plain combo with nothing selected leaves the setting as it
		// was.
		if (type == VUK_LIST_TYPE_EDITABLE)
			value = combo->currentText().toUtf8();
		else if (combo->currentIndex() == -1)
			return;
		else
			value = combo->currentData();
	}

	vuk_data *settings = view->settingsData;
	switch (vuk_property_list_format(property)) {
	case VUK_LIST_FORMAT_INT:
		vuk_data_set_int(settings, name, value.toLongLong());
		break;
	case VUK_LIST_FORMAT_FLOAT:
		vuk_data_set_double(settings, name, value.toDouble());
		break;
	case VUK_LIST_FORMAT_STRING:
		vuk_data_set_string(settings, name, value.toByteArray().constData());
		break;
	case VUK_LIST_FORMAT_BOOL:
		// A bool value converts to 1 or 0 here.
		vuk_data_set_bool(settings, name, value.toLongLong() != 0);
		break;
	case VUK_LIST_FORMAT_INVALID:
		break;
	}
}
