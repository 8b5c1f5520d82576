// The main window's side of the preview: placing the picture, the scaling modes and their menu,
// zoom and scroll limits, switching the preview off and on, nudging with the arrow keys and sizing
// the canvas to a source.
#include "frontend/preview/preview-fixture.hpp"

#include "libvuk/vuk.h"
#include "main-window/scenes/scene-item-selection.hpp"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "support/wait-until.hpp"

#include "ui_VUKBasic.h"

#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives the main window through its preview widget, form actions and slots invoked by name, then
// reads back the placement, scaling level, configuration and undo stack. The expected numbers rest
// on a preview of 1000 by 600, a canvas of 1920 by 1080 and an output of 1280 by 720. The
// picture's left and top are half the preview minus half the scaled picture plus the scroll
// offset: at full size 500 - 960 = -460 and 300 - 540 = -240.
class PreviewDisplay : public PreviewTest {
      protected:
	// Passes the running video core's canvas size to the layout slot, then emits the preview's own
	// resize signal so that its listeners run too. A failed assertion leaves only this helper, not
	// the calling test.
	void Resize()
	{
		vuk_video_info ovi = {};
		ASSERT_TRUE(vuk_get_video_info(&ovi));
		QMetaObject::invokeMethod(window.get(), "ResizePreview", Q_ARG(uint32_t, ovi.base_width),
					  Q_ARG(uint32_t, ovi.base_height));
		emit Preview()->DisplayResized();
	}

	// Goes through the combo box as a user would: 0 fits the window, 1 takes the canvas size, 2
	// the output size. Setting the index that is already current emits no change signal.
	void ScalingMode(int mode) { window->Form()->previewScalingMode->setCurrentIndex(mode); }

	// Compares whole key sequences, so Shift+Down finds a different action from Down. An unbound
	// key gives null; the tests pass bound keys only.
	QAction *NudgeAction(QKeySequence key) const
	{
		for (QAction *action : Preview()->actions())
			if (action->shortcut() == key)
				return action;
		return nullptr;
	}
};

} // namespace

TEST_F(PreviewDisplay, FitToWindowPlacesTheCanvasInTheMiddleWithAMargin)
{
	QSignalSpy scaling(Preview(), &VUKBasicPreview::scalingChanged);
	Resize();
	EXPECT_EQ(window->previewX, 10);
	// The scaled height of 551.25 counts as 551 and its half as 275 whole pixels, so the top is
	// 300 - 275 = 25.
	EXPECT_EQ(window->previewY, 25);
	EXPECT_FLOAT_EQ(window->previewScale, 980.0f / 1920.0f);
	EXPECT_FLOAT_EQ(Preview()->GetScalingAmount(), window->previewScale);
	// Thirty-two levels make a factor of 8, about 1.067 each, so the fitted 0.5104 lies at -10.35
	// and reads as -10.
	EXPECT_EQ(Preview()->GetScalingLevel(), -10);
	EXPECT_EQ(scaling.count(), 1);
	EXPECT_FALSE(window->Form()->actionPreviewResetZoom->isEnabled());
}

TEST_F(PreviewDisplay, CanvasAndOutputScalingFixTheAmountAndWindowScalingReturnsToFit)
{
	QSignalSpy fixed(Preview(), &VUKBasicPreview::fixedScalingChanged);
	ScalingMode(1);
	EXPECT_TRUE(Preview()->IsFixedScaling());
	EXPECT_FLOAT_EQ(window->previewScale, 1.0f);
	EXPECT_EQ(window->previewX, -460);
	EXPECT_EQ(window->previewY, -240);
	EXPECT_EQ(Preview()->GetScalingLevel(), 0);

	ScalingMode(2);
	EXPECT_FLOAT_EQ(window->previewScale, 1280.0f / 1920.0f);
	EXPECT_EQ(Preview()->GetScalingLevel(), -6);

	// A leftover offset would shift the fitted picture, so returning to fit must clear it.
	Preview()->SetScrollOffset(Vec2(40, 30));
	ScalingMode(0);
	EXPECT_FALSE(Preview()->IsFixedScaling());
	EXPECT_FLOAT_EQ(Preview()->GetScrollOffset().x, 0.0f);
	EXPECT_FLOAT_EQ(window->previewScale, 980.0f / 1920.0f);
	// Three mode changes give two signals, because going from canvas to output stays fixed.
	ASSERT_EQ(fixed.count(), 2);
	EXPECT_TRUE(fixed[0][0].toBool());
	EXPECT_FALSE(fixed[1][0].toBool());
}

