// The core start, the core's UI tasks, the hotkey focus rules and the shortcut filter.
#include "app/shortcut-filter.hpp"
#include "app/startup-options.hpp"
#include "app/time-texts.hpp"
#include "common/vuk-event-filter.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-hotkey.h"
#include "libvuk/vuk.h"
#include "main-window/vuk-basic.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/wait-until.hpp"

#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Starts the studio's core inside a test application and checks what can be seen from outside: log
// lines, UI task timing, hotkey focus flags and key mapping. The tests that need the core go
// through StartCore, which links the modules, runs the app's init and then VUKInit; the focus-flag
// test stops after StartAppInit. Settings reach the app through user.ini or startupOptions, so
// they must be in place before the start. The shortcut test feeds made-up events straight to the
// filter and counts presses through a hotkey registered for the row at hand.
class AppCore : public FrontendTest {
      protected:
	void StartCore(const char *focus_type = nullptr)
	{
		// Written before StartAppInit so that the setting is there when the app comes up; with a
		// null focus_type no file is written.
		if (focus_type)
			WriteFile(studio_config / "user.ini",
				  std::string("[General]\nHotkeyFocusType=") + focus_type + "\n");
		LinkRuntimeModules();
		StartAppInit();
		// ASSERT_TRUE needs a function returning void and leaves only this helper when it fails,
		// so the calling test still goes on to its next line.
		ASSERT_TRUE(app->VUKInit());
	}
};

} // namespace

TEST_F(AppCore, StartsTheCoreAndLogsTheStartLines)
{
	// Created before StartCore, as the lines checked below are logged during the start.
	log_capture logs;
	StartCore();
	EXPECT_TRUE(vuk_initialized());
	ASSERT_NE(app->GetMainWindow(), nullptr);
	EXPECT_TRUE(app->GetMainWindow()->isVisible());
	EXPECT_FALSE(app->quitOnLastWindowClosed());
	const std::vector<std::string> info = logs.texts(LOG_INFO);
	// Compares whole lines, so a changed word or an added suffix makes the check fail.
	const auto has = [&](const std::string &line) {
		return std::find(info.begin(), info.end(), line) != info.end();
	};
	EXPECT_TRUE(has("Browser Hardware Acceleration: true"));
	EXPECT_TRUE(has("Hide VUK windows from screen capture: false"));
	// qVersion() gives the library loaded at run time and QT_VERSION_STR the headers used for the
	// build, so the two numbers may differ.
	EXPECT_TRUE(has(std::string("Qt Version: ") + qVersion() + " (runtime), " + QT_VERSION_STR + " (compiled)"));
	EXPECT_TRUE(has("Portable mode: false"));
	// The main window's construction adds its version line and a separator of its own; its
	// start-up adds the module list's three and the encoder block's one.
	EXPECT_TRUE(has("VUK " + GetVersionString(true)));
	// One separator from the window's construction, three from the module list and one from the
	// encoder block make five; further ones do not fail the test.
	EXPECT_GE(std::count(info.begin(), info.end(), "---------------------------------"), 5);
	EXPECT_TRUE(has("==== Startup complete ==============================================="));
	EXPECT_TRUE(logs.texts(LOG_WARNING).empty());
	StopApp();
	EXPECT_FALSE(vuk_initialized());
}

TEST_F(AppCore, SafeModeIsLoggedBeforeThirdPartyPlugins)
{
	struct ModeCase {
		bool safe;
		bool bundled;
		std::vector<std::string> warnings;
	};
	// The first row sets both flags and expects a single warning, so safe mode takes precedence
	// over the message about third-party plugins. The last row expects no warning at all and
	// leaves both flags false in startupOptions.
	const ModeCase cases[] = {
		{true, true, {"Safe Mode enabled."}},
		{false, true, {"Third-party plugins disabled."}},
		{false, false, {}},
	};
	for (const ModeCase &c : cases) {
		startupOptions.safeMode = c.safe;
		startupOptions.onlyBundledPlugins = c.bundled;
		// A new capture per row keeps the warnings of an earlier start out of the comparison.
		log_capture logs;
		StartCore();
		EXPECT_EQ(logs.texts(LOG_WARNING), c.warnings);
		StopApp();
	}
}

