// The interaction window over an interactive source type of the test's own that records every
// call: clicks, moves, wheel turns, focus and keys on the display reach the source in its own
// pixels, with the modifier bits the records carry.
#include "dialogs/vuk-basic-interaction.hpp"
#include "common/vuk-event-filter.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk.h"
#include "common/vuk-qt-display.hpp"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The source's callbacks fill this by position, so the order of the fields matters: a new field in
// the middle would shift the values of every record written below. The defaults let a click or
// move leave out the trailing fields.
struct RecordedPointerCall {
	std::string kind; // "click", "move" or "wheel"
	uint32_t modifiers;
	int32_t x;
	int32_t y;
	int32_t button = 0;
	bool flag = false; // mouse up, or leave
	uint32_t clicks = 0;
	int dx = 0;
	int dy = 0;
};

// The text is a copy, so a record stays valid after the event that brought it is gone.
struct RecordedKeyCall {
	uint32_t modifiers;
	std::string text;
	bool up;
};

// Pointer, key and focus calls are kept apart, each list in order of arrival; order between the
// lists is not recorded.
struct InteractionCalls {
	std::vector<RecordedPointerCall> pointer;
	std::vector<RecordedKeyCall> keys;
	std::vector<bool> focus;
};

// Global because the callbacks are lambdas without captures, as the C function pointers require,
// and so have no other place to write to. SetUp empties it for each test.
InteractionCalls interaction_calls;

// Without a size the type reports 0 x 0.
void register_interactive_card(const char *id, bool sized)
{
	// Zeroed first, so every callback not set below is null.
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_INTERACTION;
	info.get_name = [](void *) { return "Interactive"; };
	// The source itself serves as the instance data. Nothing is allocated, which is why destroy
	// has nothing to free.
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	if (sized) {
		info.get_width = [](void *) -> uint32_t { return 200; };
		info.get_height = [](void *) -> uint32_t { return 100; };
	} else {
		info.get_width = [](void *) -> uint32_t { return 0; };
		info.get_height = [](void *) -> uint32_t { return 0; };
	}
	// The button goes into the button field and mouse up into flag.
	info.mouse_click = [](void *, const vuk_mouse_event *event, int32_t type, bool up, uint32_t clicks) {
		interaction_calls.pointer.push_back({"click", event->modifiers, event->x, event->y, type, up, clicks});
	};
	// A move has no button of its own, so 0 is stored; flag means leaving here.
	info.mouse_move = [](void *, const vuk_mouse_event *event, bool leave) {
		interaction_calls.pointer.push_back({"move", event->modifiers, event->x, event->y, 0, leave});
	};
	info.mouse_wheel = [](void *, const vuk_mouse_event *event, int dx, int dy) {
		// The 0, false, 0 in the middle fill button, flag and clicks, so that dx and dy land in
		// their own fields.
		interaction_calls.pointer.push_back(
			{"wheel", event->modifiers, event->x, event->y, 0, false, 0, dx, dy});
	};
	info.focus = [](void *, bool focused) { interaction_calls.focus.push_back(focused); };
	info.key_click = [](void *, const vuk_key_event *event, bool up) {
		// An event may come without text; a std::string must not be built from a null pointer, so
		// that case is stored as empty.
		interaction_calls.keys.push_back({event->modifiers, event->text ? event->text : "", up});
	};
	vuk_register_source(&info);
}