TEST_F(PreviewDisplay, ZoomingInFromFitContinuesFromTheFittedLevelUpToEightTimes)
{
	Resize();
	Preview()->IncrementScalingLevel();
	EXPECT_TRUE(Preview()->IsFixedScaling());
	EXPECT_EQ(Preview()->GetScalingLevel(), -9);
	EXPECT_FLOAT_EQ(window->previewScale, ScalingAmountOfLevel(-9));

	// From -9 the top level is 41 steps away, so the last four must have no effect.
	for (int i = 0; i < 45; i++)
		Preview()->IncrementScalingLevel();
	EXPECT_EQ(Preview()->GetScalingLevel(), 32);
	EXPECT_NEAR(window->previewScale, 8.0f, 1e-4);
	EXPECT_FALSE(window->Form()->previewZoomInButton->isEnabled());
	EXPECT_TRUE(window->Form()->previewZoomOutButton->isEnabled());
	EXPECT_TRUE(window->Form()->actionPreviewResetZoom->isEnabled());

	Preview()->SetScrollOffset(Vec2(100, 100));
	// Resetting goes to full size, not back to fit, and also drops the offset of 100: previewX is
	// the centred -460 again.
	Preview()->ResetScalingLevel();
	EXPECT_TRUE(Preview()->IsFixedScaling());
	EXPECT_EQ(Preview()->GetScalingLevel(), 0);
	EXPECT_FLOAT_EQ(window->previewScale, 1.0f);
	EXPECT_EQ(window->previewX, -460);
	EXPECT_FALSE(window->Form()->actionPreviewResetZoom->isEnabled());

	// The bottom level is -32, an eighth, so the last eight of these steps have no effect.
	for (int i = 0; i < 40; i++)
		Preview()->DecrementScalingLevel();
	EXPECT_NEAR(window->previewScale, 0.125f, 1e-5);
	EXPECT_FALSE(window->Form()->previewZoomOutButton->isEnabled());
}

TEST_F(PreviewDisplay, ScrollingStopsWhenThePictureEdgeReachesTheMiddle)
{
	window->resize(1600, 1000);
	Preview()->setFixedSize(1000, 600);
	window->show();
	ScalingMode(1);
	// Bar and picture move in opposite directions: -5000 asks for an offset of +5000 and is held
	// at 960, half the canvas width, while 200 is within the vertical limit of 540 and passes as
	// -200.
	Preview()->XScrollBarMoved(-5000);
	Preview()->YScrollBarMoved(200);
	EXPECT_FLOAT_EQ(Preview()->GetScrollOffset().x, 960.0f);
	EXPECT_FLOAT_EQ(Preview()->GetScrollOffset().y, -200.0f);
	// -460 + 960 = 500 puts the picture's left edge at the middle of the preview.
	EXPECT_EQ(window->previewX, -460 + 960);
	EXPECT_EQ(window->previewY, -240 - 200);
	const QScrollBar *bar = window->Form()->previewXScrollBar;
	EXPECT_EQ(bar->minimum(), -960);
	EXPECT_EQ(bar->maximum(), 960);
	EXPECT_EQ(bar->pageStep(), 1000);
	EXPECT_EQ(bar->value(), -960);
	EXPECT_EQ(window->Form()->previewYScrollBar->maximum(), 540);

	ScalingMode(0);
	EXPECT_EQ(bar->maximum(), 0);
	EXPECT_EQ(bar->minimum(), 0);
}

