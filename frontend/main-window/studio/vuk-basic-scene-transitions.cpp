// Transitions attached to parts of a collection: a scene's own transition for ordinary program
// changes, and the show and hide transitions of a scene item, with undo.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"

#include "ui_VUKBasic.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QSpinBox>
#include <QWidgetAction>

namespace {

QSpinBox *new_duration_box(QWidget *parent, int value)
{
	auto *box = new QSpinBox(parent);
	box->setMinimum(minTransitionDuration);
	box->setMaximum(maxTransitionDuration);
	box->setSingleStep(50);
	box->setSuffix(" ms");
	// Set after the range, because a spin box limits its value to the range in force: with Qt's
	// default of 0 to 99, a value of 300 would become 99.
	box->setValue(value);
	return box;
}

// The action takes ownership of the widget and the menu owns the action, so everything goes when
// the menu is deleted.
void add_widget_entry(QMenu *menu, QWidget *widget)
{
	auto *entry = new QWidgetAction(menu);
	entry->setDefaultWidget(widget);
	menu->addAction(entry);
}

// Gives null when no scene is current.
vuk_source *current_scene_source(const SharedScene &scene)
{
	vuk_scene *current = scene.load();
	return current ? vuk_scene_get_source(current) : nullptr;
}

// Turns the item's show or hide transition into JSON text, so two states can be compared as
// strings and a stored one loaded again by undo.
std::string item_transition_state(vuk_sceneitem *item, bool show)
{
	VUKDataAutoRelease state = vuk_sceneitem_transition_save(item, show);
	const char *json = state ? vuk_data_get_json(state) : nullptr;
	return json ? json : "";
}

} // namespace

// The menu has no parent, so whoever asked for it must see to its deletion. Choices are written to
// the scene's private settings, where TransitionToScene finds them.
QMenu *VUKBasic::CreatePerSceneTransitionMenu()
{
	vuk_source *scene = current_scene_source(currentScene);
	auto *menu = new QMenu(LocaleString("TransitionOverride"));
	VUKDataAutoRelease settings = vuk_source_get_private_settings(scene);
	// A default only answers reads for which nothing is stored, so opening the menu doesn't give
	// the scene a duration of its own.
	vuk_data_set_default_int(settings, "transition_duration", defaultTransitionDuration);
	const char *currentName = vuk_data_get_string(settings, "transition");
	const QString current = QString::fromUtf8(currentName ? currentName : "");

	QSpinBox *duration = new_duration_box(menu, int(vuk_data_get_int(settings, "transition_duration")));
	// Connected after the box has its value, so building the menu writes nothing. The handler
	// fetches the current scene again each time and doesn't hold on to the one seen at opening.
	connect(duration, &QSpinBox::valueChanged, this, [this](int value) {
		VUKDataAutoRelease target = vuk_source_get_private_settings(current_scene_source(currentScene));
		vuk_data_set_int(target, "transition_duration", value);
	});

	// An entry without a name is shown as None. The check mark goes by name, because the settings
	// store the transition's name and not its uuid.
	auto add_entry = [&](const QString &name, const std::string &uuid) {
		QAction *entry = menu->addAction(name.isEmpty() ? LocaleString("None") : name);
		entry->setProperty("transition_uuid", QString::fromStdString(uuid));
		entry->setCheckable(true);
		entry->setChecked(name == current);
		connect(entry, &QAction::triggered, this, [this, entry] {
			const std::string uuid = entry->property("transition_uuid").toString().toStdString();
			VUKDataAutoRelease target = vuk_source_get_private_settings(current_scene_source(currentScene));
			if (uuid.empty()) {
				vuk_data_set_string(target, "transition", "");
				return;
			}
			// Looked up again when chosen: a transition removed since the menu was built changes
			// nothing, and a renamed one is stored under its present name.
			const auto found = transitionsByUuid.find(uuid);
			if (found != transitionsByUuid.end())
				vuk_data_set_string(target, "transition", vuk_source_get_name(found->second));
		});
	};
	add_entry(QString(), std::string());
	for (const auto &[uuid, transition] : transitionsByUuid)
		add_entry(QString::fromUtf8(vuk_source_get_name(transition)), uuid);

	menu->addSeparator();
	add_widget_entry(menu, duration);
	return menu;
}