class BasicInteractionWindow : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		// Drops what an earlier test in the same process recorded.
		interaction_calls = {};
		// Both types have to be registered before a source of either can be created.
		register_interactive_card("interactive_card", true);
		register_interactive_card("sizeless_card", false);
		window = std::make_unique<VUKBasic>();
		source = vuk_source_create("interactive_card", "card", nullptr, nullptr);
		// Not shown, so the display keeps the size given: twice as wide as the source's
		// aspect, with 100 px bars left and right of a picture at scale 1.
		dialog = std::make_unique<VUKBasicInteraction>(window.get(), VUKSource(source));
		display = dialog->findChild<VUKQTDisplay *>("preview");
		display->resize(400, 100);
		// A filter of the test's own, called directly through Send, so that its return value can
		// be checked.
		filter.reset(dialog->BuildEventFilter());
	}
	void TearDown() override
	{
		// Taken down in reverse: the filter before the dialog that built it, the dialog before the
		// main window it was given, and the source after everything that uses it.
		filter.reset();
		dialog.reset();
		// Covers a window opened through the main window. If none was opened, or it has already
		// closed, the pointer is null and delete does nothing.
		delete window->interaction.data();
		window.reset();
		vuk_source_release(source);
		MainWindowCoreTest::TearDown();
	}

	// Goes through QObject, where eventFilter is public, whatever access the override has. True
	// means the event was consumed, false that the display gets it.
	bool Send(QEvent &event) { return static_cast<QObject *>(filter.get())->eventFilter(display, &event); }

	// As in Qt, button is the one that caused the event and held is the state after it: a press
	// includes its button in held, a release does not.
	bool Mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
		   Qt::KeyboardModifiers modifiers = Qt::NoModifier)
	{
		QMouseEvent event(type, at, display->mapToGlobal(at), button, held, modifiers);
		return Send(event);
	}

	std::unique_ptr<VUKBasic> window;
	vuk_source *source = nullptr;
	std::unique_ptr<VUKBasicInteraction> dialog;
	VUKQTDisplay *display = nullptr;
	std::unique_ptr<VUKEventFilter> filter;
};

} // namespace

TEST_F(BasicInteractionWindow, ClicksReachTheSourceInItsOwnPixels)
{
	// The picture starts at x = 100 with scale 1, so 150, 40 on the display is 50, 40 in the
	// source.
	EXPECT_TRUE(Mouse(QEvent::MouseButtonPress, {150, 40}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier));
	EXPECT_TRUE(Mouse(QEvent::MouseButtonRelease, {150, 40}, Qt::LeftButton, Qt::NoButton));
	// 300 - 100 gives 200, exactly the source's width, and y = 100 its height. A double click
	// arrives as one call with a count of 2.
	EXPECT_TRUE(Mouse(QEvent::MouseButtonDblClick, {300, 100}, Qt::RightButton, Qt::RightButton));
	EXPECT_TRUE(Mouse(QEvent::MouseButtonPress, {120, 10}, Qt::MiddleButton, Qt::MiddleButton));
	ASSERT_EQ(interaction_calls.pointer.size(), 4u);
	const RecordedPointerCall &press = interaction_calls.pointer[0];
	EXPECT_EQ(press.kind, "click");
	EXPECT_EQ(press.x, 50);
	EXPECT_EQ(press.y, 40);
	EXPECT_EQ(press.button, VUKMouseLeft);
	EXPECT_FALSE(press.flag);
	EXPECT_EQ(press.clicks, 1u);
	// Keyboard modifiers and held buttons share one set of bits. The release below has neither,
	// hence its 0.
	EXPECT_EQ(press.modifiers, uint32_t(VUKInteractionShift | VUKInteractionLeftButton));
	EXPECT_TRUE(interaction_calls.pointer[1].flag) << "mouse up";
	EXPECT_EQ(interaction_calls.pointer[1].modifiers, 0u);
	const RecordedPointerCall &edge = interaction_calls.pointer[2];
	EXPECT_EQ(edge.x, 200) << "the right edge counts as inside";
	EXPECT_EQ(edge.y, 100);
	EXPECT_EQ(edge.button, VUKMouseRight);
	EXPECT_EQ(edge.clicks, 2u);
	EXPECT_EQ(edge.modifiers, uint32_t(VUKInteractionRightButton));
	EXPECT_EQ(interaction_calls.pointer[3].button, VUKMouseMiddle);
	EXPECT_EQ(interaction_calls.pointer[3].modifiers, uint32_t(VUKInteractionMiddleButton));
}

