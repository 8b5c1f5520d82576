// The window title, the Edit menu, the name prompt, the mixer layout switch and the supporters text.
#include "main-window/vuk-basic.hpp"

#include "app/startup-options.hpp"
#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/name-dialog.hpp"
#include "common/product-name.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/vuk.h"
#include "main-window/editing/edit-menu-rules.hpp"
#include "main-window/scenes/source-tree.hpp"

#include "ui_VUKBasic.h"

#include <QItemSelectionModel>

// Builds the whole title anew from the start-up options and the user configuration. Nothing here
// watches either, so it has to be called again after the profile or the scene collection changes.
void VUKBasic::UpdateTitleBar()
{
	std::string title = std::string(ProductName) + " ";
	title += vuk_get_version_string();
	if (startupOptions.safeMode)
		title += std::string(" (") + LocaleText("TitleBar.SafeMode") + ")";
	if (startupOptions.portableMode)
		title += std::string(" - ") + LocaleText("TitleBar.PortableMode");
	config_t *user = App()->GetUserConfig();
	const char *profile = config_get_string(user, "Basic", "Profile");
	const char *collection = config_get_string(user, "Basic", "SceneCollection");
	// A null value is replaced by an empty text, because appending a null pointer to a std::string
	// is undefined.
	title += std::string(" - ") + LocaleText("TitleBar.Profile") + ": " + (profile ? profile : "");
	title += std::string(" - ") + LocaleText("TitleBar.Scenes") + ": " + (collection ? collection : "");
	setWindowTitle(QString::fromStdString(title));
}

// Returns null when the view is not a SourceTree or the row is -1, the index Qt gives for no row.
// Other rows go to the model unchecked.
vuk_sceneitem *VUKBasic::GetSceneItemAtRow(QListView *view, int row) const
{
	auto *tree = qobject_cast<SourceTree *>(view);
	if (!tree || row == -1)
		return nullptr;
	vuk_sceneitem *item = tree->GetModel()->Get(row);
	// The returned item carries a reference of its own, which the caller has to release.
	vuk_sceneitem_addref(item);
	return item;
}

// Collects facts about the selection and the clipboard, lets DecideEditMenu turn them into a
// state, and applies that state to the actions. A new rule belongs in DecideEditMenu; here only
// its facts and its result are wired up.
void VUKBasic::UpdateEditMenu()
{
	EditMenuFacts facts;
	const QModelIndexList selected = ui->sources->selectionModel()->selectedIndexes();
	SourceTreeModel *model = ui->sources->GetModel();
	for (const QModelIndex &index : selected) {
		// Item and source are borrowed for this pass, with no reference taken, so neither may be
		// kept beyond it.
		vuk_sceneitem *item = model->Get(index.row());
		vuk_source *source = vuk_sceneitem_get_source(item);
		facts.selected.push_back(
			{(vuk_source_get_output_flags(source) & VUK_SOURCE_VIDEO) != 0, vuk_sceneitem_locked(item)});
	}
	// Filters are counted only for a single selected item; otherwise topFilters keeps its default.
	if (selected.size() == 1) {
		vuk_source *source = vuk_sceneitem_get_source(model->Get(selected.front().row()));
		facts.topFilters = int(vuk_source_filter_count(source));
	}

	// Walks backwards because dead entries are erased on the way. With three entries and the
	// middle one dead, erasing index 1 moves the last entry down to 1, which was already checked,
	// and the walk goes on at 0. A forward walk would skip an entry.
	for (size_t i = clipboard.size(); i > 0; i--) {
		VUKSourceAutoRelease source = vuk_weak_source_get_source(clipboard[i - 1].weakSource);
		if (!source) {
			clipboard.erase(clipboard.begin() + long(i - 1));
			continue;
		}
		// One source that must not be duplicated is enough to clear the flag for the whole
		// clipboard.
		if (vuk_source_get_output_flags(source) & VUK_SOURCE_DO_NOT_DUPLICATE)
			facts.clipboardDuplicable = false;
	}
	// Read after the loop, so a clipboard that held only dead sources counts as empty.
	facts.clipboardFilled = !clipboard.empty();
	facts.hasCopiedTransform = hasCopiedTransform;
	facts.copiedFiltersSourceLive = copyFiltersSource && !vuk_weak_source_expired(copyFiltersSource);

	const EditMenuState state = DecideEditMenu(facts);
	ui->actionCopySource->setEnabled(state.copySource);
	ui->actionEditTransform->setEnabled(state.editTransform);
	ui->actionCopyTransform->setEnabled(state.copyTransform);
	ui->actionPasteTransform->setEnabled(state.pasteTransform);
	ui->actionCopyFilters->setEnabled(state.copyFilters);
	ui->actionPasteFilters->setEnabled(state.pasteFilters);
	ui->actionPasteRef->setEnabled(state.pasteReference);
	ui->actionPasteDup->setEnabled(state.pasteDuplicate);
	for (QAction *action : {ui->actionMoveUp, ui->actionMoveDown, ui->actionMoveToTop, ui->actionMoveToBottom})
		action->setEnabled(state.order);
	for (QAction *action :
	     {ui->actionResetTransform, ui->actionRotate90CW, ui->actionRotate90CCW, ui->actionRotate180,
	      ui->actionFlipHorizontal, ui->actionFlipVertical, ui->actionFitToScreen, ui->actionStretchToScreen,
	      ui->actionCenterToScreen, ui->actionVerticalCenter, ui->actionHorizontalCenter})
		action->setEnabled(state.transform);
}

