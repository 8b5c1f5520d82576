// A projector: a top-level display window showing one picture (a source, a scene, the preview,
// the program or the multiview) in a window or full screen on a monitor. Drawing, its menu and the
// multiview's contents come with the projectors' own work; this is the window and its class-wide
// multiview list.
#pragma once

#include "main-window/core-refs.hpp"
#include "main-window/vuk-qt-display.hpp"
#include "libvuk/util/calldata.h"
#include "main-window/vuk-signal.hpp"

#include <vector>

enum class ProjectorType {
	Source = 0,
	Scene = 1,
	Preview = 2,
	StudioProgram = 3,
	Multiview = 4,
};

class VUKProjector : public VUKQTDisplay {
	Q_OBJECT

      public:
	VUKProjector(vuk_source *source, int monitor, ProjectorType type);
	~VUKProjector() override;

	ProjectorType GetProjectorType() const { return type; }
	int GetMonitor() const { return monitor; }
	vuk_weak_source *GetSource() const { return source.Get(); }
	bool IsAlwaysOnTop() const { return alwaysOnTop; }
	bool IsAlwaysOnTopOverridden() const { return alwaysOnTopOverridden; }
	void UpdateTitle(const QString &name);
	void SetMonitor(int monitor);

	// Refreshes every open multiview projector.
	static void UpdateMultiviewProjectors();

      protected:
	void closeEvent(QCloseEvent *event) override;

      public slots:
	void AlwaysOnTopToggled(bool alwaysOnTop);

      private slots:
	void EscapeTriggered();
	void RenameProjector(QString oldName, QString newName);

      private:
	static void SourceRenamed(void *data, calldata *params);
	static void SourceDestroyed(void *data, calldata *params);
	void UpdateMultiview();

	VUKWeakSource source;
	std::vector<VUKSignal> sourceSignals;
	bool alwaysOnTop = false;
	bool alwaysOnTopOverridden = false;
	int monitor = -1;
	ProjectorType type;

	static std::vector<VUKProjector *> multiviewProjectors;
};
