// The display widget: its native window, its clear colour, the signals of its life and the core
// display it makes on an X display (the entry under Xvfb) and loses with its native surface.
#include "common/vuk-qt-display.hpp"

#include "frontend/main-window/main-window-fixture.hpp"
#include "libvuk/vuk-view.h"
#include "support/wait-until.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

class DisplayWidget : public MainWindowCoreTest {
      protected:
	void TearDown() override
	{
		// The frame owns the display as its child, so both are gone before the main window and the
		// base are taken down.
		frame.reset();
		window.reset();
		MainWindowCoreTest::TearDown();
	}

	// A display inside a plain frame, as the windows that show one hold it.
	VUKQTDisplay *MakeDisplay()
	{
		// Left hidden, so a test can look at the display before its first exposure. The returned
		// pointer stays valid as long as the frame does.
		frame = std::make_unique<QWidget>();
		frame->resize(300, 200);
		auto *display = new VUKQTDisplay(frame.get());
		display->resize(160, 90);
		return display;
	}

	// Handles pending events before each look at the condition, because exposure and the signals
	// that follow from it arrive through the event loop. A plain wait would never see them.
	static bool WaitWithEvents(const std::function<bool()> &condition)
	{
		return vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			return condition();
		});
	}

	std::unique_ptr<QWidget> frame;
	std::unique_ptr<VUKBasic> window;
};

// The colour the window shows in its middle, as the X server holds it.
QColor ShownColour(VUKQTDisplay *display)
{
	// Reads the window from the screen, since the core draws into it without going through Qt's
	// painting; grabbing the widget would not show that.
	const QPixmap shot = display->screen()->grabWindow(display->winId());
	return shot.toImage().pixelColor(shot.width() / 2, shot.height() / 2);
}

} // namespace

TEST_F(DisplayWidget, HasANativeWindowOfItsOwnThatQtNeverPaints)
{
	VUKQTDisplay *display = MakeDisplay();
	for (Qt::WidgetAttribute attribute :
	     {Qt::WA_PaintOnScreen, Qt::WA_StaticContents, Qt::WA_NoSystemBackground, Qt::WA_OpaquePaintEvent,
	      Qt::WA_DontCreateNativeAncestors, Qt::WA_NativeWindow})
		EXPECT_TRUE(display->testAttribute(attribute)) << attribute;
	EXPECT_NE(display->windowHandle(), nullptr);
	// A null paint engine leaves QPainter nothing to draw with. The call goes through QWidget,
	// where paintEngine is public, and still reaches the override.
	EXPECT_EQ(static_cast<QWidget *>(display)->paintEngine(), nullptr);
	frame->show();
	// Showing could have made the frame native as well, so its attribute is checked only after the
	// display is really exposed.
	ASSERT_TRUE(WaitWithEvents([&] { return display->windowHandle()->isExposed(); }));
	EXPECT_FALSE(frame->testAttribute(Qt::WA_NativeWindow)) << "its ancestors stay without one";
}

TEST_F(DisplayWidget, TheClearColourIsAPropertyPackedRedLowAlphaHigh)
{
	VUKQTDisplay *display = MakeDisplay();
	EXPECT_EQ(display->property("displayBackgroundColor").value<QColor>(), QColor(0x4c, 0x4c, 0x4c, 0xff));
	// Four different bytes, so a swapped channel or a lost alpha would show in the value read
	// back.
	display->setProperty("displayBackgroundColor", QColor(0x12, 0x34, 0x56, 0x78));
	EXPECT_EQ(display->GetDisplayBackgroundColor(), QColor(0x12, 0x34, 0x56, 0x78));
	// Themes set it through their style sheets.
	display->setStyleSheet("VUKQTDisplay { qproperty-displayBackgroundColor: rgb(200, 30, 10); }");
	// Applies the style sheet now; a hidden widget would otherwise be polished only when first
	// shown.
	display->ensurePolished();
	EXPECT_EQ(display->GetDisplayBackgroundColor(), QColor(200, 30, 10));
}

