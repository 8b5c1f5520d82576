// The main window's side of the filters window and of its filter clipboard: opening the window,
// one at a time; copying a source's filters and pasting them all onto another; and the undo action
// of a filter paste, which refills the open window's lists when it shows the pasted-on source.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "dialogs/vuk-basic-filters.hpp"
#include "libvuk/vuk.h"

#include "ui_VUKBasic.h"

#include <QAction>

namespace {

// The saved chain and the source it belongs to, as one undo side's text.
std::string filter_backup_record(vuk_data_array *array, const char *uuid)
{
	VUKDataAutoRelease record = vuk_data_create();
	vuk_data_set_array(record, "array", array);
	vuk_data_set_string(record, "uuid", uuid);
	return vuk_data_get_json(record);
}

// The Edit menu's filter clipboard holds the source weakly; Paste then has something to offer.
void copy_filters_of(VUKBasic &main, vuk_source *source)
{
	VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(source);
	main.copyFiltersSource = weak.Get();
	main.ui->actionPasteFilters->setEnabled(true);
}

} // namespace

void VUKBasic::OpenFilters(const VUKSource &source)
{
	if (source) {
		CreateFiltersWindow(source);
		return;
	}
	const VUKSceneItem item = GetCurrentSceneItem();
	if (item)
		CreateFiltersWindow(vuk_sceneitem_get_source(item));
}

void VUKBasic::CreateFiltersWindow(vuk_source *source)
{
	if (filters && !filters->close())
		return;
	filters = new VUKBasicFilters(this, VUKSource(source));
	filters->show();
	filters->setAttribute(Qt::WA_DeleteOnClose, true);
}

void VUKBasic::CreateFilterPasteUndoRedoAction(const QString &text, vuk_source *source, vuk_data_array *undo_array,
					       vuk_data_array *redo_array)
{
	const char *uuid = vuk_source_get_uuid(source);
	QPointer<VUKBasic> self(this);
	auto restore = [self](const std::string &data) {
		VUKDataAutoRelease record = vuk_data_create_from_json(data.c_str());
		VUKDataArrayAutoRelease array = vuk_data_get_array(record, "array");
		VUKSourceAutoRelease target = vuk_get_source_by_uuid(vuk_data_get_string(record, "uuid"));
		if (!target)
			return;
		vuk_source_restore_filters(target, array);
		if (self && self->filters && self->filters->FilteredSource() == target.Get())
			self->filters->ReloadFilterLists();
	};
	undoStack.add_action(text, restore, restore, filter_backup_record(undo_array, uuid),
			     filter_backup_record(redo_array, uuid), false);
}

void VUKBasic::SourcePasteFilters(const VUKSource &source, const VUKSource &dstSource)
{
	if (!source || !dstSource || source == dstSource.Get())
		return;
	const QString text = LocaleString("Undo.Filters.Paste.Multiple")
				     .arg(QString::fromUtf8(vuk_source_get_name(source)),
					  QString::fromUtf8(vuk_source_get_name(dstSource)));
	PasteFiltersWithUndo(text, dstSource, [&] { vuk_source_copy_filters(dstSource, source); });
}

void VUKBasic::PasteFiltersWithUndo(const QString &text, vuk_source *destination, const std::function<void()> &paste)
{
	VUKDataArrayAutoRelease before = vuk_source_backup_filters(destination);
	paste();
	VUKDataArrayAutoRelease after = vuk_source_backup_filters(destination);
	CreateFilterPasteUndoRedoAction(text, destination, before, after);
}

void VUKBasic::actionCopyFilters()
{
	auto *action = qobject_cast<QAction *>(sender());
	VUKSource source = action ? action->property("source").value<VUKSource>() : VUKSource();
	if (source)
		copy_filters_of(*this, source);
}

void VUKBasic::actionPasteFilters()
{
	auto *action = qobject_cast<QAction *>(sender());
	VUKSource destination = action ? action->property("source").value<VUKSource>() : VUKSource();
	if (!destination)
		return;
	VUKSourceAutoRelease source = vuk_weak_source_get_source(copyFiltersSource);
	SourcePasteFilters(VUKSource(source), destination);
}

void VUKBasic::SceneCopyFilters()
{
	copy_filters_of(*this, vuk_scene_get_source(currentScene.load()));
}

void VUKBasic::ScenePasteFilters()
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(copyFiltersSource);
	SourcePasteFilters(VUKSource(source), VUKSource(vuk_scene_get_source(currentScene.load())));
}
