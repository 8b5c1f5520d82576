// The add-source dialog: the proposed name, the list of existing sources of the type, OK's two
// modes and their undo steps.
#include "dialogs/vuk-basic-source-select.hpp"

#include "app/shortcut-filter.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-event-filter.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/bmem.h"
#include "libvuk/vuk.h"
#include "main-window/undo-stack.hpp"
#include "common/main-window-host.hpp"
#include "common/scene-host.hpp"

#include "ui_VUKBasicSourceSelect.h"

#include <QPushButton>

#include <cstring>

namespace {

// Lets the user add a source to the current scene, either a new one under a proposed name or one
// picked from a list. The constructor fills the name and the list, SourceAdded and SourceRemoved
// keep the list up to date, and OK does the add and then records how to undo it. The undo steps
// hold names and a record in text form, not pointers to the dialog or the source, because they run
// long after both may be gone. They make the recorded scene current before they add, since adding
// goes to whichever scene is current.
bool source_is_of_type(vuk_source *source, const char *typeId)
{
	const char *id = vuk_source_get_unversioned_id(source);
	return id && strcmp(id, typeId) == 0;
}

QString proposed_base_name(const char *typeId)
{
	// Scenes and groups get their names from the translations; other types use the display name of
	// their latest version, or the bare type id if there is none.
	if (strcmp(typeId, "scene") == 0)
		return LocaleString("Basic.Scene");
	if (strcmp(typeId, "group") == 0)
		return LocaleString("Group");
	const char *name = vuk_source_get_display_name(vuk_get_latest_input_type_id(typeId));
	return QString::fromUtf8(name ? name : typeId);
}

std::string current_scene_name(SceneHost *main)
{
	vuk_scene *scene = main ? main->CurrentScene() : nullptr;
	// An empty name stands for no current scene.
	return scene ? vuk_source_get_name(vuk_scene_get_source(scene)) : "";
}

// The scene of that name becomes current again; one gone by now is skipped.
void make_scene_current(SceneHost *main, const std::string &sceneName)
{
	VUKSourceAutoRelease scene(vuk_get_source_by_name(sceneName.c_str()));
	if (main && scene)
		main->SetCurrentScene(VUKSource(scene.Get()), true);
}

bool keep_last_item(vuk_scene *, vuk_sceneitem *item, void *data)
{
	*static_cast<vuk_sceneitem **>(data) = item;
	// Going on to the end lets each item overwrite the one before, so the last one remains.
	return true;
}

// The enumeration runs bottom to top: the last item it reports is the topmost.
void remove_topmost_item(const std::string &sceneName)
{
	VUKSourceAutoRelease source(vuk_get_source_by_name(sceneName.c_str()));
	vuk_scene *scene = vuk_scene_from_source(source);
	if (!scene)
		return;
	vuk_sceneitem *topmost = nullptr;
	vuk_scene_enum_items(scene, keep_last_item, &topmost);
	if (topmost)
		vuk_sceneitem_remove(topmost);
}

// Passed as the data pointer of the source enumeration; it lives on FillSourceList's stack and is
// valid only during that call.
struct ListContext {
	VUKBasicSourceSelect *dialog;
	QListWidget *list;
	const char *typeId;
	vuk_scene *currentScene;
};

} // namespace

