// The new-file editor: a chosen or typed path reaches the model when the editor closes, the clear
// button marks the row cleared.
#include "dialogs/missing-files-path-delegate.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "dialogs/path-editor.hpp"

#include <QLineEdit>
#include <QToolButton>

// Builds the in-place editor and passes its outcome to the model. The two buttons do not write to
// the model themselves: browse and clearPath store their path as a property of the editor
// container and emit commitData, upon which the view calls setModelData. That method prefers the
// property and reads the line edit only when no button has set one. The buttons are children of
// the container, so the pointer their handlers capture lives as long as they do.
QWidget *MissingFilesPathItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
						    const QModelIndex &) const
{
	// The editor's buttons act on this delegate; Qt hands createEditor a const one.
	auto *self = const_cast<MissingFilesPathItemDelegate *>(this);
	const PathEditor editor = MakePathEditor(parent);
	QWidget *container = editor.container;
	QToolButton *browseButton = AddPathEditorButton(editor, "...");
	connect(browseButton, &QToolButton::clicked, this, [self, container] { self->browse(container); });
	QToolButton *clearButton = AddPathEditorButton(editor, QString());
	clearButton->setIcon(QIcon(":/res/images/close.svg"));
	clearButton->setProperty("class", "icon-close");
	connect(clearButton, &QToolButton::clicked, this, [self, container] { self->clearPath(container); });
	return container;
}

void MissingFilesPathItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
						const QModelIndex &index) const
{
	const QVariant chosen = editor->property(path_list_property);
	if (chosen.isValid())
		model->setData(index, chosen.toStringList().value(0), Qt::EditRole);
	else
		model->setData(index, editor->findChild<QLineEdit *>("text")->text(), Qt::DisplayRole);
}

void MissingFilesPathItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
	QStyledItemDelegate::initStyleOption(option, index);
	// Eliding in the middle keeps both the start of a long path and its file name readable.
	option->textElideMode = Qt::ElideMiddle;
}

void MissingFilesPathItemDelegate::browse(QWidget *editor)
{
	const QString text = editor->findChild<QLineEdit *>("text")->text();
	// The line may hold the translated "cleared" text, which is no path to start the chooser from.
	const QString startPath = text == LocaleString("MissingFiles.Clear") ? QString() : text;
	const QString chosen = GetDialogProvider().ShowOpenFileChooser(
		{editor, LocaleString("MissingFiles.SelectFile"), startPath, QString()});
	// Cancelling the chooser leaves the row and the editor as they were.
	if (chosen.isEmpty())
		return;
	editor->setProperty(path_list_property, QStringList{chosen});
	emit commitData(editor);
}

void MissingFilesPathItemDelegate::clearPath(QWidget *editor)
{
	// Stored before the focus moves, so that a commit set off by the loss of focus would already
	// carry the clear text instead of the line's content.
	editor->setProperty(path_list_property, QStringList{LocaleString("MissingFiles.Clear")});
	editor->findChild<QLineEdit *>("text")->clearFocus();
	if (editor->parentWidget())
		editor->parentWidget()->setFocus();
	emit commitData(editor);
}
