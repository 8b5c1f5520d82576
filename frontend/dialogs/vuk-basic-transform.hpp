// The transform window of one scene item: every field writes the item at once, changes from
// elsewhere flow back, the window follows the watched scene's selection, and closing records one
// undo step for what changed meanwhile.
#pragma once

#include "dialogs/alignment-selector.hpp"
#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QListWidgetItem;
class SceneHost;

namespace Ui {
class VUKBasicTransform;
}

class VUKBasicTransform : public QDialog {
	Q_OBJECT

      public:
	VUKBasicTransform(vuk_sceneitem *item, QWidget *parent);
	~VUKBasicTransform() override;

	vuk_sceneitem *EditedItem() const { return editedItem; }
	AlignmentSelector *PositionAlignmentSelector() const { return positionAlignmentSelector; }
	AlignmentSelector *BoundsAlignmentSelector() const { return boundsAlignmentSelector; }

      public slots:
	void refreshControls();
	void setItemQt(VUKSceneItem newItem);
	void onAlignChanged(int index);
	void onBoundsType(int index);
	void onControlChanged();
	void onCropChanged();
	// Only the sections and Reset: Close stays usable.
	void setEnabled(bool enable);
	void onSceneChanged(QListWidgetItem *current, QListWidgetItem *prev);

      private:
	static void OnItemTransform(void *data, calldata *params);
	static void OnItemRemoved(void *data, calldata *params);
	static void OnItemSelected(void *data, calldata *params);
	static void OnItemDeselected(void *data, calldata *params);
	static void OnItemLocked(void *data, calldata *params);

	void WatchScene(vuk_scene *scene);
	void SwitchToItem(vuk_sceneitem *item);
	std::string CurrentSceneStates() const;

	std::unique_ptr<Ui::VUKBasicTransform> ui;
	QPointer<AlignmentSelector> positionAlignmentSelector;
	QPointer<AlignmentSelector> boundsAlignmentSelector;
	SceneHost *mainWindow;
	VUKSceneItem editedItem;
	std::vector<VUKSignal> sceneSignals;
	std::string stateAtOpen;
	bool writingToItem = false;
	bool refreshingControls = false;
};
