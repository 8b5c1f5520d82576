// The properties window of one source: a live preview above a properties view over the source's
// own settings, which Cancel puts back as they were at opening and OK records as one undo step.
#pragma once

#include "common/core-refs.hpp"
#include "common/main-window-host.hpp"
#include "common/scene-host.hpp"
#include "common/vuk-signal.hpp"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

class QAbstractButton;
class VUKEventFilter;
class VUKPropertiesView;
class VUKQTDisplay;

namespace Ui {
class VUKBasicProperties;
}

class VUKBasicProperties : public QDialog {
	Q_OBJECT

      public:
	VUKBasicProperties(QWidget *parent, VUKSource source);
	~VUKBasicProperties() override;

	VUKPropertiesView *View() const { return view; }
	// The undo and redo step of an accepted edit: puts the recorded settings back on the source of
	// their "undo_uuid" and makes the scene of sceneUuid current again.
	static void UndoRedoSettings(SceneHost *main, const std::string &sceneUuid, const std::string &data);

      private slots:
	void on_buttonBox_clicked(QAbstractButton *button);
	void restoreDefaultsClicked();
	void previewTransitionClicked();

      public slots:
	void reject() override;

      protected:
	void closeEvent(QCloseEvent *event) override;
	// A move may take the window to a screen of another colour space.
	void moveEvent(QMoveEvent *event) override;

      private:
	static void SourceRemoved(void *data, calldata *params);
	static void SourceRenamed(void *data, calldata *params);
	static void UpdateProperties(void *data, calldata *params);
	static void RenderSourcePreview(void *data, uint32_t cx, uint32_t cy);
	static void RenderTransitionPreview(void *data, uint32_t cx, uint32_t cy);

	void CreatePreviewScenes();
	void ResyncTransitionPreview();
	void AddDrawCallback(void (*draw)(void *, uint32_t, uint32_t));
	bool AskToKeepChanges();
	void RecordAcceptedEdit();
	void FinishClose();
	void RemoveDrawCallbacks();

	HostPointer<SceneHost> mainWindow;
	std::unique_ptr<Ui::VUKBasicProperties> ui;
	bool changesAccepted = false;
	VUKSource source;
	VUKSignal removeConnection;
	VUKSignal renameConnection;
	VUKSignal updatePropertiesConnection;
	VUKDataAutoRelease savedSettings;
	VUKPropertiesView *view = nullptr;
	VUKSource previewSceneA;
	VUKSource previewSceneB;
	VUKSource previewTransition;
	bool previewTowardsB = true;
	std::unique_ptr<VUKEventFilter> shortcutFilter;
};
