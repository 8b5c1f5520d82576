// Filling a toolbar's combo box from a list property of its source.
#include "main-window/toolbars/property-combo.hpp"

#include "common/locale-string.hpp"
#include "common/core-refs.hpp"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <cstring>

// Copies the entries of a list property into a combo box and selects the one that matches the
// source's setting. The index returned by AddPropertyListItems counts property items, so it names
// the right box entry only if the box was empty before. When nothing matches, a disabled
// placeholder goes in front and is selected instead.
int AddPropertyListItems(QComboBox *combo, vuk_property *property, const char *current)
{
	const size_t count = vuk_property_list_item_count(property);
	if (count == 0)
		return -1;
	int found = -1;
	for (size_t i = 0; i < count; i++) {
		const char *value = vuk_property_list_item_string(property, i);
		if (!value)
			value = "";
		combo->addItem(QString::fromUtf8(vuk_property_list_item_name(property, i)), QString::fromUtf8(value));
		if (current && strcmp(value, current) == 0)
			found = int(i);
	}
	return found;
}

void DisableComboEntry(QComboBox *combo, int index)
{
	if (auto *model = qobject_cast<QStandardItemModel *>(combo->model()))
		if (QStandardItem *item = model->item(index))
			item->setFlags(Qt::NoItemFlags);
}

void LoadPropertyCombo(QComboBox *combo, vuk_source *source, vuk_properties *properties, const char *key)
{
	VUKDataAutoRelease settings = vuk_source_get_settings(source);
	const char *current = vuk_data_get_string(settings, key);

	// Qt makes the first entry added to an empty box current and signals it, so the blocker has to
	// be in place before the filling starts.
	QSignalBlocker blocker(combo);
	vuk_property *property = vuk_properties_get(properties, key);
	int index = AddPropertyListItems(combo, property, current);
	if (index == -1) {
		// The placeholder moves the real entries down by one: property item 0 is then box entry 1.
		combo->insertItem(0, LocaleString("Basic.Settings.Audio.UnknownAudioDevice"));
		DisableComboEntry(combo, 0);
		index = 0;
	} else if (vuk_property_list_item_disabled(property, size_t(index))) {
		DisableComboEntry(combo, index);
	}
	combo->setCurrentIndex(index);
}
