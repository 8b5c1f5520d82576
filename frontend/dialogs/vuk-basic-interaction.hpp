// The interaction window: shows one source live and forwards the mouse, wheel, focus and key
// input on its display to the source, in the source's own pixel coordinates.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"

#include <QDialog>
#include <QPoint>

#include <memory>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class VUKEventFilter;

namespace Ui {
class VUKBasicInteraction;
}

// The modifier bits of the records handed to interactive sources.
enum VUKInteractionFlags : uint32_t {
	VUKInteractionShift = 0x2,
	VUKInteractionControl = 0x4,
	VUKInteractionAlt = 0x8,
	VUKInteractionLeftButton = 0x10,
	VUKInteractionMiddleButton = 0x20,
	VUKInteractionRightButton = 0x40,
	VUKInteractionKeypad = 0x200,
};

enum VUKMouseButton : int32_t {
	VUKMouseLeft = 0,
	VUKMouseMiddle = 1,
	VUKMouseRight = 2,
};

class VUKBasicInteraction : public QDialog {
	Q_OBJECT

      public:
	VUKBasicInteraction(QWidget *parent, VUKSource source);
	~VUKBasicInteraction() override;

	VUKEventFilter *BuildEventFilter();

      protected:
	void closeEvent(QCloseEvent *event) override;
	// A move may take the window to a screen of another colour space.
	void moveEvent(QMoveEvent *event) override;

      private:
	struct SourcePosition {
		int x;
		int y;
		bool inside;
	};

	static void SourceRemoved(void *data, calldata *params);
	static void SourceRenamed(void *data, calldata *params);
	static void DrawPreview(void *data, uint32_t cx, uint32_t cy);

	SourcePosition MapToSource(QPoint position) const;
	bool HandleMouseClick(QMouseEvent *event);
	bool HandleMouseMove(QEvent *event);
	bool HandleMouseWheel(QWheelEvent *event);
	bool HandleFocus(QEvent *event);
	bool HandleKey(QKeyEvent *event);
	void RemoveDrawCallback();

	std::unique_ptr<Ui::VUKBasicInteraction> ui;
	VUKSource source;
	VUKSignal removeConnection;
	VUKSignal renameConnection;
	std::unique_ptr<VUKEventFilter> inputFilter;
};
