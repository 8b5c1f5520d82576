// The editing commands of the filters window: add, duplicate, rename in place, remove, move, drag,
// reset, settings changes and copy and paste. Adding, removing, renaming, settings changes and
// pasting go to the main window's undo history as JSON records of names, uuids and settings.
#include "dialogs/vuk-basic-filters.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/name-dialog.hpp"
#include "dialogs/visibility-item-widget.hpp"
#include "common/vuk-message-box.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "libvuk/vuk.h"
#include "common/main-window-host.hpp"
#include "common/scene-host.hpp"
#include "main-window/undo-stack.hpp"

#include "ui_VUKBasicFilters.h"

#include <QLineEdit>

#include <algorithm>

namespace {

// Changes the filters of one source in the core and records the undoable edits as a pair of
// callbacks with a JSON text for each. The records hold names and uuids instead of pointers, so
// undo and redo look the objects up again and do nothing when one is gone. Adding and deleting
// mirror each other: one text names the filter to take away, the other holds its full saved form
// to load back. Settings edits use one restoring function for both directions, fed with the old or
// the new settings.
std::string filter_reference_record(const char *filterName, const char *sourceUuid)
{
	VUKDataAutoRelease record = vuk_data_create();
	vuk_data_set_string(record, "fname", filterName);
	vuk_data_set_string(record, "suuid", sourceUuid);
	return vuk_data_get_json(record);
}

// The owner's uuid is added to the filter's own saved form, so recreate_filter can hand the whole
// record to the loader and still know which source to attach the result to.
std::string filter_saved_record(vuk_source *filter, const char *sourceUuid)
{
	VUKDataAutoRelease record = vuk_save_source(filter);
	vuk_data_set_string(record, "undo_uuid", sourceUuid);
	return vuk_data_get_json(record);
}

std::string filter_settings_record(vuk_source *filter, vuk_data *settings)
{
	VUKDataAutoRelease record = vuk_data_create();
	vuk_data_set_string(record, "uuid", vuk_source_get_uuid(filter));
	// The settings are nested as JSON text inside the JSON record, so restore_filter_settings has
	// to parse twice. Null settings become an empty object, which restores as no settings of its
	// own.
	vuk_data_set_string(record, "settings", settings ? vuk_data_get_json(settings) : "{}");
	return vuk_data_get_json(record);
}

std::string current_scene_uuid(SceneHost *main)
{
	VUKScene scene = main ? main->CurrentScene() : nullptr;
	return scene ? vuk_source_get_uuid(vuk_scene_get_source(scene)) : std::string();
}

// Brings back the scene the edit was made in, so the user sees what undo or redo changes.
void show_recorded_scene(const HostPointer<SceneHost> &main, const std::string &sceneUuid)
{
	VUKSourceAutoRelease scene = vuk_get_source_by_uuid(sceneUuid.c_str());
	if (main && scene)
		main->SetCurrentScene(VUKSource(scene), true);
}

// Finds the filter by name on its source, which relies on the naming code below refusing a name
// that source already uses.
void remove_filter_by_name(const std::string &data)
{
	VUKDataAutoRelease record = vuk_data_create_from_json(data.c_str());
	VUKSourceAutoRelease source = vuk_get_source_by_uuid(vuk_data_get_string(record, "suuid"));
	VUKSourceAutoRelease filter =
		source ? vuk_source_get_filter_by_name(source, vuk_data_get_string(record, "fname")) : nullptr;
	if (filter)
		vuk_source_filter_remove(source, filter);
}

void recreate_filter(const std::string &data)
{
	VUKDataAutoRelease record = vuk_data_create_from_json(data.c_str());
	VUKSourceAutoRelease source = vuk_get_source_by_uuid(vuk_data_get_string(record, "undo_uuid"));
	// Checked before loading, so that no filter is created without a source to hold it.
	if (!source)
		return;
	VUKSourceAutoRelease filter = vuk_load_source(record);
	if (filter)
		vuk_source_filter_add(source, filter);
}

void restore_filter_settings(const std::string &data)
{
	VUKDataAutoRelease record = vuk_data_create_from_json(data.c_str());
	VUKSourceAutoRelease filter = vuk_get_source_by_uuid(vuk_data_get_string(record, "uuid"));
	if (!filter)
		return;
	VUKDataAutoRelease settings = vuk_data_create_from_json(vuk_data_get_string(record, "settings"));
	VUKDataAutoRelease current = vuk_source_get_settings(filter);
	// Emptying the current settings first makes this a replacement and not a merge: with {a: 1, b:
	// 2} in place and {a: 5} recorded, b would otherwise survive the undo.
	vuk_data_clear(current);
	vuk_source_update(filter, settings);
	vuk_source_update_properties(filter);
}

bool filter_name_taken(vuk_source *source, const std::string &name)
{
	VUKSourceAutoRelease existing = vuk_source_get_filter_by_name(source, name.c_str());
	return existing != nullptr;
}

} // namespace

