// The key states the core opens: nothing without a display (said once per start-up), X11 under
// an X server such as Xvfb, where no key is down, and a server that dies under the hotkey thread.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/core/vuk-core-internal.hpp"

#include "libvuk/hotkeys/vuk-hotkey-key-state.hpp"
#include "support/private-x-server.hpp"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char *no_display_line =
	"vuk-hotkey: no X11 display opened, so only key events the program passes on press hotkeys";
const char *lost_display_line =
	"vuk-hotkey: lost the X11 display, so only key events the program passes on press hotkeys from now on";

TEST(HotkeyKeyState, WithoutADisplayEveryKeyIsUpAndTheCoreSaysSoOnce)
{
	const char *display = getenv("DISPLAY");
	std::string kept = display ? display : "";
	unsetenv("DISPLAY");
	EXPECT_EQ(vuk_key_state_open_x11(), nullptr);
	{
		core_log_capture log;
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		vuk_key_state *state = vuk->hotkeys.key_state;
		ASSERT_NE(state, nullptr);
		state->begin_pass();
		for (int key = 0; key < VUK_KEY_LAST_VALUE; key++)
			EXPECT_FALSE(state->key_down(static_cast<vuk_key_t>(key))) << key;
		vuk_hotkeys_run_pass();
		vuk_shutdown();
		std::vector<std::string> lines = log.texts(LOG_INFO);
		EXPECT_EQ(std::count(lines.begin(), lines.end(), no_display_line), 1);
	}
	if (display)
		setenv("DISPLAY", kept.c_str(), 1);
}

// Run under xvfb-run by its own CTest entry; skipped where no display is named.
TEST(HotkeyX11KeyState, OpensAndReadsEveryKeyUp)
{
	if (!getenv("DISPLAY"))
		GTEST_SKIP() << "no display named";
	std::unique_ptr<vuk_key_state> state(vuk_key_state_open_x11());
	ASSERT_NE(state, nullptr);
	EXPECT_TRUE(state->polled_by_thread());
	for (int pass = 0; pass < 2; pass++) {
		state->begin_pass();
		for (int key = 0; key < VUK_KEY_LAST_VALUE; key++)
			EXPECT_FALSE(state->key_down(static_cast<vuk_key_t>(key))) << key;
	}
}

// Starts its own server, so it runs wherever Xvfb is installed.
TEST(HotkeyX11DisplayLoss, TheHotkeyThreadOutlivesItsServerAndSaysSoOnce)
{
	vuk_test::private_x_server server;
	if (!server.running())
		GTEST_SKIP() << "no Xvfb to start";
	const char *display = getenv("DISPLAY");
	std::string kept = display ? display : "";
	setenv("DISPLAY", server.display().c_str(), 1);
	{
		core_log_capture log;
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		std::vector<std::string> started = log.texts(LOG_INFO);
		ASSERT_EQ(std::count(started.begin(), started.end(), no_display_line), 0)
			<< "the X11 state did not open";
		auto losses = [&] {
			std::vector<std::string> lines = log.texts(LOG_WARNING);
			return std::count(lines.begin(), lines.end(), lost_display_line);
		};
		server.stop(SIGKILL);
		EXPECT_TRUE(vuk_test::wait_until([&] { return losses() > 0; }));

		// Later passes ask nothing of the dead server and read every key up.
		vuk_hotkeys_run_pass();
		vuk_key_state *state = vuk->hotkeys.key_state;
		for (int key = 0; key < VUK_KEY_LAST_VALUE; key++)
			EXPECT_FALSE(state->key_down(static_cast<vuk_key_t>(key))) << key;
		vuk_shutdown();
		EXPECT_EQ(losses(), 1);
	}
	if (display)
		setenv("DISPLAY", kept.c_str(), 1);
	else
		unsetenv("DISPLAY");
}

// The key state's error path is for its own display only: another client's lost display still ends
// the program the way Xlib always did.
TEST(HotkeyX11DisplayLossDeathTest, AnotherDisplayOfTheProcessStillEndsItWhenLost)
{
	vuk_test::private_x_server server;
	if (!server.running())
		GTEST_SKIP() << "no Xvfb to start";
	EXPECT_EXIT(
		{
			setenv("DISPLAY", server.display().c_str(), 1);
			std::unique_ptr<vuk_key_state> state(vuk_key_state_open_x11());
			void *library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
			auto open_display = reinterpret_cast<Display *(*)(const char *)>(
				library ? dlsym(library, "XOpenDisplay") : nullptr);
			auto sync =
				reinterpret_cast<int (*)(Display *, Bool)>(library ? dlsym(library, "XSync") : nullptr);
			if (!state || !open_display || !sync)
				_exit(2);
			Display *other = open_display(server.display().c_str());
			if (!other)
				_exit(3);
			server.stop(SIGKILL);
			sync(other, False);
			_exit(4);
		},
		// Xlib's own handler says either, by the error number the failed call left.
		::testing::ExitedWithCode(1),
		"X connection to :[0-9]+ broken|fatal IO error [0-9]+ .* on X server \":[0-9]+\"");
}

} // namespace