TEST_F(PreviewDisplay, TheScalingMenuNamesTheSizesAndChecksTheModeInUse)
{
	QMetaObject::invokeMethod(window.get(), "on_scalingMenu_aboutToShow");
	const Ui::VUKBasic *ui = window->Form();
	EXPECT_EQ(ui->actionScaleCanvas->text().toStdString(), "Canvas (1920x1080)");
	EXPECT_EQ(ui->actionScaleOutput->text().toStdString(), "Output (1280x720)");
	EXPECT_TRUE(ui->actionScaleOutput->isVisible());
	EXPECT_TRUE(ui->actionScaleWindow->isChecked());

	ui->actionScaleOutput->trigger();
	// The slot refreshes the check marks, so it has to run again after the mode has changed.
	QMetaObject::invokeMethod(window.get(), "on_scalingMenu_aboutToShow");
	EXPECT_FALSE(ui->actionScaleWindow->isChecked());
	EXPECT_FALSE(ui->actionScaleCanvas->isChecked());
	EXPECT_TRUE(ui->actionScaleOutput->isChecked());

	config_set_uint(window->Config(), "Video", "OutputCX", 1920);
	config_set_uint(window->Config(), "Video", "OutputCY", 1080);
	// With the output at the canvas size both entries would give the same scale, so the output
	// entry is hidden.
	ASSERT_EQ(window->ResetVideo(), 0);
	QMetaObject::invokeMethod(window.get(), "on_scalingMenu_aboutToShow");
	EXPECT_FALSE(ui->actionScaleOutput->isVisible());
}

TEST_F(PreviewDisplay, TurningThePreviewOffShowsThePlaceholderAndItsMenuTurnsItBackOn)
{
	ASSERT_TRUE(window->previewEnabled);
	QMetaObject::invokeMethod(window.get(), "TogglePreview");
	EXPECT_FALSE(window->previewEnabled);
	// isHidden reads the widget's own state, whether or not its parents are shown.
	EXPECT_TRUE(window->Form()->previewContainer->isHidden());
	EXPECT_FALSE(window->Form()->previewDisabledWidget->isHidden());

	QStringList entries;
	bool enableChecked = true;
	// The menu blocks the call below in its own event loop, so this must be queued beforehand to
	// run while the menu is open.
	QTimer::singleShot(0, window.get(), [&] {
		auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
		ASSERT_NE(popup, nullptr);
		const QList<QAction *> actions = popup->actions();
		ASSERT_EQ(actions.size(), 2);
		enableChecked = actions[0]->isChecked();
		entries << actions[0]->text() << actions[1]->text();
		for (QAction *action : actions[1]->menu()->actions())
			entries << action->text();
		actions[0]->trigger();
		popup->close();
	});
	QMetaObject::invokeMethod(window.get(), "on_previewDisabledWidget_customContextMenuRequested");

	EXPECT_FALSE(enableChecked) << "the core display is not running";
	ASSERT_GE(entries.size(), 4);
	EXPECT_EQ(entries[0].toStdString(), "Enable Preview");
	EXPECT_EQ(entries[1].toStdString(), "Preview Projector");
	EXPECT_TRUE(QRegularExpression("^.+: \\d+x\\d+ @ -?\\d+,-?\\d+$").match(entries[2]).hasMatch())
		<< entries[2].toStdString();
	// Two top entries, one per screen, the separator and the windowed entry make screens + 4.
	EXPECT_EQ(entries.size(), QGuiApplication::screens().size() + 4) << "with the separator";
	EXPECT_EQ(entries.back().toStdString(), "Windowed Projector");
	EXPECT_TRUE(window->previewEnabled);
	EXPECT_FALSE(window->Form()->previewContainer->isHidden());
	EXPECT_TRUE(window->Form()->previewDisabledWidget->isHidden());
}