bool ConfirmFilterRemoval(QWidget *parent, vuk_source *filter)
{
	MessageBoxRequest request;
	request.parent = parent;
	request.icon = QMessageBox::Question;
	request.title = LocaleString("ConfirmRemove.Title");
	request.text = LocaleString("ConfirmRemove.Text").arg(QString::fromUtf8(vuk_source_get_name(filter)));
	request.buttons = {{QMessageBox::Yes, LocaleString("Yes"), QMessageBox::YesRole},
			   {QMessageBox::No, LocaleString("No"), QMessageBox::NoRole}};
	// Escape counts as No, so dismissing the question keeps the filter.
	request.escapeButton = QMessageBox::No;
	return GetDialogProvider().ShowMessageBox(request) == QMessageBox::Yes;
}

// Returns the base itself when it is free, otherwise the first free numbered form, counting from
// 2: with "Blur" and "Blur 2" taken the result is "Blur 3".
std::string VUKBasicFilters::ProposedName(const std::string &base) const
{
	if (!filter_name_taken(filteredSource, base))
		return base;
	for (int number = 2;; number++) {
		std::string candidate = base + " " + std::to_string(number);
		if (!filter_name_taken(filteredSource, candidate))
			return candidate;
	}
}

// Repeats the prompt until the name is neither empty nor taken, or the user cancels. After a
// cancel the output may still hold the proposal, so callers may use it only when the result is
// true.
bool VUKBasicFilters::PromptForFilterName(const std::string &base, std::string &name)
{
	for (;;) {
		// Each round starts again from the base, so a rejected entry is replaced by a fresh
		// proposal.
		name = ProposedName(base);
		if (!NameDialog::PromptForName(this, LocaleString("Basic.Filters.AddFilter.Title"),
					       LocaleString("Basic.Filters.AddFilter.Text"), name,
					       QString::fromStdString(name)))
			return false;
		if (name.empty()) {
			VUKMessageBox::warning(this, LocaleString("NoNameEntered.Title"),
					       LocaleString("NoNameEntered.Text"));
			continue;
		}
		if (filter_name_taken(filteredSource, name)) {
			VUKMessageBox::warning(this, LocaleString("NameExists.Title"), LocaleString("NameExists.Text"));
			continue;
		}
		return true;
	}
}