VUKBasicSourceSelect::VUKBasicSourceSelect(QWidget *parent, const char *typeId_, undo_stack &undoStack_)
    : QDialog(parent), ui(std::make_unique<Ui::VUKBasicSourceSelect>()), typeId(typeId_), undoStack(undoStack_)
{
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	ui->setupUi(this);
	ui->sourceList->setAttribute(Qt::WA_MacShowFocusRect, false);

	// Kept in a variable because constData points into it while the name is being made.
	const QByteArray base = proposed_base_name(typeId).toUtf8();
	char *proposal = MakeUniqueSourceName(base.constData(), "%s %d");
	ui->sourceName->setText(QString::fromUtf8(proposal));
	// The proposal was allocated by MakeUniqueSourceName, and the line edit has its own copy by
	// now.
	bfree(proposal);
	ui->sourceName->setFocus();
	// With the whole text selected, typing replaces the proposal.
	ui->sourceName->selectAll();

	VUKEventFilter *shortcutFilter = CreateShortcutFilter();
	// The dialog becomes the parent and so deletes the filter.
	shortcutFilter->setParent(this);
	installEventFilter(shortcutFilter);

	QPushButton *ok = ui->buttonBox->button(QDialogButtonBox::Ok);
	connect(ui->createNew, &QRadioButton::pressed, ok, [ok] { ok->setEnabled(true); });
	// An existing source needs a selected row before OK makes sense, while a new one does not;
	// selecting a row enables OK as well.
	connect(ui->selectExisting, &QRadioButton::pressed, this,
		[this, ok] { ok->setEnabled(!ui->sourceList->selectedItems().isEmpty()); });
	connect(ui->sourceList, &QListWidget::itemSelectionChanged, ok, [ok] { ok->setEnabled(true); });

	// Comes last because for scenes it switches OK off again, after the connections that can
	// switch it back on are in place.
	FillSourceList();
}

VUKBasicSourceSelect::~VUKBasicSourceSelect() = default;

void VUKBasicSourceSelect::FillSourceList()
{
	SceneHost *main = ProgramHost<SceneHost>();
	vuk_scene *currentScene = main ? main->CurrentScene() : nullptr;
	// Scenes can only be picked here, not created, so the whole "new" side is disabled and OK
	// waits for a selection.
	if (strcmp(typeId, "scene") == 0) {
		ui->selectExisting->setChecked(true);
		ui->createNew->setChecked(false);
		ui->createNew->setEnabled(false);
		ui->sourceName->setEnabled(false);
		ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
		if (!main)
			return;
		for (const VUKScene &scene : main->ListedScenes()) {
			// The current scene is left out because it cannot be added to itself.
			if (!scene || scene.Get() == currentScene)
				continue;
			auto *entry = new QListWidgetItem(
				QString::fromUtf8(vuk_source_get_name(vuk_scene_get_source(scene))));
			entry->setData(Qt::UserRole, QVariant::fromValue(VUKScene(scene.Get())));
			ui->sourceList->addItem(entry);
		}
		return;
	}
	ListContext context = {this, ui->sourceList, typeId, currentScene};
	// Groups have their own callback because it also looks at what the current scene already
	// holds.
	vuk_enum_sources(strcmp(typeId, "group") == 0 ? ListGroupOfType : ListSourceOfType, &context);
}

bool VUKBasicSourceSelect::ListSourceOfType(void *data, vuk_source *source)
{
	auto *context = static_cast<ListContext *>(data);
	if (!vuk_source_is_hidden(source) && source_is_of_type(source, context->typeId))
		context->list->addItem(QString::fromUtf8(vuk_source_get_name(source)));
	// True keeps the enumeration going, also after a source that was not listed.
	return true;
}

bool VUKBasicSourceSelect::ListGroupOfType(void *data, vuk_source *source)
{
	auto *context = static_cast<ListContext *>(data);
	const char *name = vuk_source_get_name(source);
	// A group that is already in the current scene is not offered again; without a current scene
	// this test leaves nothing out.
	if (source_is_of_type(source, context->typeId) &&
	    !(context->currentScene && vuk_scene_get_group(context->currentScene, name)))
		context->list->addItem(QString::fromUtf8(name));
	return true;
}

void VUKBasicSourceSelect::SourceAdded(VUKSource source)
{
	if (source_is_of_type(source, typeId))
		ui->sourceList->addItem(QString::fromUtf8(vuk_source_get_name(source)));
}

void VUKBasicSourceSelect::SourceRemoved(VUKSource source)
{
	if (!source_is_of_type(source, typeId))
		return;
	const QList<QListWidgetItem *> rows =
		ui->sourceList->findItems(QString::fromUtf8(vuk_source_get_name(source)), Qt::MatchFixedString);
	// Deleting a QListWidgetItem also takes it out of its list.
	if (!rows.isEmpty())
		delete rows.first();
}

