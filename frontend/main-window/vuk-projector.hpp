// A projector: a top-level display window showing one picture (a source, a scene, the preview,
// the program or the multiview) in a window or full screen on a monitor. Drawing, its menu and the
// multiview's contents come with the projectors' own work; this is the window and its class-wide
// multiview list.
#pragma once

#include "main-window/core-refs.hpp"
#include "main-window/vuk-qt-display.hpp"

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
	void UpdateTitle(const QString &name);
	void SetMonitor(int monitor);

	// Refreshes every open multiview projector.
	static void UpdateMultiviewProjectors();

      private slots:
	void EscapeTriggered();

      private:
	void UpdateMultiview();

	VUKWeakSource source;
	int monitor = -1;
	ProjectorType type;

	static std::vector<VUKProjector *> multiviewProjectors;
};
