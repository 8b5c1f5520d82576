// Clearing everything the current collection made before another one loads and at shutdown, and
// checking that the core really destroyed it: a survivor means someone still holds a reference.
#include "main-window/vuk-basic.hpp"

#include "main-window/outputs/basic-output-handler.hpp"
#include "common/clear-list-items.hpp"
#include "main-window/collections/scene-data-scope.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/studio/vuk-projector.hpp"

#include "libvuk/vuk.h"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <QDialog>

namespace {

bool remove_each_source(void *, vuk_source *source)
{
	vuk_source_remove(source);
	return true;
}

bool collect_source_name(void *data, vuk_source *source)
{
	static_cast<std::vector<std::string> *>(data)->emplace_back(vuk_source_get_name(source));
	return true;
}

// Destroying sources posts the queued calls of their signal handlers, which must run before the
// core's destruction can finish.
void wait_for_destruction()
{
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	do {
		QCoreApplication::sendPostedEvents();
	} while (vuk_wait_for_destroy_queue());
	QCoreApplication::sendPostedEvents();
}

} // namespace

void VUKBasic::ClearSceneData()
{
	const SceneDataScope scope(*this);
	disableSaving++;
	setCursor(Qt::WaitCursor);

	for (QDialog *dialog : findChildren<QDialog *>())
		dialog->close();
	if (remux)
		remux->close();

	ClearListItems(ui->scenes);
	ui->sources->GetModel()->Clear();
	ClearQuickTransitions();
	currentTransitionUuid.clear();
	transitionsByUuid.clear();
	transitionUuids.clear();
	transitionUuidByName.clear();
	safeModeTransitions.clear();
	transitionSignals.clear();
	fadeTransition = cutTransition = nullptr;
	emit TransitionsCleared();

	ClearProjectors();

	for (uint32_t channel = 0; channel < MAX_CHANNELS; channel++)
		vuk_set_output_source(channel, nullptr);

	if (vcamEnabled && outputHandler) {
		vcamConfig.type = VCamOutputKind::Program;
		outputHandler->UpdateVirtualCamOutputSource();
	}

	moduleSaveData = nullptr;

	lastProgramScene = nullptr;
	programScene = nullptr;
	lastScene = nullptr;
	swapScene = nullptr;
	fadeToBlackScene = nullptr;
	overridingTransition = false;
	clipboard.clear();
	copyFiltersSource = nullptr;

	vuk_enum_scenes(remove_each_source, nullptr);
	vuk_enum_sources(remove_each_source, nullptr);
	for (const OwnedCanvas &canvas : canvases)
		vuk_canvas_enum_scenes(canvas, remove_each_source, nullptr);

	// An entry the window cannot take out (an empty one) must not keep the loop going.
	while (!canvases.empty())
		if (!RemoveCanvas(VUKCanvas(canvases.back().Get())))
			canvases.pop_back();

	OnEvent(VUK_FRONTEND_EVENT_SCENE_COLLECTION_CLEANUP);
	undoStack.clear();

	wait_for_destruction();
	unsetCursor();

	std::vector<std::string> survivors;
	vuk_enum_sources(collect_source_name, &survivors);
	if (survivors.empty()) {
		disableSaving--;
		blog(LOG_INFO, "All scene data cleared");
		blog(LOG_INFO, "------------------------------------------------");
		return;
	}
	if (!clearingFailed) {
		std::string list;
		for (const std::string &name : survivors)
			list += "\n- " + name;
		blog(LOG_ERROR, "Not all sources were cleared when clearing scene data:\n%s\n", list.c_str());
	}
	clearingFailed = true;
}