TEST_F(DisplayWidget, NoAttemptBeforeItIsShownAndEveryResizeIsReported)
{
	VUKQTDisplay *display = MakeDisplay();
	// Both spies are in place before the frame is shown, so no early signal is missed.
	QSignalSpy created(display, &VUKQTDisplay::DisplayCreated);
	QSignalSpy resized(display, &VUKQTDisplay::DisplayResized);
	QCoreApplication::processEvents();
	EXPECT_EQ(created.count(), 0) << "a hidden widget is not exposed";
	EXPECT_EQ(display->GetDisplay(), nullptr);

	frame->show();
	ASSERT_TRUE(WaitWithEvents([&] { return created.count() > 0; }));
	EXPECT_EQ(created.at(0).at(0).value<VUKQTDisplay *>(), display);

	// Showing may already have reported resizes, so the two below are counted from here.
	const int before = resized.count();
	// The two widths differ because Qt sends no resize event when the size stays the same.
	display->resize(201, 100);
	display->resize(202, 100);
	EXPECT_EQ(resized.count(), before + 2) << "also while no display exists";
}

TEST_F(DisplayWidget, ANativeSurfaceThatWentNeverGetsADisplayAgain)
{
	VUKQTDisplay *display = MakeDisplay();
	frame->show();
	QSignalSpy created(display, &VUKQTDisplay::DisplayCreated);
	ASSERT_TRUE(WaitWithEvents([&] { return created.count() > 0; }));

	// Destroys only the platform window behind the QWindow; the widget and its QWindow object live
	// on.
	display->windowHandle()->destroy();
	// Forgets the signals from before the loss, so that any count below comes from a new attempt.
	created.clear();
	// Hiding, showing, resizing and repainting are each an occasion on which a display might be
	// made again.
	display->hide();
	display->show();
	display->resize(180, 100);
	display->repaint();
	QCoreApplication::processEvents();
	EXPECT_EQ(created.count(), 0);
	EXPECT_EQ(display->GetDisplay(), nullptr);
}

// On an X display the core draws into the window: cleared with the widget's colour, sized with it.
TEST_F(DisplayWidget, OnAnXDisplayTheCoreClearsTheWindowWithItsColour)
{
	if (QGuiApplication::platformName() != "xcb")
		GTEST_SKIP() << "swap chains draw only into X windows (the entry under Xvfb)";
	LinkRuntimeModules();
	WriteFile(studio_config / "basic/profiles/Test/basic.ini",
		  "[General]\nName=Test\n[Video]\nBaseCX=320\nBaseCY=180\nOutputCX=320\nOutputCY=180\n");
	// Chosen before the main window is built and its configuration initialised, so that the
	// profile written above is the one in use.
	config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
	window = std::make_unique<VUKBasic>();
	ASSERT_TRUE(window->InitBasicConfig());
	// Video has to be running before the display is made, because the core does the drawing.
	ASSERT_EQ(window->ResetVideo(), 0);

	VUKQTDisplay *display = MakeDisplay();
	QSignalSpy created(display, &VUKQTDisplay::DisplayCreated);
	frame->show();
	ASSERT_TRUE(WaitWithEvents([&] { return display->GetDisplay() != nullptr; }));
	EXPECT_EQ(created.count(), 1) << "made once";
	// Polled and not compared once, since the colour reaches the screen only with a later frame.
	EXPECT_TRUE(WaitWithEvents([&] { return ShownColour(display) == QColor(0x4c, 0x4c, 0x4c); }));

	display->SetDisplayBackgroundColor(QColor(200, 30, 10));
	EXPECT_TRUE(WaitWithEvents([&] { return ShownColour(display) == QColor(200, 30, 10); }));

	display->resize(201, 100);
	// The core counts device pixels, so the logical size is multiplied by the ratio and rounded:
	// at 1.25, 201 gives 251.25 and so 251. The sizes start at 0, which cannot match by accident.
	EXPECT_TRUE(WaitWithEvents([&] {
		uint32_t width = 0;
		uint32_t height = 0;
		vuk_display_size(display->GetDisplay(), &width, &height);
		return width == uint32_t(201 * display->devicePixelRatioF() + 0.5) &&
		       height == uint32_t(100 * display->devicePixelRatioF() + 0.5);
	}));

	display->windowHandle()->destroy();
	// Checked without handling events in between: the display must go together with the surface
	// and not some time later.
	EXPECT_EQ(display->GetDisplay(), nullptr) << "gone with the surface it drew into";
	// Showing and repainting give it the chance to return, and it must stay null.
	display->show();
	display->repaint();
	QCoreApplication::processEvents();
	EXPECT_EQ(display->GetDisplay(), nullptr);
}
