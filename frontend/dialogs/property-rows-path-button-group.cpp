// The properties view's rows for paths, buttons and groups, and what choosing a path or
// pressing a button does.
#include "dialogs/vuk-properties-view.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "dialogs/properties-widget-info.hpp"
#include "common/vuk-message-box.hpp"

#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

// Builds the rows for paths, buttons and groups and carries out what a click on the first two asks
// for. Each builder registers a WidgetInfo for its control and connects the control's signal to
// ControlChanged. ChoosePath opens the chooser that fits the path type and stores the result,
// while ActivateButton opens a web address or calls the property's own callback. A group fills a
// nested layout by passing its members to AddProperty.
VUKPropertiesView::RowParts VUKPropertiesView::BuildPathRow(vuk_property *property, QFormLayout *layout)
{
	auto *field = new QHBoxLayout();
	auto *edit = new QLineEdit();
	auto *browse = new QPushButton(LocaleString("Browse"));
	if (!vuk_property_enabled(property)) {
		edit->setEnabled(false);
		browse->setEnabled(false);
	}
	edit->setText(QString::fromUtf8(vuk_data_get_string(settingsData, vuk_property_name(property))));
	edit->setReadOnly(true);
	edit->setToolTip(PropertyToolTip(property));
	field->addWidget(edit);
	field->addWidget(browse);

	// The controller gets the line edit rather than the button that is clicked, because ChoosePath
	// casts its widget to QLineEdit.
	WidgetInfo *info = AddController(property, edit);
	connect(browse, &QPushButton::clicked, info, &WidgetInfo::ControlChanged);

	QLabel *label = MakeRowLabel(property);
	layout->addRow(label, field);
	// The row is already in the layout, so only the label is handed back.
	return {nullptr, label};
}

// Returns true only after a path was chosen and stored. An empty result, as from a cancelled
// chooser, leaves both the shown text and the setting as they were. The chooser starts at the
// current path, or at the property's default when there is none.
bool WidgetInfo::ChoosePath(const char *name)
{
	const QString caption = PropertyDescription(property);
	const QString filter = QString::fromUtf8(vuk_property_path_filter(property));
	auto *edit = static_cast<QLineEdit *>(widget);
	QString start = edit->text();
	if (start.isEmpty())
		start = QString::fromUtf8(vuk_property_path_default_path(property));

	QString chosen;
	switch (vuk_property_path_type(property)) {
	case VUK_PATH_FILE:
		chosen = GetDialogProvider().ShowOpenFileChooser({view, caption, start, filter});
		break;
	case VUK_PATH_FILE_SAVE:
		chosen = GetDialogProvider().ShowSaveFileChooser({view, caption, start, filter});
		break;
	case VUK_PATH_DIRECTORY:
		chosen = GetDialogProvider().ShowFolderChooser({view, caption, start});
		break;
	}
	if (chosen.isEmpty())
		return false;

	edit->setText(chosen);
	vuk_data_set_string(view->settingsData, name, chosen.toUtf8().constData());
	return true;
}

VUKPropertiesView::RowParts VUKPropertiesView::BuildButton(vuk_property *property)
{
	auto *button = new QPushButton(PropertyDescription(property));
	button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
	WidgetInfo *info = AddController(property, button);
	connect(button, &QPushButton::clicked, info, &WidgetInfo::ControlChanged);
	button->setToolTip(PropertyToolTip(property));
	return {button};
}

void WidgetInfo::ActivateButton()
{
	const char *url = vuk_property_button_url(property);
	const QString urlText = QString::fromUtf8(url ? url : "");

	// A URL button with an empty address is treated like an ordinary button below.
	if (vuk_property_button_type(property) == VUK_BUTTON_URL && !urlText.isEmpty()) {
		// Strict mode rejects malformed text instead of correcting it. Schemes other than http and
		// https, such as file, end here without a message.
		const QUrl parsed(urlText, QUrl::StrictMode);
		if (!parsed.isValid() || (parsed.scheme() != "http" && parsed.scheme() != "https"))
			return;
		const QString text = LocaleString("Basic.PropertiesView.UrlButton.Text") + "\n\n" +
				     LocaleString("Basic.PropertiesView.UrlButton.Text.Url").arg(urlText);
		// No is the default button, so opening the address takes a deliberate choice.
		const QMessageBox::StandardButton answer =
			VUKMessageBox::question(view->window(), LocaleString("Basic.PropertiesView.UrlButton.OpenUrl"),
						text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
		if (answer == QMessageBox::Yes)
			QDesktopServices::openUrl(parsed);
		return;
	}

	// The reference from TargetRef must last through the callback and is released after it. The
	// view is refreshed only if the callback returns true.
	vuk_object *object = view->TargetRef();
	if (vuk_property_button_clicked(property, object))
		view->QueueRefresh();
	vuk_object_release(object);
}

VUKPropertiesView::RowParts VUKPropertiesView::BuildGroupRow(vuk_property *property, QFormLayout *layout)
{
	const bool stored = vuk_data_get_bool(settingsData, vuk_property_name(property));
	const bool checkable = vuk_property_group_type(property) == VUK_GROUP_CHECKABLE;

	auto *group = new QGroupBox(PropertyDescription(property));
	group->setCheckable(checkable);
	// The stored value counts only for a checkable group; a plain one is set as checked.
	group->setChecked(checkable ? stored : true);
	group->setAccessibleName("group");
	group->setEnabled(vuk_property_enabled(property));

	auto *members = new QFormLayout(group);
	members->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
	vuk_property *member = vuk_properties_first(vuk_property_group_content(property));
	while (member) {
		AddProperty(member, members);
		vuk_property_next(&member);
	}

	// rowCount() is one past the last row, so the group is appended, across both the label and
	// field columns.
	layout->setWidget(layout->rowCount(), QFormLayout::SpanningRole, group);

	WidgetInfo *info = AddController(property, group);
	// Connected after setChecked, so restoring the stored state reports no change.
	connect(group, &QGroupBox::toggled, info, &WidgetInfo::ControlChanged);
	return {};
}