// Builds the menu for the selected item's show transition if visible is true, otherwise its hide
// transition. The handlers ask for the current item again when they run.
QMenu *VUKBasic::CreateVisibilityTransitionMenu(bool visible)
{
	const VUKSceneItem item = GetCurrentSceneItem();
	auto *menu = new QMenu(LocaleString(visible ? "ShowTransition" : "HideTransition"));
	vuk_source *current = vuk_sceneitem_get_transition(item, visible);
	const char *typeId = current ? vuk_source_get_id(current) : nullptr;
	int duration = int(vuk_sceneitem_get_transition_duration(item, visible));
	// An item without a duration shows the general one. This only fills the box; the item itself
	// is not changed here.
	if (duration < 1)
		duration = transitionDuration;

	QSpinBox *durationBox = new_duration_box(menu, duration);
	connect(durationBox, &QSpinBox::valueChanged, this, [this, visible](int value) {
		vuk_sceneitem_set_transition_duration(GetCurrentSceneItem(), visible, uint32_t(value));
	});

	// Entries stand for transition types, not for the collection's named transitions, so the check
	// mark compares type ids.
	auto add_entry = [&](const QString &text, const char *id, bool checked) {
		QAction *entry = menu->addAction(text);
		entry->setProperty("transition_id", QString::fromUtf8(id));
		entry->setCheckable(true);
		entry->setChecked(checked);
		connect(entry, &QAction::triggered, this, [this, visible, entry] {
			ChooseVisibilityTransition(visible, entry->property("transition_id").toString().toStdString());
		});
	};
	add_entry(LocaleString("None"), "", !current);
	const char *id = nullptr;
	// The index runs until the enumeration reports that there are no more types.
	for (size_t index = 0; vuk_enum_transition_types(index, &id); index++)
		add_entry(QString::fromUtf8(vuk_source_get_display_name(id)), id, typeId && strcmp(id, typeId) == 0);

	menu->addSeparator();
	add_widget_entry(menu, durationBox);

	// Testing current first matters, as typeId is null when the item has no transition.
	if (current && vuk_is_source_configurable(typeId)) {
		menu->addSeparator();
		menu->addAction(LocaleString("Properties"), this,
				visible ? &VUKBasic::ShowTransitionProperties : &VUKBasic::HideTransitionProperties);
	}

	menu->addSeparator();
	QAction *copy = menu->addAction(LocaleString("Copy"), this, [this, visible] {
		const VUKSceneItem source = GetCurrentSceneItem();
		VUKWeakSourceAutoRelease weak =
			vuk_source_get_weak_source(vuk_sceneitem_get_transition(source, visible));
		// Keeps only a weak reference, so copying doesn't keep the transition alive. If the
		// transition goes away afterwards, Paste has nothing to resolve and does nothing.
		copiedTransition = weak.Get();
		copiedTransitionDuration = int(vuk_sceneitem_get_transition_duration(source, visible));
	});
	copy->setEnabled(current != nullptr);
	// Resolved here only to decide whether Paste is enabled; the handler resolves it again, since
	// the transition may go while the menu is open.
	VUKSourceAutoRelease copied = vuk_weak_source_get_source(copiedTransition);
	QAction *paste = menu->addAction(LocaleString("Paste"), this, [this, visible] {
		VUKSourceAutoRelease transition = vuk_weak_source_get_source(copiedTransition);
		if (!transition)
			return;
		SourceTreeModel *model = ui->sources->GetModel();
		// Pastes to each selected row, not just the current item, and each item that changes gets
		// its own undo entry.
		for (const QModelIndex &index : ui->sources->selectionModel()->selectedIndexes())
			PasteShowHideTransition(model->Get(index.row()), visible, transition, copiedTransitionDuration);
	});
	paste->setEnabled(copied.Get() != nullptr);
	return menu;
}

