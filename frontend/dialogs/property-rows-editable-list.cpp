// The properties view's row for editable lists and its actions: add, edit, remove and move
// entries, each writing the whole list back as an array.
#include "dialogs/vuk-properties-view.hpp"

#include "common/dialog-provider.hpp"
#include "dialogs/editable-item-dialog.hpp"
#include "common/locale-string.hpp"
#include "dialogs/properties-widget-info.hpp"

#include <QCursor>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// Shows an array setting as a list widget and treats the widget's rows as the truth while it is
// shown. Every action changes the rows first and then calls StoreEditableList, which rebuilds the
// array from them and enters ControlChanged for the notifications. A row carries its entry's value
// as text, its uuid under Qt::UserRole and the selected and hidden flags as item state. New rows
// get a fresh uuid in AppendEditableListEntry, while edited and moved rows keep theirs. A
// cancelled or empty dialog returns before anything is stored.
QString new_entry_uuid()
{
	return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

VUKPropertiesView::RowParts VUKPropertiesView::BuildEditableListRow(vuk_property *property, QFormLayout *layout)
{
	vuk_data_array *array = vuk_data_get_array(settingsData, vuk_property_name(property));
	const size_t count = vuk_data_array_count(array);

	auto *list = new QListWidget();
	list->setEnabled(vuk_property_enabled(property));
	// The order of the rows is part of the stored value, so the widget must not sort them.
	list->setSortingEnabled(false);
	list->setSelectionMode(QAbstractItemView::ExtendedSelection);
	list->setToolTip(PropertyToolTip(property));
	list->setSpacing(1);

	for (size_t i = 0; i < count; ++i) {
		vuk_data *entry = vuk_data_array_item(array, i);
		list->addItem(QString::fromUtf8(vuk_data_get_string(entry, "value")));
		// The row is fetched back because selecting and hiding need an item that already belongs
		// to a list.
		QListWidgetItem *row = list->item(list->count() - 1);
		row->setSelected(vuk_data_get_bool(entry, "selected"));
		row->setHidden(vuk_data_get_bool(entry, "hidden"));
		QString uuid = QString::fromUtf8(vuk_data_get_string(entry, "uuid"));
		// An entry without a uuid gets one while loading, set on the entry as well as on the row.
		// This is not reported as a change.
		if (uuid.isEmpty()) {
			uuid = new_entry_uuid();
			vuk_data_set_string(entry, "uuid", uuid.toUtf8().constData());
		}
		row->setData(Qt::UserRole, uuid);
		vuk_data_release(entry);
	}
	vuk_data_array_release(array);

	WidgetInfo *info = AddController(property, list);
	list->setDragDropMode(QAbstractItemView::InternalMove);
	// Covers dragging only. The up and down buttons take a row out and insert it again, which is
	// not a move to the model, so they store the list themselves.
	connect(list->model(), &QAbstractItemModel::rowsMoved, info, [info] { info->StoreEditableList(); });

	auto *buttons = new QVBoxLayout();
	const std::pair<const char *, void (WidgetInfo::*)()> actions[] = {
		{"icon-plus", &WidgetInfo::EditListAdd},  {"icon-trash", &WidgetInfo::EditListRemove},
		{"icon-gear", &WidgetInfo::EditListEdit}, {"icon-up", &WidgetInfo::EditListUp},
		{"icon-down", &WidgetInfo::EditListDown},
	};
	for (const auto &[iconClass, slot] : actions) {
		auto *button = new QPushButton();
		button->setFlat(true);
		button->setProperty("class", QString("btn-tool ") + iconClass);
		// The buttons run their own slots and not ControlChanged, because the rows have to change
		// before the array is written.
		connect(button, &QPushButton::clicked, info, slot);
		buttons->addWidget(button);
	}
	// The stretch takes up the spare height and keeps the buttons together at the top.
	buttons->addStretch();

	auto *field = new QHBoxLayout();
	field->addWidget(list);
	field->addLayout(buttons);
	QLabel *label = MakeRowLabel(property);
	layout->addRow(label, field);
	return {nullptr, label};
}

void WidgetInfo::StoreEditableList()
{
	auto *list = static_cast<QListWidget *>(widget);
	// The array is built anew from the rows, so deleted rows drop out and the order follows the
	// widget. The entry and array references made here are released once they have been handed on.
	vuk_data_array *array = vuk_data_array_create();
	for (int i = 0; i < list->count(); ++i) {
		QListWidgetItem *row = list->item(i);
		vuk_data *entry = vuk_data_create();
		vuk_data_set_string(entry, "value", row->text().toUtf8().constData());
		vuk_data_set_string(entry, "uuid", row->data(Qt::UserRole).toString().toUtf8().constData());
		vuk_data_set_bool(entry, "selected", row->isSelected());
		vuk_data_set_bool(entry, "hidden", row->isHidden());
		vuk_data_array_push_back(array, entry);
		vuk_data_release(entry);
	}
	vuk_data_set_array(view->settingsData, vuk_property_name(property), array);
	vuk_data_array_release(array);
	// The list case there stores nothing more; the call is for the timer, the callbacks and the
	// refresh.
	ControlChanged();
}

// Adds the row without storing it, so a caller can append several and report them as one change.
// The list widget owns the new item.
void WidgetInfo::AppendEditableListEntry(const QString &text)
{
	auto *list = static_cast<QListWidget *>(widget);
	auto *row = new QListWidgetItem(text);
	row->setData(Qt::UserRole, new_entry_uuid());
	list->addItem(row);
}

void WidgetInfo::EditListAdd()
{
	const vuk_editable_list_type type = vuk_property_editable_list_type(property);
	// Plain strings offer a single way to add, so no menu is shown.
	if (type == VUK_EDITABLE_LIST_TYPE_STRINGS) {
		EditListAddText();
		return;
	}
	QMenu menu(view->window());
	menu.addAction(LocaleString("Basic.PropertiesWindow.AddFiles"), this, &WidgetInfo::EditListAddFiles);
	menu.addAction(LocaleString("Basic.PropertiesWindow.AddDir"), this, &WidgetInfo::EditListAddDir);
	if (type == VUK_EDITABLE_LIST_TYPE_FILES_AND_URLS)
		menu.addAction(LocaleString("Basic.PropertiesWindow.AddURL"), this, &WidgetInfo::EditListAddText);
	// Blocks until the menu closes, which is why the menu can live on the stack.
	menu.exec(QCursor::pos());
}

void WidgetInfo::EditListAddText()
{
	EditableItemDialog dialog(widget->window(), QString(), false);
	dialog.setWindowTitle(
		LocaleString("Basic.PropertiesWindow.AddEditableListEntry").arg(PropertyDescription(property)));
	if (GetDialogProvider().RunDialog(dialog) != QDialog::Accepted)
		return;
	const QString text = dialog.GetText();
	// Accepting an empty text counts as cancelling, so no blank row is added.
	if (text.isEmpty())
		return;
	AppendEditableListEntry(text);
	StoreEditableList();
}

void WidgetInfo::EditListAddFiles()
{
	const QStringList files = GetDialogProvider().ShowOpenFilesChooser(
		{widget, LocaleString("Basic.PropertiesWindow.AddEditableListFiles").arg(PropertyDescription(property)),
		 QString::fromUtf8(vuk_property_editable_list_default_path(property)),
		 QString::fromUtf8(vuk_property_editable_list_filter(property))});
	if (files.isEmpty())
		return;
	// Choosing five files adds five rows but writes the array and notifies once.
	for (const QString &file : files)
		AppendEditableListEntry(file);
	StoreEditableList();
}

void WidgetInfo::EditListAddDir()
{
	const QString folder = GetDialogProvider().ShowFolderChooser(
		{widget, LocaleString("Basic.PropertiesWindow.AddEditableListDir").arg(PropertyDescription(property)),
		 QString::fromUtf8(vuk_property_editable_list_default_path(property))});
	if (folder.isEmpty())
		return;
	AppendEditableListEntry(folder);
	StoreEditableList();
}

void WidgetInfo::EditListRemove()
{
	auto *list = static_cast<QListWidget *>(widget);
	// selectedItems returns a separate list of pointers, so deleting rows does not disturb the
	// loop. Deleting an item also takes it out of the widget.
	for (QListWidgetItem *row : list->selectedItems())
		delete row;
	// Runs even if nothing was selected, so the change path is entered in that case too.
	StoreEditableList();
}

void WidgetInfo::EditListEdit()
{
	auto *list = static_cast<QListWidget *>(widget);
	const QList<QListWidgetItem *> selected = list->selectedItems();
	if (selected.isEmpty())
		return;
	// With several rows selected, the first one returned is edited and the others are left alone.
	QListWidgetItem *row = selected.first();
	const vuk_editable_list_type type = vuk_property_editable_list_type(property);
	const QString filter = QString::fromUtf8(vuk_property_editable_list_filter(property));

	QString text;
	if (type == VUK_EDITABLE_LIST_TYPE_FILES) {
		// The row's current path picks the chooser. A path that no longer exists is not a
		// directory and so gets the file chooser.
		if (QFileInfo(row->text()).isDir())
			text = GetDialogProvider().ShowFolderChooser({list, LocaleString("Browse"), row->text()});
		else
			text = GetDialogProvider().ShowOpenFileChooser(
				{list, LocaleString("Browse"), row->text(), filter});
	} else {
		EditableItemDialog dialog(widget->window(), row->text(), type == VUK_EDITABLE_LIST_TYPE_FILES_AND_URLS,
					  vuk_property_editable_list_filter(property));
		dialog.setWindowTitle(LocaleString("Basic.PropertiesWindow.EditEditableListEntry")
					      .arg(PropertyDescription(property)));
		if (GetDialogProvider().RunDialog(dialog) == QDialog::Accepted)
			text = dialog.GetText();
	}
	// The text is still empty after a cancelled dialog, so cancelling and clearing the text both
	// leave the row as it was.
	if (text.isEmpty())
		return;
	// Only the text changes; the uuid stays, so the entry keeps its identity.
	row->setText(text);
	StoreEditableList();
}

namespace {

// Moves the selected rows one step towards the front (step -1) or the back (step 1); a selected
// block already at that end stays.
void move_selected_rows(QListWidget *list, int step)
{
	const int count = list->count();
	// Starts just outside the list, so the row at the edge counts as adjacent to a placed one and
	// stays. Moving up in A B C D with A, B and D selected, A matches 0 and B matches 1, so both
	// stay; D at 3 does not match 2 and moves there, giving A B D C.
	int lastPlaced = step < 0 ? -1 : count;
	for (int k = 0; k < count; ++k) {
		// Walks away from the edge the rows move towards, so a move does not shift rows still to
		// be visited. For four rows moving down the order is 3, 2, 1, 0.
		const int index = step < 0 ? k : count - 1 - k;
		QListWidgetItem *row = list->item(index);
		if (!row->isSelected())
			continue;
		if (index == lastPlaced - step) {
			lastPlaced = index;
			continue;
		}
		QListWidgetItem *taken = list->takeItem(index);
		// The index counts after the removal and fits both directions: in A B C, taking B from 1
		// leaves A C, and inserting at 2 gives A C B.
		list->insertItem(index + step, taken);
		// Taking a row out loses its selection, which is set again so that repeated clicks keep
		// moving the same rows.
		taken->setSelected(true);
		lastPlaced = index + step;
	}
}

} // namespace

void WidgetInfo::EditListUp()
{
	move_selected_rows(static_cast<QListWidget *>(widget), -1);
	// The array is written and the change reported even when all selected rows were already at the
	// top.
	StoreEditableList();
}

void WidgetInfo::EditListDown()
{
	move_selected_rows(static_cast<QListWidget *>(widget), 1);
	StoreEditableList();
}