TEST_F(AppCore, UiTasksWithWaitRunAtOnceOnTheUiThreadAndBlockAWorker)
{
	StartCore();
	bool ran_at_once = false;
	// The flag is checked with no event processing in between, so the task has to run inside the
	// call. Queueing it and waiting on this same thread would never end.
	ui_task_handler([](void *param) { *static_cast<bool *>(param) = true; }, &ran_at_once, true);
	EXPECT_TRUE(ran_at_once);

	std::atomic<bool> task_ran = false;
	std::atomic<bool> ran_before_return = false;
	std::atomic<bool> returned = false;
	// Off the UI thread the call must not return before the task has run. The worker copies
	// task_ran right after the call, so a handler that returned early could leave false in
	// ran_before_return.
	std::thread worker([&]() {
		ui_task_handler([](void *param) { static_cast<std::atomic<bool> *>(param)->store(true); }, &task_ran,
				true);
		ran_before_return = task_ran.load();
		returned = true;
	});
	// This thread plays the UI loop: without processEvents the worker's task would not run and the
	// worker would stay blocked. The join comes after returned is set, so it has almost nothing
	// left to wait for.
	ASSERT_TRUE(vuk_test::wait_until([&]() {
		QCoreApplication::processEvents();
		return returned.load();
	}));
	worker.join();
	EXPECT_TRUE(ran_before_return);

	// Without the wait flag the test asks only that the task runs at some point while events are
	// processed, not when.
	bool queued = false;
	ui_task_handler([](void *param) { *static_cast<bool *>(param) = true; }, &queued, false);
	ASSERT_TRUE(vuk_test::wait_until([&]() {
		QCoreApplication::processEvents();
		return queued;
	}));
}

TEST_F(AppCore, FocusTypeSetsTheHotkeyFlags)
{
	struct FocusCase {
		const char *focus_type;
		bool in_focus;
	};
	// The lower-case row expects the same result as DisableHotkeysInFocus, so the value is matched
	// without regard to case. Disabling hotkeys out of focus leaves them on in focus.
	const FocusCase cases[] = {
		{"NeverDisableHotkeys", true},
		{"DisableHotkeysInFocus", false},
		{"disablehotkeysinfocus", false},
		{"DisableHotkeysOutOfFocus", true},
	};
	for (const FocusCase &c : cases) {
		WriteFile(studio_config / "user.ini", std::string("[General]\nHotkeyFocusType=") + c.focus_type + "\n");
		StartAppInit();
		EXPECT_EQ(app->HotkeysEnabledInFocus(), c.in_focus) << c.focus_type;
		// DisableHotkeys overrides the flag and UpdateHotkeyFocusSetting derives it from the
		// setting again. NeverDisableHotkeys goes true, false, true; DisableHotkeysInFocus stays
		// false throughout.
		app->DisableHotkeys();
		EXPECT_FALSE(app->HotkeysEnabledInFocus()) << c.focus_type;
		app->UpdateHotkeyFocusSetting();
		EXPECT_EQ(app->HotkeysEnabledInFocus(), c.in_focus) << c.focus_type;
		StopApp();
	}
}

namespace {

enum class Target { Widget, Dialog };

// One row of the filter table. The combination is what the test hotkey is bound to, not what the
// event carries. Being consumed and pressing the hotkey are separate results, since the filter can
// swallow an event without triggering anything.
struct FilterCase {
	const char *name;
	bool hotkeys_in_focus;
	// A factory rather than a finished event: the table is built before StartCore, while Qt's key
	// events need the application to exist.
	std::function<std::unique_ptr<QEvent>()> event;
	Target target;
	vuk_key_combination_t combination;
	bool consumed;
	bool pressed_hotkey;
};

std::unique_ptr<QEvent> key(QEvent::Type type, int qt_key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
			    bool repeat = false)
{
	return std::make_unique<QKeyEvent>(type, qt_key, modifiers, QString(), repeat);
}

// The button is passed twice, as the one that caused the event and as the set of buttons held
// down.
std::unique_ptr<QEvent> mouse(QEvent::Type type, Qt::MouseButton button,
			      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
	return std::make_unique<QMouseEvent>(type, QPointF(1, 1), QPointF(1, 1), button, button, modifiers);
}

// At file scope because count_press is registered with a null data pointer; the test sets it back
// to zero for each row.
std::atomic<int> hotkey_presses = 0;

// The callback is told of presses and releases alike; counting only presses keeps a press followed
// by its release at one.
void count_press(void *, vuk_hotkey_id, vuk_hotkey_t *, bool pressed)
{
	if (pressed)
		hotkey_presses++;
}

} // namespace