// Asks again until the validator accepts a name or the user cancels. On cancel, promptValue can
// still hold a name rejected in an earlier round, so callers must test success first.
VUKPromptResult VUKBasic::PromptForName(QWidget *parent, const VUKPromptRequest &request,
					const VUKPromptCallback &validator)
{
	VUKPromptResult result;
	result.optionValue = request.optionValue;
	// The option is shown only if it is asked for and has a text; otherwise optionValue comes back
	// as the request gave it.
	const bool withOption = request.withOption && !request.optionPrompt.empty();
	for (;;) {
		NamePromptRequest prompt;
		prompt.parent = parent;
		prompt.title = QString::fromStdString(request.title);
		prompt.text = QString::fromStdString(request.prompt);
		// Each round starts from the requested name, not from the rejected one, while the check
		// box keeps the user's last choice.
		prompt.defaultText = QString::fromStdString(request.promptValue);
		prompt.withOption = withOption;
		prompt.optionText = QString::fromStdString(request.optionPrompt);
		prompt.optionChecked = result.optionValue;
		const NamePromptAnswer answer = GetDialogProvider().ShowNamePrompt(prompt);
		if (!answer.accepted) {
			result.success = false;
			return result;
		}
		result.promptValue = answer.text.toStdString();
		// Cleaned before the tests, so the validator and the caller see the same text that was
		// checked for being empty.
		CleanWhitespace(result.promptValue);
		if (withOption)
			result.optionValue = answer.optionChecked;

		if (result.promptValue.empty()) {
			VUKMessageBox::warning(parent, LocaleString("NoNameEntered.Title"),
					       LocaleString("NoNameEntered.Text"));
			continue;
		}
		// A false from the validator is reported as a name already in use, whatever its reason
		// was.
		if (validator(result)) {
			result.success = true;
			return result;
		}
		VUKMessageBox::warning(parent, LocaleString("NameExists.Title"), LocaleString("NameExists.Text"));
	}
}

void VUKBasic::toggleMixerLayout()
{
	config_t *user = App()->GetUserConfig();
	// Changed before the signal is sent, so a listener that reads the setting gets the new value.
	// It is not written to disk here.
	config_set_bool(user, "BasicWindow", "VerticalVolumeControl",
			!config_get_bool(user, "BasicWindow", "VerticalVolumeControl"));
	emit userSettingChanged("BasicWindow", "VerticalVolumeControl");
}

void VUKBasic::UpdatePatronJson(const QString &text, const QString &error)
{
	// On an error the text from an earlier fetch is kept.
	if (error.isEmpty())
		patronJson = text.toStdString();
}