TEST_F(BasicInteractionWindow, ASourceWithoutASizeTakesClicksAsOnePixel)
{
	// One pixel in a 400 x 100 display: scale 100, with 150 px bars left and right.
	vuk_source *sizeless = vuk_source_create("sizeless_card", "sizeless", nullptr, nullptr);
	// The old filter goes before the dialog that made it is replaced.
	filter.reset();
	dialog = std::make_unique<VUKBasicInteraction>(window.get(), VUKSource(sizeless));
	// Gives up the test's own reference; the click below still arrives, so the dialog has to keep
	// the source alive.
	vuk_source_release(sizeless);
	display = dialog->findChild<VUKQTDisplay *>("preview");
	display->resize(400, 100);
	filter.reset(dialog->BuildEventFilter());

	// x is (250 - 150) / 100 = 1 and y is 100 / 100 = 1.
	EXPECT_TRUE(Mouse(QEvent::MouseButtonPress, {250, 100}, Qt::LeftButton, Qt::LeftButton));
	ASSERT_EQ(interaction_calls.pointer.size(), 1u);
	EXPECT_EQ(interaction_calls.pointer[0].x, 1) << "the far edge of the pixel counts as inside";
	EXPECT_EQ(interaction_calls.pointer[0].y, 1);
}

// The release is let through because a drag may begin in the picture and end in a bar; without it
// the source would go on believing the button is held.
TEST_F(BasicInteractionWindow, APressInABarSendsNothingButItsReleaseStillGoes)
{
	EXPECT_TRUE(Mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton));
	EXPECT_TRUE(interaction_calls.pointer.empty());
	EXPECT_TRUE(Mouse(QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, Qt::NoButton));
	ASSERT_EQ(interaction_calls.pointer.size(), 1u);
	// 50 - 100 = -50: the position is passed on as computed, not clamped to the picture.
	EXPECT_EQ(interaction_calls.pointer[0].x, -50);
	EXPECT_TRUE(interaction_calls.pointer[0].flag);
}

TEST_F(BasicInteractionWindow, OtherButtonsAreLoggedAndLeftToTheDisplay)
{
	log_capture log;
	// The point lies inside the picture, so the button alone is the reason nothing is sent.
	EXPECT_FALSE(Mouse(QEvent::MouseButtonPress, {150, 50}, Qt::BackButton, Qt::BackButton));
	EXPECT_TRUE(interaction_calls.pointer.empty());
	const std::vector<std::string> warnings = log.texts(LOG_WARNING);
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_EQ(warnings[0], "unknown button type " + std::to_string(int(Qt::BackButton)));
}

TEST_F(BasicInteractionWindow, MovesEnterAndLeaveReachTheSource)
{
	// A move names no button; the one being dragged with shows up only in the held state, and from
	// there in the modifiers.
	EXPECT_TRUE(Mouse(QEvent::MouseMove, {110, 20}, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier));
	EXPECT_TRUE(Mouse(QEvent::MouseMove, {20, 20}, Qt::NoButton, Qt::NoButton));
	// Entering is forwarded as an ordinary move: 130 - 100 = 30, with the flag unset.
	QEnterEvent enter({130, 30}, {130, 30}, display->mapToGlobal(QPointF(130, 30)));
	EXPECT_TRUE(Send(enter));
	// A plain leave event has no position or modifiers, so the source gets zeros for both.
	QEvent leave(QEvent::Leave);
	EXPECT_TRUE(Send(leave));
	ASSERT_EQ(interaction_calls.pointer.size(), 4u);
	EXPECT_EQ(interaction_calls.pointer[0].x, 10);
	EXPECT_EQ(interaction_calls.pointer[0].modifiers, uint32_t(VUKInteractionControl | VUKInteractionLeftButton));
	EXPECT_FALSE(interaction_calls.pointer[0].flag);
	EXPECT_TRUE(interaction_calls.pointer[1].flag) << "outside the picture counts as leaving";
	EXPECT_EQ(interaction_calls.pointer[2].x, 30);
	EXPECT_FALSE(interaction_calls.pointer[2].flag);
	const RecordedPointerCall &left = interaction_calls.pointer[3];
	EXPECT_TRUE(left.flag);
	EXPECT_EQ(left.x, 0);
	EXPECT_EQ(left.y, 0);
	EXPECT_EQ(left.modifiers, 0u);
}