void VUKBasicFilters::AddNewFilter(const char *id)
{
	if (!id || !*id)
		return;
	const char *displayName = vuk_source_get_display_name(id);
	std::string name;
	// A type without a display name still gets a prompt, with an empty base.
	if (!PromptForFilterName(displayName ? displayName : "", name))
		return;

	VUKSourceAutoRelease filter = vuk_source_create(id, name.c_str(), nullptr, nullptr);
	if (!filter) {
		blog(LOG_WARNING, "Creating filter '%s' failed!", id);
		return;
	}
	blog(LOG_INFO, "User added filter '%s' (%s) to source '%s'", name.c_str(), id,
	     vuk_source_get_name(filteredSource));
	vuk_source_filter_add(filteredSource, filter);

	if (!mainWindow)
		return;
	const char *sourceUuid = vuk_source_get_uuid(filteredSource);
	const std::string sceneUuid = current_scene_uuid(mainWindow);
	// The callbacks stay in the undo history and may run after this window is gone, so they
	// capture copies of the host pointer and the scene's uuid, and not this window.
	HostPointer<SceneHost> main(mainWindow);
	auto undo = [main, sceneUuid](const std::string &data) {
		show_recorded_scene(main, sceneUuid);
		remove_filter_by_name(data);
	};
	auto redo = [main, sceneUuid](const std::string &data) {
		show_recorded_scene(main, sceneUuid);
		recreate_filter(data);
	};
	// Undo receives the short record that names the filter, redo the full saved form needed to
	// build it again.
	mainWindow->UndoStack().add_action(LocaleString("Undo.Add").arg(QString::fromStdString(name)), undo, redo,
					   filter_reference_record(name.c_str(), sourceUuid),
					   filter_saved_record(filter, sourceUuid), false);
}

void VUKBasicFilters::DuplicateFilterItem(QListWidgetItem *item)
{
	if (!item)
		return;
	VUKSource filter = item->data(Qt::UserRole).value<VUKSource>();
	std::string name;
	// The original's name is the base and is normally taken by the original itself, so a copy of
	// "Blur" is offered as "Blur 2".
	if (!filter || !PromptForFilterName(vuk_source_get_name(filter), name))
		return;

	const bool enabled = vuk_source_enabled(filter);
	VUKSourceAutoRelease copy = vuk_source_duplicate(filter, name.c_str(), false);
	if (!copy)
		return;
	blog(LOG_INFO, "User duplicated filter '%s' (%s) from '%s' to source '%s'", name.c_str(),
	     vuk_source_get_id(copy), vuk_source_get_name(filter), vuk_source_get_name(filteredSource));
	// Set before the copy joins the source, so the copy of a disabled filter is not active there
	// even briefly.
	vuk_source_set_enabled(copy, enabled);
	vuk_source_filter_add(filteredSource, copy);
}

// Swaps the row widget for the list's own text editor. FilterNameEdited is the counterpart that
// applies the text, builds a new row widget and clears the flag, so the two must run in turn.
void VUKBasicFilters::BeginRenameItem(QListWidgetItem *item, bool async)
{
	if (renameActive || !item)
		return;
	QListWidget *list = ListOf(async);
	VUKSource filter = item->data(Qt::UserRole).value<VUKSource>();
	const Qt::ItemFlags flags = item->flags();
	// The editor takes its starting text from the item, whose text is otherwise kept empty because
	// the row widget shows the name.
	item->setText(QString::fromUtf8(vuk_source_get_name(filter)));
	item->setFlags(flags | Qt::ItemIsEditable);
	// The row widget lies over the item and would cover the editor.
	list->removeItemWidget(item);
	list->editItem(item);
	// The item is editable only while the editor is being opened; with the old flags back, the
	// list does not start an edit by itself.
	item->setFlags(flags);
	renameActive = true;
}

