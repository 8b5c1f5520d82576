// The path editor of the import dialog.
#include "importers/importer-path-delegate.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "dialogs/path-editor.hpp"
#include "importers/importer-model.hpp"

#include <QLineEdit>
#include <QToolButton>

// Builds the editor of a path cell and carries its outcome into the model. An outcome is either
// the typed text or a path list kept as a property on the editor widget, which Browse fills with
// the chosen files and Clear with an empty list. Both then emit commitData, upon which the view
// calls setModelData, where the property decides the role.
QString ImporterFileFilter()
{
	return LocaleString("Importer.Collection") + " (*.json *.bpres *.xml *.xconfig)";
}

QWidget *ImporterEntryPathItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
						     const QModelIndex &index) const
{
	// The editor factory is const, while the editor's buttons commit through the delegate's signal.
	auto *delegate = const_cast<ImporterEntryPathItemDelegate *>(this);
	const PathEditor editor = MakePathEditor(parent);
	QWidget *container = editor.container;
	QLineEdit *text = editor.text;
	connect(text, &QLineEdit::editingFinished, this, &ImporterEntryPathItemDelegate::updateText);

	QToolButton *browse = AddPathEditorButton(editor, "...");
	connect(browse, &QToolButton::clicked, this,
		[delegate, container, text] { delegate->Browse(container, text); });

	// The trailing row has nothing to remove, so it gets no clear button.
	if (!index.data(ImporterModel::EmptyRowRole).toBool()) {
		QToolButton *clear = AddPathEditorButton(editor, "X");
		connect(clear, &QToolButton::clicked, this, [delegate, container] { delegate->Clear(container); });
	}
	return container;
}

void ImporterEntryPathItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
						 const QModelIndex &index) const
{
	// A property that was never set is invalid, while an empty list is valid. That difference lets
	// Clear reach the model as a row removal instead of falling back to the typed text.
	const QVariant paths = editor->property(path_list_property);
	if (paths.isValid())
		model->setData(index, paths, ImporterModel::PathListRole);
	else
		model->setData(index, editor->findChild<QLineEdit *>("text")->text(), Qt::EditRole);
}

void ImporterEntryPathItemDelegate::Browse(QWidget *editor, QLineEdit *text)
{
	const QStringList files = GetDialogProvider().ShowOpenFilesChooser(
		{editor, LocaleString("Importer.SelectCollection"), text->text(), ImporterFileFilter()});
	// A cancelled chooser leaves the property unset, so the typed text still counts.
	if (files.isEmpty())
		return;
	// The property has to be set before the signal, because setModelData reads it while the commit
	// is handled.
	editor->setProperty(path_list_property, files);
	emit commitData(editor);
}

void ImporterEntryPathItemDelegate::Clear(QWidget *editor)
{
	editor->setProperty(path_list_property, QStringList());
	emit commitData(editor);
}
