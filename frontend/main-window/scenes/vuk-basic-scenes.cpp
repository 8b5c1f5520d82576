// Every scene of the core has one scene list entry: made on the core's "source_create", dropped
// on its "source_remove"; the entry's connections bring the scene's item changes to the window.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "main-window/scenes/scene-signal-container.hpp"
#include "main-window/scenes/scene-tree.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/studio/vuk-projector.hpp"

#include "libvuk/util/calldata.h"
#include "libvuk/vuk.h"

#include "ui_VUKBasic.h"

#include <QListWidgetItem>

namespace {

// Keeps the scene list in step with the core. AddScene stores two things in an entry: the scene
// under Qt::UserRole and the signal connections under this second role. The connected callbacks
// receive the window as data and pass each item event to one of its slots by name. RemoveScene
// finds the entry by its scene and deletes it, which also drops the stored connections.
constexpr int scene_signals_role = Qt::UserRole + 1;

// Hotkeys run on the hotkey thread; the switch itself is the UI thread's.
void select_scene_hotkey(void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed)
{
	// Takes a reference that the queued call carries along, so the source still exists when the UI
	// thread gets to it. Key releases are ignored.
	VUKSource source(static_cast<vuk_source *>(data));
	if (!pressed || !source)
		return;
	QMetaObject::invokeMethod(App()->GetMainWindow(), "SetCurrentScene", Qt::QueuedConnection,
				  Q_ARG(VUKSource, source), Q_ARG(bool, false));
}

void scene_item_added(void *data, calldata *params)
{
	auto *item = static_cast<vuk_sceneitem *>(calldata_ptr(params, "item"));
	// AutoConnection calls the slot directly when the signal comes from the window's own thread
	// and queues it otherwise.
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "AddSceneItem", Qt::AutoConnection,
				  Q_ARG(VUKSceneItem, VUKSceneItem(item)));
}

// The slot is looked up by its text at run time, so renaming it in the window class without
// changing the string here still compiles but breaks the call.
void scene_invoke(void *data, calldata *params, const char *slot)
{
	auto *scene = static_cast<vuk_scene *>(calldata_ptr(params, "scene"));
	QMetaObject::invokeMethod(static_cast<QObject *>(data), slot, Qt::AutoConnection,
				  Q_ARG(VUKScene, VUKScene(scene)));
}

void scene_reordered(void *data, calldata *params)
{
	scene_invoke(data, params, "ReorderSources");
}

void scene_refreshed(void *data, calldata *params)
{
	scene_invoke(data, params, "RefreshSources");
}

bool add_existing_item(vuk_scene *, vuk_sceneitem *item, void *data)
{
	static_cast<std::vector<VUKSceneItem> *>(data)->emplace_back(item);
	return true;
}

} // namespace

void VUKBasic::AddScene(const VUKSource &source)
{
	qRegisterMetaType<SignalContainer<VUKScene>>("SignalContainer<VUKScene>");
	vuk_scene *scene = vuk_scene_from_source(source);
	if (!scene)
		return;
	const char *name = vuk_source_get_name(source);

	auto *entry = new QListWidgetItem(QString::fromUtf8(name));
	entry->setData(Qt::UserRole, QVariant::fromValue(VUKScene(scene)));
	// The new entry goes right below the current one: with row 2 current it becomes row 3, and
	// with no current row (-1) it becomes row 0.
	ui->scenes->insertItem(ui->scenes->currentRow() + 1, entry);

	vuk_hotkey_register_source(source, "VUKBasic.SelectScene", LocaleText("Basic.Hotkeys.SelectScene"),
				   select_scene_hotkey, source.Get());

	signal_handler *handler = vuk_source_get_signal_handler(source);
	QObject *receiver = this;
	// The variant stores a copy of this container. The handlers are shared pointers, so the copy
	// keeps the same connections alive after the local one is gone.
	SignalContainer<VUKScene> container;
	container.ref = scene;
	container.handlers.push_back(std::make_shared<VUKSignal>(handler, "item_add", scene_item_added, receiver));
	container.handlers.push_back(std::make_shared<VUKSignal>(handler, "reorder", scene_reordered, receiver));
	container.handlers.push_back(std::make_shared<VUKSignal>(handler, "refresh", scene_refreshed, receiver));
	entry->setData(scene_signals_role, QVariant::fromValue(container));

	// Items the scene had before "item_add" was connected are added by hand. They are collected
	// first so that AddSceneItem runs outside the enumeration.
	std::vector<VUKSceneItem> items;
	vuk_scene_enum_items(scene, add_existing_item, &items);
	for (const VUKSceneItem &item : items)
		AddSceneItem(item);

	SaveProject();
	if (disableSaving == 0) {
		blog(LOG_INFO, "User added scene '%s'", name);
		VUKProjector::UpdateMultiviewProjectors();
	}
	OnEvent(VUK_FRONTEND_EVENT_SCENE_LIST_CHANGED);
}

void VUKBasic::RemoveScene(const VUKSource &source)
{
	// A source that is not a scene skips the loop, but the steps after it still run.
	vuk_scene *scene = vuk_scene_from_source(source);
	for (int row = 0; scene && row < ui->scenes->count(); row++) {
		QListWidgetItem *entry = ui->scenes->item(row);
		VUKSceneAutoRelease held(GetSceneFromListItem(entry));
		if (held.Get() != scene)
			continue;
		// The sources model shows the current scene's items, so it is emptied only when that scene
		// goes.
		if (entry == ui->scenes->currentItem())
			ui->sources->GetModel()->Clear();
		// Deleting a QListWidgetItem also takes it out of the list. The loop must end here, as the
		// entry is gone and the rows have shifted.
		delete entry;
		break;
	}
	DropRemovedSceneFromProgram(source);
	if (disableSaving == 0) {
		collectionDirty = true;
		// Queued, so the save runs from the event loop after this removal has finished.
		QMetaObject::invokeMethod(this, "SaveProjectDeferred", Qt::QueuedConnection);
		blog(LOG_INFO, "User Removed scene '%s'", vuk_source_get_name(source));
		VUKProjector::UpdateMultiviewProjectors();
	}
	OnEvent(VUK_FRONTEND_EVENT_SCENE_LIST_CHANGED);
}
