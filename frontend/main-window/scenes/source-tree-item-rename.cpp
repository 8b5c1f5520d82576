// Renaming a source from its sources list row: the name editor, its keys and the checked rename
// with undo; closing the editor of a new group also records the grouping.
#include "main-window/scenes/source-tree-item.hpp"

#include "libvuk/vuk.h"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "dialogs/vuk-source-label.hpp"
#include "main-window/scenes/scene-content-record.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/vuk-basic.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

// Swaps a row's label for a line editor and, on closing, checks the text and renames the source
// with an undo action. The event filter turns keys and loss of focus into queued ExitEditMode
// calls, which put the label back before any check or message. The text is kept in newName, which
// the rename and the grouping record both read. A null editor means that no edit is open.
void SourceTreeItem::EnterEditMode()
{
	setFocusPolicy(Qt::StrongFocus);
	const int index = boxLayout->indexOf(label);
	boxLayout->removeWidget(label);
	label->hide();
	editor = new QLineEdit(label->text());
	editor->setStyleSheet("background: none");
	editor->selectAll();
	editor->installEventFilter(this);
	boxLayout->insertWidget(index, editor);
	setFocusProxy(editor);
}

void SourceTreeItem::ExitEditMode(bool save)
{
	// Must run first: it fills newName, which the grouping action's title uses.
	ExitEditModeInternal(save);

	// This part does not depend on save: the grouping is recorded after Escape as well.
	if (!tree->pendingGroupRecord)
		return;
	VUKBasic *main = tree->Main();
	if (!main)
		return;
	main->undoStack.enable();
	VUKScene scene = tree->CurrentScene();
	VUKDataAutoRelease after = CaptureSceneContent(scene);
	main->CreateSceneUndoRedoAction(LocaleString("Undo.GroupItems").arg(QString::fromStdString(newName)),
					tree->pendingGroupRecord, after);
	// Emptied so that the next closing of an editor does not record the grouping again.
	tree->pendingGroupRecord = VUKDataAutoRelease();
}

void SourceTreeItem::ExitEditModeInternal(bool save)
{
	// Two closing events can be queued for one edit, such as Enter and then loss of focus; the
	// second finds no editor.
	if (!editor)
		return;
	newName = editor->text().toStdString();

	setFocusProxy(nullptr);
	const int index = boxLayout->indexOf(editor);
	boxLayout->removeWidget(editor);
	// The filter goes before the focus moves, so that the old editor cannot queue another exit;
	// deleteLater leaves it alive for events still in progress.
	editor->removeEventFilter(this);
	editor->deleteLater();
	editor = nullptr;
	setFocusPolicy(Qt::NoFocus);
	boxLayout->insertWidget(index, label);
	label->show();
	setFocus();

	if (!save || !sceneitem)
		return;
	VUKBasic *main = tree->Main();
	if (newName.empty()) {
		VUKMessageBox::information(main, LocaleString("NoNameEntered.Title"),
					   LocaleString("NoNameEntered.Text"));
		return;
	}
	vuk_source *source = vuk_sceneitem_get_source(sceneitem);
	// An unchanged name has to leave here, as the lookup below would find the source itself and
	// report the name as taken.
	if (newName == vuk_source_get_name(source))
		return;
	VUKSourceAutoRelease existing = vuk_get_source_by_name(newName.c_str());
	if (existing) {
		VUKMessageBox::information(main, LocaleString("NameExists.Title"), LocaleString("NameExists.Text"));
		return;
	}
	RenameSource();
}

void SourceTreeItem::RenameSource()
{
	VUKBasic *main = tree->Main();
	vuk_source *source = vuk_sceneitem_get_source(sceneitem);
	const QSignalBlocker blocker(this);
	const std::string oldName = vuk_source_get_name(source);
	vuk_scene *current = tree->CurrentScene();
	const std::string sceneUuid = current ? vuk_source_get_uuid(vuk_scene_get_source(current)) : "";
	if (main) {
		// Undo and redo find the source and the scene by uuid instead of holding pointers, and do
		// nothing if the source is gone. The scene is then made current so that the change can be
		// seen.
		auto renameTo = [main, sceneUuid](const std::string &uuid, const std::string &name) {
			VUKSourceAutoRelease renamed = vuk_get_source_by_uuid(uuid.c_str());
			if (!renamed)
				return;
			vuk_source_set_name(renamed, name.c_str());
			VUKSourceAutoRelease scene = vuk_get_source_by_uuid(sceneUuid.c_str());
			if (scene)
				main->SetCurrentScene(VUKSource(scene.Get()), true);
		};
		const std::string uuid = vuk_source_get_uuid(source);
		const std::string name = newName;
		// The uuid is the data for both directions; only the name differs. After renaming "Cam" to
		// "Mic", undo sets "Cam" and redo sets "Mic".
		main->undoStack.add_action(
			LocaleString("Undo.Rename").arg(QString::fromStdString(newName)),
			[renameTo, oldName](const std::string &data) { renameTo(data, oldName); },
			[renameTo, name](const std::string &data) { renameTo(data, name); }, uuid, uuid, false);
	}
	vuk_source_set_name(source, newName.c_str());
}

bool SourceTreeItem::eventFilter(QObject *object, QEvent *event)
{
	if (!editor || object != editor)
		return false;
	if (event->type() == QEvent::KeyPress) {
		switch (static_cast<QKeyEvent *>(event)->key()) {
		case Qt::Key_Escape:
			// Queued because the exit gives up the very editor whose event is being handled.
			// Returning true keeps the key from the editor.
			QMetaObject::invokeMethod(this, "ExitEditMode", Qt::QueuedConnection, Q_ARG(bool, false));
			return true;
		case Qt::Key_Tab:
		case Qt::Key_Backtab:
		case Qt::Key_Return:
		case Qt::Key_Enter:
			QMetaObject::invokeMethod(this, "ExitEditMode", Qt::QueuedConnection, Q_ARG(bool, true));
			return true;
		default:
			// Other keys go on to the editor as normal typing.
			return false;
		}
	}
	if (event->type() == QEvent::FocusOut) {
		QMetaObject::invokeMethod(this, "ExitEditMode", Qt::QueuedConnection, Q_ARG(bool, true));
		return true;
	}
	return false;
}