void VUKBasicFilters::FilterNameEdited(QWidget *editor, QListWidget *list)
{
	QListWidgetItem *item = list->currentItem();
	if (!item)
		return;
	VUKSource filter = item->data(Qt::UserRole).value<VUKSource>();
	auto *edit = qobject_cast<QLineEdit *>(editor);
	// Surrounding spaces are dropped, so a name of spaces alone counts as empty, as does an editor
	// that is not a line edit.
	const std::string newName = edit ? edit->text().trimmed().toStdString() : std::string();
	const std::string previousName = vuk_source_get_name(filter);

	const bool unchanged = newName == previousName;
	// The unchanged case is ruled out first, because the lookup would find the filter itself and
	// report its own name as taken.
	const bool taken = !unchanged && filter_name_taken(filteredSource, newName);
	if (taken || newName.empty() || unchanged) {
		item->setText(QString::fromStdString(previousName));
		if (taken)
			VUKMessageBox::information(window(), LocaleString("NameExists.Title"),
						   LocaleString("NameExists.Text"));
		else if (newName.empty())
			VUKMessageBox::information(window(), LocaleString("NoNameEntered.Title"),
						   LocaleString("NoNameEntered.Text"));
	} else {
		blog(LOG_INFO, "User renamed filter '%s' on source '%s' to '%s'", previousName.c_str(),
		     vuk_source_get_name(filteredSource), newName.c_str());
		item->setText(QString::fromStdString(newName));
		vuk_source_set_name(filter, newName.c_str());

		if (mainWindow) {
			const std::string sceneUuid = current_scene_uuid(mainWindow);
			HostPointer<SceneHost> main(mainWindow);
			// Makes the callback for either direction: the name is fixed inside it and the
			// filter's uuid arrives as the data. For "A" renamed to "B", undo sets "A" and redo
			// sets "B", both with the same uuid.
			auto renameTo = [main, sceneUuid](const std::string &name) {
				return [main, sceneUuid, name](const std::string &uuid) {
					show_recorded_scene(main, sceneUuid);
					VUKSourceAutoRelease found = vuk_get_source_by_uuid(uuid.c_str());
					if (found)
						vuk_source_set_name(found, name.c_str());
				};
			};
			const std::string uuid = vuk_source_get_uuid(filter);
			mainWindow->UndoStack().add_action(
				LocaleString("Undo.Rename").arg(QString::fromStdString(newName)),
				renameTo(previousName), renameTo(newName), uuid, uuid, false);
		}
	}

	// Accepted or refused, the edit ends here: the item's text is emptied so that it does not show
	// behind the row widget, and a new widget replaces the one removed when the edit began.
	item->setText(QString());
	list->setItemWidget(item, new VisibilityItemWidget(filter));
	renameActive = false;
}

void VUKBasicFilters::RemoveCurrentFilter(bool async)
{
	VUKSource filter = CurrentFilter(async);
	if (filter && ConfirmFilterRemoval(this, filter))
		delete_filter(filter);
}

// Removes without asking; RemoveCurrentFilter puts the question first. The callbacks are those of
// adding with their roles exchanged.
void VUKBasicFilters::delete_filter(VUKSource filter)
{
	if (mainWindow) {
		const char *sourceUuid = vuk_source_get_uuid(filteredSource);
		const std::string sceneUuid = current_scene_uuid(mainWindow);
		HostPointer<SceneHost> main(mainWindow);
		auto undo = [main, sceneUuid](const std::string &data) {
			show_recorded_scene(main, sceneUuid);
			recreate_filter(data);
		};
		auto redo = [main, sceneUuid](const std::string &data) {
			show_recorded_scene(main, sceneUuid);
			remove_filter_by_name(data);
		};
		const char *name = vuk_source_get_name(filter);
		// Recorded ahead of the removal, so the saved form is taken while the filter still belongs
		// to the source.
		mainWindow->UndoStack().add_action(LocaleString("Undo.Delete").arg(QString::fromUtf8(name)), undo, redo,
						   filter_saved_record(filter, sourceUuid),
						   filter_reference_record(name, sourceUuid), false);
	}
	vuk_source_filter_remove(filteredSource, filter);
}

void VUKBasicFilters::MoveCurrentFilter(bool async, bool up)
{
	VUKSource filter = CurrentFilter(async);
	if (filter)
		vuk_source_filter_set_order(filteredSource, filter, up ? VUK_ORDER_MOVE_UP : VUK_ORDER_MOVE_DOWN);
}