TEST_F(AppCore, ShortcutFilterInjectsKeysAndButtonsByTheFocusRules)
{
	const vuk_key_combination_t ctrl_a = {VUK_KEY_MODIFIER_CONTROL, VUK_KEY_A};
	const vuk_key_combination_t escape = {0, VUK_KEY_ESCAPE};
	const vuk_key_combination_t middle = {VUK_KEY_MODIFIER_SHIFT, VUK_KEY_MOUSE3};
	// A modifier key alone injects its modifier with no key, which presses no key's hotkey.
	const vuk_key_combination_t shift_a = {VUK_KEY_MODIFIER_SHIFT, VUK_KEY_A};
	// With hotkeys off in focus, Ctrl+A is still consumed but presses nothing, and so is an
	// auto-repeat with hotkeys on. An Escape press on a dialog passes through in both modes, while
	// its release is consumed when hotkeys are off. The left button passes in both modes, the
	// right one only while hotkeys are on.
	const FilterCase cases[] = {
		{"key", true, [] { return key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier); }, Target::Widget,
		 ctrl_a, true, true},
		{"key on a dialog", true, [] { return key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier); },
		 Target::Dialog, ctrl_a, true, true},
		{"auto-repeat", true, [] { return key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, true); },
		 Target::Widget, ctrl_a, true, false},
		{"key, in focus off", false, [] { return key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier); },
		 Target::Widget, ctrl_a, true, false},
		{"escape on a dialog", true, [] { return key(QEvent::KeyPress, Qt::Key_Escape); }, Target::Dialog,
		 escape, false, false},
		{"escape on a dialog, in focus off", false, [] { return key(QEvent::KeyPress, Qt::Key_Escape); },
		 Target::Dialog, escape, false, false},
		{"escape released on a dialog, in focus off", false,
		 [] { return key(QEvent::KeyRelease, Qt::Key_Escape); }, Target::Dialog, escape, true, false},
		{"escape on a widget", true, [] { return key(QEvent::KeyPress, Qt::Key_Escape); }, Target::Widget,
		 escape, true, true},
		{"escape on a widget, in focus off", false, [] { return key(QEvent::KeyPress, Qt::Key_Escape); },
		 Target::Widget, escape, true, false},
		{"shift alone", true, [] { return key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier); },
		 Target::Widget, shift_a, true, false},
		{"middle button", true,
		 [] { return mouse(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::ShiftModifier); }, Target::Widget,
		 middle, true, true},
		{"middle button, in focus off", false,
		 [] { return mouse(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::ShiftModifier); }, Target::Widget,
		 middle, true, false},
		{"left button",
		 true,
		 [] { return mouse(QEvent::MouseButtonPress, Qt::LeftButton); },
		 Target::Widget,
		 {0, VUK_KEY_MOUSE1},
		 false,
		 false},
		{"left button, in focus off",
		 false,
		 [] { return mouse(QEvent::MouseButtonPress, Qt::LeftButton); },
		 Target::Widget,
		 {0, VUK_KEY_MOUSE1},
		 false,
		 false},
		{"right button",
		 true,
		 [] { return mouse(QEvent::MouseButtonPress, Qt::RightButton); },
		 Target::Widget,
		 {0, VUK_KEY_MOUSE2},
		 false,
		 false},
		{"right button, in focus off",
		 false,
		 [] { return mouse(QEvent::MouseButtonPress, Qt::RightButton); },
		 Target::Widget,
		 {0, VUK_KEY_MOUSE2},
		 true,
		 false},
		{"other event", true, [] { return std::make_unique<QEvent>(QEvent::FocusIn); }, Target::Widget, ctrl_a,
		 false, false},
	};
	// The start comes before the widgets below, which Qt allows only once an application object
	// exists.
	StartCore();
	std::unique_ptr<QObject> filter(CreateShortcutFilter());
	QWidget widget;
	QDialog dialog;
	for (const FilterCase &c : cases) {
		// Set for each row in both directions, because the flag carries over from the row before.
		if (c.hotkeys_in_focus)
			app->UpdateHotkeyFocusSetting();
		else
			app->DisableHotkeys();
		// Registered and unregistered within the row, so that only one test hotkey is bound at a
		// time. A leftover Ctrl+A binding from an earlier row would add to the count of the next.
		const vuk_hotkey_id id = vuk_hotkey_register_frontend("test.hotkey", "Test", count_press, nullptr);
		vuk_key_combination_t binding = c.combination;
		vuk_hotkey_load_bindings(id, &binding, 1);
		hotkey_presses = 0;
		const std::unique_ptr<QEvent> event = c.event();
		QObject *target = c.target == Target::Dialog ? static_cast<QObject *>(&dialog) : &widget;
		// Called directly instead of being installed on the target, which makes the return value
		// visible to the test.
		EXPECT_EQ(filter->eventFilter(target, event.get()), c.consumed) << c.name;
		// The window runs a hotkey's action once the core's callback has returned.
		QCoreApplication::processEvents();
		EXPECT_EQ(hotkey_presses.load(), c.pressed_hotkey ? 1 : 0) << c.name;
		vuk_hotkey_unregister(id);
	}
}

