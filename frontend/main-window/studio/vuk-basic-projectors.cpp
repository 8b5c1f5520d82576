// The main window's projectors: opening them from menus and records, closing them, and the list
// saved with the scene collection.
#include "main-window/vuk-basic.hpp"

#include "app/vuk-app.hpp"
#include "app/window-position.hpp"
#include "common/locale-string.hpp"
#include "libvuk/vuk.h"
#include "main-window/frontend-api/saved-projector-info.hpp"
#include "main-window/studio/vuk-projector.hpp"

#include "ui_VUKBasic.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

// The monitor an opening menu entry carries.
int SenderMonitor(QObject *sender)
{
	// A sender without the property gives 0, the first screen.
	return sender ? sender->property("monitor").toInt() : 0;
}

// Saving and loading both ask this, so a name is stored for just the types that look one up again.
bool NamesItsSource(ProjectorType type)
{
	return type == ProjectorType::Source || type == ProjectorType::Scene;
}

} // namespace

// Monitor -1 is a window; screens are counted up to ten.
VUKProjector *VUKBasic::OpenProjector(vuk_source *source, int monitor, ProjectorType type)
{
	// With two screens, -1, 0 and 1 pass. Callers must expect null, for instance when a saved
	// record names a screen that is no longer connected.
	if (monitor > 9 || monitor > int(QGuiApplication::screens().size()) - 1)
		return nullptr;
	// Projectors deleted elsewhere leave null entries. They must go first, as the loops below use
	// each entry without a check.
	std::erase_if(projectors, [](const QPointer<VUKProjector> &projector) { return projector.isNull(); });
	// Windows share the number -1 and do not replace one another; only a real screen is cleared
	// for the newcomer.
	if (monitor >= 0 && config_get_bool(App()->GetUserConfig(), "BasicWindow", "CloseExistingProjectors")) {
		for (auto it = projectors.rbegin(); it != projectors.rend(); ++it)
			if ((*it)->GetMonitor() == monitor)
				(*it)->deleteLater();
		// The closed projectors live on until the event loop deletes them, so they are taken off
		// the list now.
		std::erase_if(projectors, [monitor](const QPointer<VUKProjector> &projector) {
			return projector->GetMonitor() == monitor;
		});
	}
	auto *projector = new VUKProjector(source, monitor, type);
	projectors.emplace_back(projector);
	return projector;
}

// A projector not on the list is ignored, so a repeated call does nothing. Deletion is deferred,
// which lets a projector ask for its own removal from one of its handlers.
void VUKBasic::DeleteProjector(VUKProjector *projector)
{
	const auto found = std::find(projectors.begin(), projectors.end(), projector);
	if (found == projectors.end())
		return;
	projector->deleteLater();
	projectors.erase(found);
}

void VUKBasic::ClearProjectors()
{
	// Deletes at once, unlike DeleteProjector, so no projector is left when this returns. Entries
	// that are already null are harmless to delete.
	for (const QPointer<VUKProjector> &projector : projectors)
		delete projector.data();
	projectors.clear();
}

void VUKBasic::OpenPreviewProjector()
{
	OpenProjector(nullptr, SenderMonitor(sender()), ProjectorType::Preview);
}

void VUKBasic::OpenSourceProjector()
{
	// Without a current item nothing opens. The item is held in a local for the length of the
	// call.
	if (const VUKSceneItem item = GetCurrentSceneItem())
		OpenProjector(vuk_sceneitem_get_source(item), SenderMonitor(sender()), ProjectorType::Source);
}

void VUKBasic::OpenSceneProjector()
{
	if (vuk_source *scene = vuk_scene_get_source(currentScene))
		OpenProjector(scene, SenderMonitor(sender()), ProjectorType::Scene);
}

void VUKBasic::OpenMultiviewProjector()
{
	OpenProjector(nullptr, SenderMonitor(sender()), ProjectorType::Multiview);
}