// The angle chooses the axis, and horizontal wins when both are set: 120, 240 sends 120, 0. If
// there is a pixel delta it supplies the amount, so pixels 7, 9 with angle 0, 120 send 0, 9.
TEST_F(BasicInteractionWindow, WheelTurnsInsideThePictureSendOneDirection)
{
	struct WheelCase {
		QPoint pixels;
		QPoint angles;
		int dx;
		int dy;
	};
	const WheelCase cases[] = {
		{{0, 0}, {120, 240}, 120, 0},
		{{0, 0}, {0, -120}, 0, -120},
		{{7, 9}, {120, 0}, 7, 0},
		{{7, 9}, {0, 120}, 0, 9},
	};
	for (const WheelCase &c : cases) {
		QWheelEvent event({150, 50}, display->mapToGlobal(QPointF(150, 50)), c.pixels, c.angles, Qt::NoButton,
				  Qt::AltModifier, Qt::NoScrollPhase, false);
		EXPECT_TRUE(Send(event));
	}
	QWheelEvent outside({10, 50}, display->mapToGlobal(QPointF(10, 50)), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
			    Qt::NoScrollPhase, false);
	EXPECT_TRUE(Send(outside)) << "consumed, though not sent";
	// One call per case, so the turn over the bar at x = 10 left no record.
	ASSERT_EQ(interaction_calls.pointer.size(), std::size(cases));
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(interaction_calls.pointer[i].dx, cases[i].dx) << i;
		EXPECT_EQ(interaction_calls.pointer[i].dy, cases[i].dy) << i;
		EXPECT_EQ(interaction_calls.pointer[i].x, 50);
		EXPECT_EQ(interaction_calls.pointer[i].modifiers, uint32_t(VUKInteractionAlt));
	}
}

TEST_F(BasicInteractionWindow, KeysGoToTheSourceWithTheirTextAndKeypadBit)
{
	QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier | Qt::MetaModifier, "A");
	QKeyEvent keypad(QEvent::KeyRelease, Qt::Key_5, Qt::KeypadModifier, "5");
	// Escape normally closes a Qt dialog, so it has to be consumed here for the source to receive
	// it.
	QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
	EXPECT_TRUE(Send(press));
	EXPECT_TRUE(Send(keypad));
	EXPECT_TRUE(Send(escape)) << "the dialog never sees it";
	ASSERT_EQ(interaction_calls.keys.size(), 3u);
	EXPECT_EQ(interaction_calls.keys[0].text, "A");
	EXPECT_EQ(interaction_calls.keys[0].modifiers, uint32_t(VUKInteractionShift)) << "no bit for Meta";
	EXPECT_FALSE(interaction_calls.keys[0].up);
	EXPECT_EQ(interaction_calls.keys[1].modifiers, uint32_t(VUKInteractionKeypad));
	EXPECT_TRUE(interaction_calls.keys[1].up);
}

TEST_F(BasicInteractionWindow, TheInstalledFilterForwardsFocusAndLetsOtherEventsPass)
{
	QFocusEvent in(QEvent::FocusIn);
	QFocusEvent out(QEvent::FocusOut);
	// Sent to the display itself rather than through Send, so the filter that has to react is the
	// one installed on it.
	QCoreApplication::sendEvent(display, &in);
	QCoreApplication::sendEvent(display, &out);
	EXPECT_EQ(interaction_calls.focus, std::vector<bool>({true, false}));
	QEvent other(QEvent::ToolTip);
	EXPECT_FALSE(Send(other));
}

TEST_F(BasicInteractionWindow, TheMainWindowOpensOneWindowThatClosesWithItsSource)
{
	QMetaObject::invokeMethod(window.get(), "OpenInteraction", Q_ARG(VUKSource, VUKSource(source)));
	ASSERT_FALSE(window->interaction.isNull());
	EXPECT_EQ(window->interaction->windowTitle(), "Interacting with 'card'");
	vuk_source_set_name(source, "renamed");
	// The rename reaches the title by way of a posted event, which has to be delivered first.
	QCoreApplication::sendPostedEvents();
	EXPECT_EQ(window->interaction->windowTitle(), "Interacting with 'renamed'");
	// Set before the source is removed, because the size is stored as the window closes.
	window->interaction->resize(500, 450);
	vuk_source_remove(source);
	QCoreApplication::sendPostedEvents();
	// A second pass is needed: outside an event loop the plain call leaves deferred deletions
	// waiting, and they go through only when asked for by type.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_TRUE(window->interaction.isNull());
	EXPECT_EQ(config_get_int(app->GetAppConfig(), "InteractionWindow", "cx"), 500);
	EXPECT_EQ(config_get_int(app->GetAppConfig(), "InteractionWindow", "cy"), 450);
}