TEST_F(AppCore, MouseButtonsAndKeysMapToCoreKeys)
{
	// Key events of Qt belong to the keyboard of an application.
	StartApp();
	// Left, right and middle take the numbers 1 to 3 and the extra buttons follow, so BackButton,
	// the first extra one, is 4 and ExtraButton24 is 3 + 24 = 27.
	EXPECT_EQ(MouseButtonToCoreKey(Qt::MiddleButton), VUK_KEY_MOUSE3);
	EXPECT_EQ(MouseButtonToCoreKey(Qt::BackButton), VUK_KEY_MOUSE4);
	EXPECT_EQ(MouseButtonToCoreKey(Qt::ExtraButton24), VUK_KEY_MOUSE27);
	// One bit past the last button Qt defines has no core key.
	EXPECT_EQ(MouseButtonToCoreKey(static_cast<Qt::MouseButton>(Qt::ExtraButton24 << 1)), VUK_KEY_NONE);
	EXPECT_EQ(MouseButtonToCoreKey(Qt::NoButton), VUK_KEY_NONE);
	// A value with two button bits set is not a single button, so it maps to none rather than to
	// either of them.
	EXPECT_EQ(MouseButtonToCoreKey(static_cast<Qt::MouseButton>((Qt::MiddleButton | Qt::BackButton).toInt())),
		  VUK_KEY_NONE);

	struct KeyCase {
		int qt_key;
		vuk_key_t core_key;
	};
	// Modifier keys map to no key; they reach the core as modifier flags instead.
	const KeyCase cases[] = {
		{Qt::Key_A, VUK_KEY_A},           {Qt::Key_Z, VUK_KEY_Z},          {Qt::Key_0, VUK_KEY_0},
		{Qt::Key_F1, VUK_KEY_F1},         {Qt::Key_F24, VUK_KEY_F24},      {Qt::Key_Escape, VUK_KEY_ESCAPE},
		{Qt::Key_Return, VUK_KEY_RETURN}, {Qt::Key_Space, VUK_KEY_SPACE},  {Qt::Key_Left, VUK_KEY_LEFT},
		{Qt::Key_Shift, VUK_KEY_NONE},    {Qt::Key_Control, VUK_KEY_NONE}, {Qt::Key_Meta, VUK_KEY_NONE},
		{Qt::Key_Alt, VUK_KEY_NONE},
	};
	for (const KeyCase &c : cases) {
		const QKeyEvent event(QEvent::KeyPress, c.qt_key, Qt::NoModifier);
		EXPECT_EQ(KeyEventToCoreKey(event), c.core_key) << c.qt_key;
	}
	struct NativeCase {
		quint32 keysym;
		int qt_key;
		vuk_key_t core_key;
	};
	// X11 keysyms: "a", "A", F5, keypad 7, and one without a key code, which falls back to Qt's key.
	const NativeCase native_cases[] = {
		{0x61, Qt::Key_Z, VUK_KEY_A},      {0x41, Qt::Key_Z, VUK_KEY_A},       {0xffc2, Qt::Key_Z, VUK_KEY_F5},
		{0xffb7, Qt::Key_7, VUK_KEY_NUM7}, {0x1008ff13, Qt::Key_Z, VUK_KEY_Z},
	};
	for (const NativeCase &c : native_cases) {
		// The keysym goes in as the native virtual key, between a zero scan code and zero native
		// modifiers.
		const QKeyEvent event(QEvent::KeyPress, c.qt_key, Qt::NoModifier, 0, c.keysym, 0);
		EXPECT_EQ(KeyEventToCoreKey(event), c.core_key) << std::hex << c.keysym;
	}
	// Qt's Meta modifier becomes the core's command modifier.
	EXPECT_EQ(QtModifiersToCoreModifiers(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
					     Qt::MetaModifier),
		  uint32_t(VUK_KEY_MODIFIER_SHIFT | VUK_KEY_MODIFIER_CONTROL | VUK_KEY_MODIFIER_ALT |
			   VUK_KEY_MODIFIER_COMMAND));
}