// Handles OK for both modes; Qt connects it by name in setupUi. Paths that return without done()
// leave the dialog open so the user can correct the input.
void VUKBasicSourceSelect::on_buttonBox_accepted()
{
	const bool visible = ui->sourceVisible->isChecked();
	if (ui->selectExisting->isChecked()) {
		QListWidgetItem *row = ui->sourceList->currentItem();
		if (!row)
			return;
		const QString name = row->text();
		VUKSourceAutoRelease source(vuk_get_source_by_name(name.toUtf8().constData()));
		// The source may have disappeared since it was listed; the dialog then closes with nothing
		// added and no undo step.
		if (source) {
			AddExistingSource(source, visible, false, nullptr);
			RecordExistingSourceAdd(name, visible);
		}
		done(1);
		return;
	}

	const QString name = ui->sourceName->text();
	if (name.isEmpty()) {
		VUKMessageBox::warning(this, LocaleString("NoNameEntered.Title"), LocaleString("NoNameEntered.Text"));
		return;
	}
	VUKSceneItem item;
	// Fails for a taken name, among other reasons, after telling the user. The new source is kept
	// in createdSource, which RecordNewSourceAdd reads.
	if (!CreateAndAddSource(this, typeId, name.toUtf8().constData(), visible, createdSource, item))
		return;
	RecordNewSourceAdd(name, visible, item);
	done(1);
}

void VUKBasicSourceSelect::on_buttonBox_rejected()
{
	done(0);
}

void VUKBasicSourceSelect::RecordExistingSourceAdd(const QString &name, bool visible)
{
	// The functions below capture this host and plain strings, never the dialog, which is closed
	// before they can run.
	HostPointer<SceneHost> main = ProgramHost<SceneHost>();
	const std::string sceneName = current_scene_name(main.get());
	const std::string sourceName = name.toStdString();
	auto undo = [main, sceneName](const std::string &) {
		make_scene_current(main.get(), sceneName);
		// The item is known only by its place: a newly added item is the topmost of its scene. The
		// source itself stays, as it existed before the add.
		remove_topmost_item(sceneName);
	};
	auto redo = [main, sceneName, sourceName, visible](const std::string &) {
		make_scene_current(main.get(), sceneName);
		AddExistingSourceByName(sourceName.c_str(), visible);
	};
	// The data texts are empty because both functions carry what they need in their captures.
	undoStack.add_action(LocaleString("Undo.Add").arg(name), undo, redo, "", "", false);
}

void VUKBasicSourceSelect::RecordNewSourceAdd(const QString &name, bool visible, vuk_sceneitem *item)
{
	HostPointer<SceneHost> main = ProgramHost<SceneHost>();
	const std::string sceneName = current_scene_name(main.get());
	VUKDataAutoRelease redoRecord(vuk_data_create());
	vuk_data_set_string(redoRecord, "id", typeId);
	// The item's id is recorded so that a redo can give the recreated item the same one.
	vuk_data_set_int(redoRecord, "item_id", vuk_sceneitem_get_id(item));
	vuk_data_set_string(redoRecord, "name", name.toUtf8().constData());
	vuk_data_set_bool(redoRecord, "visible", visible);
	auto undo = [main, sceneName](const std::string &data) {
		// Here data is the source's name. The source was made by this add, so undoing removes the
		// source itself and not just its item.
		VUKSourceAutoRelease source(vuk_get_source_by_name(data.c_str()));
		if (source)
			vuk_source_remove(source);
		make_scene_current(main.get(), sceneName);
	};
	auto redo = [main, sceneName](const std::string &data) {
		make_scene_current(main.get(), sceneName);
		VUKDataAutoRelease record(vuk_data_create_from_json(data.c_str()));
		VUKSource source;
		VUKSceneItem newItem;
		// The null parent skips the name check and its message box, so a redo does not stop to
		// ask.
		if (CreateAndAddSource(nullptr, vuk_data_get_string(record, "id"), vuk_data_get_string(record, "name"),
				       vuk_data_get_bool(record, "visible"), source, newItem))
			vuk_sceneitem_set_id(newItem, vuk_data_get_int(record, "item_id"));
	};
	// The undo text is the name read back from the created source, and the redo text is the record
	// built above.
	undoStack.add_action(LocaleString("Undo.Add").arg(name), undo, redo, vuk_source_get_name(createdSource),
			     vuk_data_get_json(redoRecord), false);
}
