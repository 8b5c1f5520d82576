// A projector: a top-level display window showing one picture (a source, a scene, the preview,
// the program or the multiview) in a window or full screen on a monitor.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-qt-display.hpp"
#include "libvuk/util/calldata.h"
#include "common/vuk-signal.hpp"

#include <QPointer>
#include <QRect>
#include <QScreen>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class Multiview;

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
	// A new reference to the projected source; the caller releases it.
	vuk_source *GetSource() const;
	bool IsAlwaysOnTop() const { return alwaysOnTop; }
	bool IsAlwaysOnTopOverridden() const { return alwaysOnTopOverridden; }
	Multiview *GetMultiview() const { return multiview.get(); }
	void UpdateTitle(const QString &name);
	void SetMonitor(int monitor);
	void UpdateCursor();
	// Keeps the window above others, or not, without moving, resizing or activating it.
	void ApplyAlwaysOnTop(bool onTop);
	void UpdateMultiview();

	// Refreshes every open multiview projector.
	static void UpdateMultiviewProjectors();
	// Draw callbacks, on the graphics thread.
	static void Render(void *data, uint32_t cx, uint32_t cy);
	static void RenderMultiview(void *data, uint32_t cx, uint32_t cy);

      protected:
	void mousePressEvent(QMouseEvent *event) override;
	void mouseDoubleClickEvent(QMouseEvent *event) override;
	void closeEvent(QCloseEvent *event) override;

      public slots:
	void AlwaysOnTopToggled(bool alwaysOnTop);

      private slots:
	void EscapeTriggered();
	void OpenFullScreenProjector();
	void ResizeToContent();
	void OpenWindowedProjector();
	void ScreenRemoved(QScreen *screen);
	void RenameProjector(QString oldName, QString newName);

      private:
	static void SourceRenamed(void *data, calldata *params);
	static void SourceDestroyed(void *data, calldata *params);
	void ShowContextMenu();
	QString SourceName() const;
	// The size of the picture: the source's, or the base canvas's without a source.
	QSize TargetSize() const;
	// For the preview: in studio mode the preview scene is projected, else the program.
	void FollowPreviewScene();

	// The preview projector's draw changes it on the graphics thread.
	mutable std::mutex sourceMutex;
	VUKWeakSource source;
	std::vector<VUKSignal> sourceSignals;
	bool alwaysOnTop = false;
	bool alwaysOnTopOverridden = false;
	int monitor = -1;
	ProjectorType type;
	std::unique_ptr<Multiview> multiview;
	std::atomic<bool> ready{false};
	QRect windowedGeometry;
	// The screen a full-screen projector covers; Qt has moved the window off a removed one already.
	QPointer<QScreen> fullScreenOn;

	static std::vector<VUKProjector *> multiviewProjectors;
	static bool mouseSwitching;
	static bool transitionOnDoubleClick;
};
