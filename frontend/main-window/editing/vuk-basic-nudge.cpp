// Moving the selected items with the arrow keys; presses less than a second apart share one undo
// action, recorded a second after the last of them.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "libvuk/vuk.h"
#include "main-window/preview/move-selected-items.hpp"
#include "main-window/preview/preview-geometry.hpp"
#include "main-window/scene-transform-states.hpp"
#include "main-window/preview/vuk-basic-preview.hpp"

#include "ui_VUKBasic.h"

#include <QTimer>

namespace {

// The first press of a series saves the scene's transforms as JSON and creates a single-shot
// timer; later presses restart the timer and move the items. When it fires, the transforms are
// saved again as the redo side, one undo action is added and the flag is cleared, so the next
// press opens a new series.
std::string TransformStatesJson(vuk_scene *scene)
{
	VUKDataAutoRelease states(vuk_scene_save_transform_states(scene, true));
	return states ? vuk_data_get_json(states) : "";
}

} // namespace

void VUKBasic::Nudge(int distance, int direction)
{
	if (ui->preview->Locked())
		return;
	const vec2 offset = NudgeOffset(distance, direction);
	vuk_scene *scene = currentScene.load();
	if (!recentNudge) {
		recentNudge = true;
		// Saved before the move and captured by value, since the timeout runs after this call has
		// returned.
		const std::string before = TransformStatesJson(scene);
		nudgeTimer = new QTimer(this);
		connect(nudgeTimer.data(), &QTimer::timeout, this,
			[this, before] { CreateTransformUndoAction(before); });
		connect(nudgeTimer.data(), &QTimer::timeout, nudgeTimer.data(), &QObject::deleteLater);
		nudgeTimer->setSingleShot(true);
	}
	if (nudgeTimer) {
		// Restarting extends the series: presses at 0, 600 and 1200 ms give one action at about
		// 2200 ms.
		nudgeTimer->stop();
		nudgeTimer->start(1000);
	} else {
		blog(LOG_ERROR, "No nudge timer!");
	}
	MoveSelectedItems(scene, offset);
}

void VUKBasic::CreateTransformUndoAction(const std::string &undoData)
{
	vuk_scene *scene = currentScene.load();
	// Read when the series ends, so it holds the sum of its moves.
	const std::string redoData = TransformStatesJson(scene);
	const QString name =
		LocaleString("Undo.Transform").arg(QString::fromUtf8(vuk_source_get_name(vuk_scene_get_source(scene))));
	auto restore = [this](const std::string &data) { RestoreSceneTransformStates(this, data); };
	undoStack.add_action(name, restore, restore, undoData, redoData, false);
	recentNudge = false;
}