void VUKBasic::ChooseVisibilityTransition(bool show, const std::string &id)
{
	const VUKSceneItem item = GetCurrentSceneItem();
	if (!item)
		return;
	// Has to be read before any change, as it is both the undo data and the basis for seeing
	// whether anything changed.
	const std::string before = item_transition_state(item, show);
	if (id.empty()) {
		vuk_sceneitem_set_transition(item, show, nullptr);
		vuk_sceneitem_set_transition_duration(item, show, 0);
	} else {
		vuk_source *existing = vuk_sceneitem_get_transition(item, show);
		// Choosing the type the item already has keeps the existing transition and its settings,
		// and just opens its properties again.
		if (!existing || id != vuk_source_get_id(existing)) {
			const std::string name = std::string(vuk_source_get_name(vuk_sceneitem_get_source(item))) +
						 " " + LocaleText(show ? "ShowTransition" : "HideTransition");
			VUKSourceAutoRelease created = vuk_source_create_private(id.c_str(), name.c_str(), nullptr);
			vuk_sceneitem_set_transition(item, show, created);
			// A duration already set for the item survives a change of type; only a missing one
			// takes the general duration.
			if (vuk_sceneitem_get_transition_duration(item, show) < 1)
				vuk_sceneitem_set_transition_duration(item, show, uint32_t(transitionDuration));
		}
		// Read back from the item, so the same code serves a kept transition and a newly created
		// one.
		vuk_source *transition = vuk_sceneitem_get_transition(item, show);
		if (transition && vuk_source_configurable(transition))
			CreatePropertiesWindow(transition);
	}
	AddVisibilityTransitionUndo(item, show, before);
}

void VUKBasic::PasteShowHideTransition(vuk_sceneitem *item, bool show, vuk_source *transition, int duration)
{
	if (!item || !transition)
		return;
	const std::string before = item_transition_state(item, show);
	// Each item gets its own duplicate, so changing the settings on one doesn't affect the others
	// or the copied original.
	VUKSourceAutoRelease duplicate = vuk_source_duplicate(transition, vuk_source_get_name(transition), true);
	vuk_sceneitem_set_transition(item, show, duplicate);
	// Negative values are raised to 0 before the cast; -1 would otherwise become 4294967295.
	vuk_sceneitem_set_transition_duration(item, show, uint32_t(std::max(duration, 0)));
	AddVisibilityTransitionUndo(item, show, before);
}

// Call it after the change, with the state read before it. If the two states are equal, no undo
// entry is made.
void VUKBasic::AddVisibilityTransitionUndo(vuk_sceneitem *item, bool show, const std::string &before)
{
	const std::string after = item_transition_state(item, show);
	if (before == after)
		return;
	const int64_t itemId = vuk_sceneitem_get_id(item);
	const std::string sceneUuid = vuk_source_get_uuid(vuk_scene_get_source(vuk_sceneitem_get_scene(item)));
	// Captures the scene's uuid and the item's id, not pointers, because either object may have
	// been destroyed or recreated by the time undo runs. If one can't be found, nothing happens.
	auto restore = [sceneUuid, itemId, show](const std::string &json) {
		VUKSourceAutoRelease sceneSource = vuk_get_source_by_uuid(sceneUuid.c_str());
		vuk_scene *scene = vuk_scene_from_source(sceneSource);
		vuk_sceneitem *target = scene ? vuk_scene_find_sceneitem_by_id(scene, itemId) : nullptr;
		if (!target)
			return;
		VUKDataAutoRelease state = vuk_data_create_from_json(json.c_str());
		vuk_sceneitem_transition_load(target, state, show);
	};
	const QString name = LocaleString(show ? "Undo.ShowTransition" : "Undo.HideTransition")
				     .arg(QString::fromUtf8(vuk_source_get_name(vuk_sceneitem_get_source(item))));
	// One function serves undo and redo alike: undo passes it the earlier state and redo the later
	// one.
	undoStack.add_action(name, restore, restore, before, after, false);
}

namespace {

// Serves both the show and the hide entry; an item without that transition opens no window.
void open_item_transition_properties(VUKBasic &window, vuk_sceneitem *item, bool show)
{
	if (vuk_source *transition = vuk_sceneitem_get_transition(item, show))
		window.CreatePropertiesWindow(transition);
}

} // namespace

void VUKBasic::ShowTransitionProperties()
{
	open_item_transition_properties(*this, GetCurrentSceneItem(), true);
}

void VUKBasic::HideTransitionProperties()
{
	open_item_transition_properties(*this, GetCurrentSceneItem(), false);
}