TEST_F(PreviewDisplay, NudgesShareOneUndoActionRecordedASecondAfterTheLast)
{
	vuk_sceneitem *item = AddItem("nudged", 100, 100, 200, 200);
	vuk_sceneitem *held = AddItem("held", 100, 100, 500, 500);
	vuk_sceneitem_select(item, true);
	vuk_sceneitem_select(held, true);
	vuk_sceneitem_set_locked(held, true);

	for (int i = 0; i < 3; i++)
		NudgeAction(Qt::Key_Right)->trigger();
	NudgeAction(Qt::SHIFT | Qt::Key_Down)->trigger();
	NudgeAction(Qt::Key_Up)->trigger();
	// Three steps right give 203; ten down with Shift and one back up give 209. The held item is
	// selected too, but its lock keeps it in place.
	EXPECT_FLOAT_EQ(ItemPos(item).x, 203.0f);
	EXPECT_FLOAT_EQ(ItemPos(item).y, 209.0f);
	EXPECT_FLOAT_EQ(ItemPos(held).x, 500.0f);
	EXPECT_EQ(window->undoStack.UndoCount(), 0u);

	// The undo action comes from a timer, which fires only while events are processed.
	ASSERT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return window->undoStack.UndoCount() == 1;
	}));
	EXPECT_FALSE(window->recentNudge);
	window->undoStack.undo();
	EXPECT_FLOAT_EQ(ItemPos(item).x, 200.0f);
	EXPECT_FLOAT_EQ(ItemPos(item).y, 200.0f);
}

TEST_F(PreviewDisplay, ALockedPreviewIsNotNudged)
{
	vuk_sceneitem *item = AddItem("nudged", 100, 100, 200, 200);
	vuk_sceneitem_select(item, true);
	Preview()->SetLocked(true);
	NudgeAction(Qt::Key_Left)->trigger();
	EXPECT_FLOAT_EQ(ItemPos(item).x, 200.0f);
	EXPECT_FALSE(window->nudgeTimer);
	EXPECT_FALSE(window->recentNudge);
}

TEST_F(PreviewDisplay, TheCanvasTakesTheSelectedSourceSizeRoundedForEncodersOnlyAfterYes)
{
	vuk_sceneitem *item = AddItem("odd", 1917, 1081, 0, 0);
	SourceTree *sources = window->Form()->sources;
	// The model is refreshed first so that RowOf can find the new item; the current row then
	// decides which source is measured.
	sources->GetModel()->SceneChanged();
	sources->setCurrentIndex(sources->GetModel()->index(sources->GetModel()->RowOf(item)));

	dialogs->answers.push_back(QMessageBox::No);
	QMetaObject::invokeMethod(window.get(), "ResizeOutputSizeOfSource");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title.toStdString(), "Resize output (canvas) to source size");
	EXPECT_EQ(config_get_uint(window->Config(), "Video", "BaseCX"), 1920u);
	EXPECT_EQ(config_get_uint(window->Config(), "Video", "BaseCY"), 1080u);

	dialogs->answers.push_back(QMessageBox::Yes);
	// The outputs are rebuilt after the canvas; this core has no encoder modules, so that last step
	// reports its failure the way output handlers do.
	EXPECT_THROW(QMetaObject::invokeMethod(window.get(), "ResizeOutputSizeOfSource"), const char *);
	EXPECT_EQ(config_get_uint(window->Config(), "Video", "BaseCX"), 1920u);
	// 1081 rises to 1082, and 1917 to 1920 rather than to the nearer even 1918. The width was 1920
	// before, so only the height shows that the canvas changed.
	EXPECT_EQ(config_get_uint(window->Config(), "Video", "BaseCY"), 1082u);
	EXPECT_EQ(config_get_uint(window->Config(), "Video", "OutputCX"), 1920u);
	EXPECT_EQ(config_get_uint(window->Config(), "Video", "OutputCY"), 1082u);
	vuk_video_info ovi = {};
	ASSERT_TRUE(vuk_get_video_info(&ovi));
	EXPECT_EQ(ovi.base_height, 1082u);
}
