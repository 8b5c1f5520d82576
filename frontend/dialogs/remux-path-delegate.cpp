// The remux path editors: which rows may be edited, paths chosen in a file chooser (several at
// once for sources), and greyed target cells that cannot be edited.
#include "dialogs/remux-path-delegate.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "dialogs/path-editor.hpp"
#include "dialogs/remux-queue-model.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Edits and draws the path cells of the remux table. createEditor decides from the row's state
// whether a cell may be edited and wires up the editor's buttons. browse and clearPath leave their
// result as a property on the editor and emit commitData, which leads the view to setModelData;
// that passes either the property's paths or the typed text to the model.
constexpr const char *recording_filter = "(*.mp4 *.flv *.mov *.mkv *.ts *.m3u8)";

RemuxEntryState row_state(const QModelIndex &index)
{
	// The trailing row has no state and reads as one without a source.
	return static_cast<RemuxEntryState>(index.data(Qt::UserRole).toInt());
}

} // namespace

RemuxEntryPathItemDelegate::RemuxEntryPathItemDelegate(bool isTarget, const QString &defaultPath)
    : forTarget(isTarget), startFolder(defaultPath)
{
}

QWidget *RemuxEntryPathItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
						  const QModelIndex &index) const
{
	const RemuxEntryState state = row_state(index);
	// Queued and running rows are locked in both columns, a target needs a source that is ready,
	// and a finished source stays as it is. With nullptr the view opens no editor.
	if (state == Queued || state == Remuxing || (forTarget && state != SourceReady) ||
	    (!forTarget && state == Remuxed))
		return nullptr;

	// The editor's buttons act on this delegate; Qt hands createEditor a const one.
	auto *self = const_cast<RemuxEntryPathItemDelegate *>(this);
	const PathEditor editor = MakePathEditor(parent);
	QWidget *container = editor.container;
	connect(editor.text, &QLineEdit::editingFinished, this, &RemuxEntryPathItemDelegate::updateText);
	QToolButton *browseButton = AddPathEditorButton(editor, "...");
	connect(browseButton, &QToolButton::clicked, this, [self, container] { self->browse(container); });
	// Clearing removes the row, so the button is left out where there is no source to clear, as on
	// the trailing row.
	if (!forTarget && state != NoSource) {
		QToolButton *clearButton = AddPathEditorButton(editor, "X");
		connect(clearButton, &QToolButton::clicked, this, [self, container] { self->clearPath(container); });
	}
	return container;
}

void RemuxEntryPathItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
					      const QModelIndex &index) const
{
	// browse and clearPath set this property. Without it, the text in the line edit is what gets
	// committed.
	const QVariant chosen = editor->property(path_list_property);
	if (!chosen.isValid()) {
		model->setData(index, editor->findChild<QLineEdit *>()->text(), Qt::EditRole);
		return;
	}
	const QStringList paths = chosen.toStringList();
	// A source list is passed on even when empty, which the model takes as a request to remove the
	// row. A target list holds one path, and the model's toString() turns such a one-element list
	// into that path.
	if (!forTarget)
		model->setData(index, paths, remux_path_list_role);
	else if (!paths.isEmpty())
		model->setData(index, paths, Qt::EditRole);
}

void RemuxEntryPathItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
				       const QModelIndex &index) const
{
	// The brush must be set after initStyleOption, which fills in the background from the model
	// and would overwrite it.
	QStyleOptionViewItem cell = option;
	initStyleOption(&cell, index);
	// Target cells that cannot be edited look greyed.
	if (forTarget && row_state(index) != SourceReady)
		cell.backgroundBrush = QBrush(cell.palette.color(QPalette::Disabled, QPalette::Window));
	QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter, nullptr);
}

void RemuxEntryPathItemDelegate::browse(QWidget *editor)
{
	const QString text = editor->findChild<QLineEdit *>()->text();
	const QString startPath = text.isEmpty() ? startFolder : text;
	QStringList chosen;
	if (forTarget) {
		const QString target = GetDialogProvider().ShowSaveFileChooser(
			{editor, LocaleString("Remux.SelectTarget"), startPath, recording_filter});
		if (!target.isEmpty())
			chosen << target;
	} else {
		chosen = GetDialogProvider().ShowOpenFilesChooser(
			{editor, LocaleString("Remux.SelectRecording"), startPath,
			 LocaleString("Remux.VUKRecording") + " " + recording_filter});
	}
	if (chosen.isEmpty())
		return;
	// The property has to be in place before commitData, because setModelData reads it during that
	// signal. A cancelled chooser returns above and commits nothing.
	editor->setProperty(path_list_property, chosen);
	emit commitData(editor);
}

void RemuxEntryPathItemDelegate::clearPath(QWidget *editor)
{
	// An empty list is still a valid QVariant, unlike a property that was never set, so
	// setModelData sends it on instead of the text.
	editor->setProperty(path_list_property, QStringList());
	emit commitData(editor);
}