// Carries a finished drag in the list over to the core. A row number is not a core index, since
// each of the two lists has its own rows, so the moved filter takes the index of the neighbour it
// has passed.
void VUKBasicFilters::FiltersMoved(const QModelIndex &, int srcIdxStart, int, const QModelIndex &, int)
{
	QListWidget *list = ListOf(asyncListActive);
	const int current = list->currentRow();
	if (srcIdxStart == current)
		return;
	// Moving down passes the row now above, moving up the row now below. With A B C D, dragging A
	// to row 2 gives B C A D and the neighbour is C in row 1; dragging D to row 1 gives A D B C
	// and the neighbour is B in row 2.
	const int neighbour = std::clamp(srcIdxStart < current ? current - 1 : current + 1, 0, list->count() - 1);

	VUKSource filter = FilterAt(asyncListActive, current);
	VUKSource neighbourFilter = FilterAt(asyncListActive, neighbour);
	if (!filter || !neighbourFilter)
		return;
	const int index = vuk_source_filter_get_index(filteredSource, neighbourFilter);
	// An index of -1 means that the neighbour is no longer among the source's filters, and the
	// core order is then left as it is.
	if (index != -1)
		vuk_source_filter_set_index(filteredSource, filter, size_t(index));
}

void VUKBasicFilters::ResetFilters()
{
	VUKSource filter = CurrentFilter(asyncListActive);
	if (!filter)
		return;
	if (VUKMessageBox::question(this, LocaleString("ConfirmReset.Title"), LocaleString("ConfirmReset.Text"),
				    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
		return;

	VUKDataAutoRelease settings = vuk_source_get_settings(filter);
	VUKDataAutoRelease empty = vuk_data_create();
	// Has to come before the clearing below: it turns the old settings into text for the undo
	// step, and afterwards there would be nothing left to record.
	FilterChangeUndoRedo(filter, settings, empty);

	vuk_data_clear(settings);
	if (!propertiesView || !propertiesView->UpdatesDeferred())
		vuk_source_update(filter, nullptr);
	if (propertiesView)
		propertiesView->ReloadProperties();
}

// Applies a change while it is still being made, with the undo history switched off.
// FilterChangeUndoRedo switches it on again, so a run of live changes has to end with that call.
void VUKBasicFilters::ApplyFilterSettingsLive(void *filter, vuk_data *settings)
{
	if (mainWindow)
		mainWindow->UndoStack().set_enabled(false);
	vuk_source_update(static_cast<vuk_source *>(filter), settings);
}

void VUKBasicFilters::FilterChangeUndoRedo(void *object, vuk_data *oldSettings, vuk_data *newSettings)
{
	auto *filter = static_cast<vuk_source *>(object);
	if (mainWindow) {
		// Both records are text copies taken before the update below, so later changes to either
		// settings object do not alter the undo step.
		const std::string undoData = filter_settings_record(filter, oldSettings);
		const std::string redoData = filter_settings_record(filter, newSettings);
		// Live changes may have switched the history off, so it is enabled before the step is
		// added.
		mainWindow->UndoStack().set_enabled(true);
		mainWindow->UndoStack().add_action(
			LocaleString("Undo.Filters").arg(QString::fromUtf8(vuk_source_get_name(filter))),
			restore_filter_settings, restore_filter_settings, undoData, redoData, false);
	}
	// Applied with or without a main window; only the undo step depends on one.
	vuk_source_update(filter, newSettings);
}

void VUKBasicFilters::CopyFilter()
{
	if (!mainWindow)
		return;
	VUKSource filter = CurrentFilter(asyncListActive);
	// A weak reference does not keep the filter alive, so a copied filter can still be deleted,
	// and pasting then finds nothing.
	VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(filter);
	mainWindow->SetCopiedFilter(weak.Get());
}

void VUKBasicFilters::PasteFilter()
{
	if (!mainWindow)
		return;
	// The strong reference keeps the filter alive until the paste is done; it is null when the
	// filter no longer exists.
	VUKSourceAutoRelease filter = vuk_weak_source_get_source(mainWindow->CopiedFilter());
	if (!filter)
		return;

	const QString text = LocaleString("Undo.Filters.Paste.Single")
				     .arg(QString::fromUtf8(vuk_source_get_name(filter)),
					  QString::fromUtf8(vuk_source_get_name(filteredSource)));
	// The lambda captures the local filter by reference, so it is valid only while this call runs
	// and must not be stored.
	mainWindow->PasteFiltersWithUndo(text, filteredSource,
					 [&] { vuk_source_copy_single_filter(filteredSource, filter); });
}
