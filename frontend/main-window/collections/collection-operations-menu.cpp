// The Scene Collection menu's fixed commands: new, duplicate, rename, remove and export. Their
// failures are logged; an export the file system refuses is also shown.
#include "main-window/vuk-basic.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/collections/logged-operation.hpp"
#include "main-window/collections/scene-collection.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/dstr.h"
#include "libvuk/vuk-data.h"

#include <QDir>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// The "sources" entries in the core's case-insensitive order of their names, as the last key.
bool sort_sources_by_name(vuk_data *data)
{
	VUKDataArrayAutoRelease sources = vuk_data_get_array(data, "sources");
	if (!sources)
		return false;
	// The array stays alive through the reference taken above; erasing the key first is what lets
	// the sorted array go in as the last one.
	vuk_data_erase(data, "sources");
	std::vector<VUKDataAutoRelease> entries;
	for (size_t i = 0; i < vuk_data_array_count(sources); i++)
		entries.emplace_back(vuk_data_array_item(sources, i));
	// A stable sort keeps names that differ only in case, such as "Cam" and "cam", in the order
	// they had in the file.
	std::stable_sort(entries.begin(), entries.end(), [](const VUKDataAutoRelease &a, const VUKDataAutoRelease &b) {
		return astrcmpi(vuk_data_get_string(a, "name"), vuk_data_get_string(b, "name")) < 0;
	});
	VUKDataArrayAutoRelease sorted = vuk_data_array_create();
	for (const VUKDataAutoRelease &entry : entries)
		vuk_data_array_push_back(sorted, entry);
	vuk_data_set_array(data, "sources", sorted);
	return true;
}

// The name is refused while any collection already has it, the unchanged one included.
VUKPromptResult prompt_collection_name(VUKBasic *window, const char *title, const std::string &value)
{
	VUKPromptRequest request;
	request.title = LocaleText(title);
	request.prompt = LocaleText("Basic.Main.AddSceneCollection.Text");
	request.promptValue = value;
	return VUKBasic::PromptForName(window, request, [window](const VUKPromptResult &result) {
		return !window->sceneCollectionCache.count(result.promptValue);
	});
}

} // namespace

void VUKBasic::on_actionNewSceneCollection_triggered()
{
	const VUKPromptResult result = prompt_collection_name(this, "Basic.Main.AddSceneCollection.Title", "");
	// A name that cannot be turned into a file name raises an error in SetupNewSceneCollection,
	// which ends up in the log here instead of leaving the slot.
	if (result.success)
		RunLoggedOperation([&] { SetupNewSceneCollection(result.promptValue); });
}

void VUKBasic::on_actionDupSceneCollection_triggered()
{
	const VUKPromptResult result = prompt_collection_name(this, "Basic.Main.AddSceneCollection.Title", "");
	if (result.success)
		RunLoggedOperation([&] { DuplicateSceneCollection(result.promptValue); });
}

void VUKBasic::on_actionRenameSceneCollection_triggered()
{
	std::string current;
	// When the current collection cannot be found, the error is logged and the prompt still opens,
	// with an empty name.
	RunLoggedOperation([&] { current = GetCurrentSceneCollection().name; });
	const VUKPromptResult result = prompt_collection_name(this, "Basic.Main.RenameSceneCollection.Title", current);
	if (result.success)
		RunLoggedOperation([&] { RenameSceneCollection(result.promptValue); });
}

void VUKBasic::on_actionRemoveSceneCollection_triggered(bool skipConfirmation)
{
	// The last collection cannot be removed, because the activation below needs another entry in
	// the cache to switch to.
	if (sceneCollectionCache.size() <= 1)
		return;
	// Set only after the entry has left the cache. A refused confirmation or a raised error leaves
	// it empty, and the slot then stops before it switches collections or deletes a file.
	std::optional<VUKSceneCollection> removed;
	RunLoggedOperation([&] {
		// A copy, since the erase below destroys the cache's own record while the name and path
		// are still needed.
		const VUKSceneCollection current = GetCurrentSceneCollection();
		if (!skipConfirmation) {
			const QString text =
				LocaleString("ConfirmRemove.Text").arg(QString::fromStdString(current.name));
			// Answering No returns from the lambda only; the check of removed after it ends the
			// slot.
			if (VUKMessageBox::question(this, LocaleString("ConfirmRemove.Title"), text,
						    QMessageBox::Yes | QMessageBox::No,
						    QMessageBox::NoButton) == QMessageBox::No)
				return;
		}
		OnEvent(VUK_FRONTEND_EVENT_SCENE_COLLECTION_CHANGING);
		sceneCollectionCache.erase(current.name);
		removed = current;
	});
	if (!removed)
		return;
	RunLoggedOperation([&] {
		// With the removed entry already erased, begin() is sure to be another collection: with A
		// and B, removing A activates B. The file is deleted only after the switch, so an
		// activation that raises an error leaves it on disk.
		ActivateSceneCollection(sceneCollectionCache.begin()->second);
		RemoveSceneCollectionFile(*removed);
		const VUKSceneCollection &now = GetCurrentSceneCollection();
		blog(LOG_INFO, "Switched to scene collection '%s' (%s)", now.name.c_str(),
		     now.filePath.filename().string().c_str());
		blog(LOG_INFO, "%s", collectionLogSeparator);
	});
}

void VUKBasic::on_actionExportSceneCollection_triggered()
{
	// The export reads the collection's file from disk, so the current state has to be written
	// there first.
	SaveProjectNow();
	std::optional<VUKSceneCollection> current;
	RunLoggedOperation([&] { current = GetCurrentSceneCollection(); });
	if (!current)
		return;
	SaveFileChooserRequest request;
	request.parent = this;
	request.caption = LocaleString("Basic.MainMenu.SceneCollection.Export");
	request.startPath = QDir::homePath() + "/" + QString::fromStdString(current->filePath.filename().string());
	request.filter = "JSON Files (*.json)";
	const QString target = GetDialogProvider().ShowSaveFileChooser(request);
	if (target.isEmpty())
		return;

	// Sorting works on data parsed from the file, so the collection's own file keeps its order.
	VUKDataAutoRelease data = vuk_data_create_from_json_file(GetCollectionFilePathUtf8(*current).c_str());
	// A file that cannot be read and one without "sources" end alike, with a log line and no
	// export.
	if (!data || !sort_sources_by_name(data)) {
		blog(LOG_WARNING, "No sources in exported scene collection");
		return;
	}
	if (!vuk_data_save_json_pretty_safe(data, target.toUtf8().constData(), "tmp", "bak"))
		VUKMessageBox::warning(this, LocaleString("Basic.MainMenu.SceneCollection.Export"),
				       LocaleString("Basic.MainMenu.SceneCollection.ExportFailed").arg(target));
}