void VUKBasic::UpdateMultiviewProjectorMenu()
{
	QMenu *menu = ui->multiviewProjectorMenu;
	// Rebuilt from nothing on each call, so entries do not pile up and the screens listed are
	// current.
	menu->clear();
	FillProjectorMonitorMenu(menu, this, &VUKBasic::OpenMultiviewProjector);
	menu->addSeparator();
	menu->addAction(LocaleString("Projector.Window"), this, &VUKBasic::openMultiviewWindow);
}

void VUKBasic::OpenSourceWindow()
{
	if (const VUKSceneItem item = GetCurrentSceneItem())
		OpenProjector(vuk_sceneitem_get_source(item), -1, ProjectorType::Source);
}

void VUKBasic::OpenSceneWindow()
{
	if (vuk_source *scene = vuk_scene_get_source(currentScene))
		OpenProjector(scene, -1, ProjectorType::Scene);
}

void VUKBasic::OpenSavedProjector(SavedProjectorInfo *info)
{
	VUKSourceAutoRelease source;
	if (NamesItsSource(info->type)) {
		// A record whose source no longer exists opens nothing.
		source = vuk_get_source_by_name(info->name.c_str());
		if (!source)
			return;
	}
	VUKProjector *projector = OpenProjector(source, info->monitor, info->type);
	// Saved geometry matters only to windows; a projector on a screen takes its place from the
	// monitor number.
	if (!projector || info->geometry.empty() || info->monitor >= 0)
		return;

	projector->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(info->geometry)));
	// The saved place may lie on a screen that has gone. The window is then centred on the primary
	// screen at the main window's size.
	if (!WindowPositionValid(projector->normalGeometry())) {
		const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
		projector->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), available));
	}
	// Applied only when the record holds a choice of its own; otherwise the projector keeps the
	// setting it opened with.
	if (info->alwaysOnTopOverridden)
		projector->AlwaysOnTopToggled(info->alwaysOnTop);
}

VUKDataArrayAutoRelease VUKBasic::SaveProjectors()
{
	VUKDataArrayAutoRelease array = vuk_data_array_create();
	for (const QPointer<VUKProjector> &projector : projectors) {
		if (!projector)
			continue;
		VUKDataAutoRelease record = vuk_data_create();
		const ProjectorType type = projector->GetProjectorType();
		if (NamesItsSource(type)) {
			VUKSourceAutoRelease source = projector->GetSource();
			vuk_data_set_string(record, "name", source ? vuk_source_get_name(source) : "");
		}
		vuk_data_set_int(record, "monitor", projector->GetMonitor());
		// Stored as a plain number and cast back on loading, so renumbering the projector types
		// would change what existing records open.
		vuk_data_set_int(record, "type", int(type));
		// The geometry is binary, so it is written as base64 text and decoded in
		// OpenSavedProjector.
		vuk_data_set_string(record, "geometry", projector->saveGeometry().toBase64().constData());
		// Left out when not overridden; the loader then reads false, which the flag below tells it
		// to ignore.
		if (projector->IsAlwaysOnTopOverridden())
			vuk_data_set_bool(record, "alwaysOnTop", projector->IsAlwaysOnTop());
		vuk_data_set_bool(record, "alwaysOnTopOverridden", projector->IsAlwaysOnTopOverridden());
		vuk_data_array_push_back(array, record);
	}
	return array;
}

void VUKBasic::LoadSavedProjectors(vuk_data_array *array)
{
	const size_t count = vuk_data_array_count(array);
	// Records open in their saved order, and one that cannot be opened does not stop those after
	// it.
	for (size_t index = 0; index < count; index++) {
		VUKDataAutoRelease record = vuk_data_array_item(array, index);
		SavedProjectorInfo info;
		info.type = ProjectorType(vuk_data_get_int(record, "type"));
		info.monitor = int(vuk_data_get_int(record, "monitor"));
		info.geometry = vuk_data_get_string(record, "geometry");
		info.name = vuk_data_get_string(record, "name");
		info.alwaysOnTop = vuk_data_get_bool(record, "alwaysOnTop");
		info.alwaysOnTopOverridden = vuk_data_get_bool(record, "alwaysOnTopOverridden");
		OpenSavedProjector(&info);
	}
}
