// The key states the core opens: nothing without a display (said once per start-up), X11 under
// an X server such as Xvfb, where no key is down.
#include "vuk-core-test-support.hpp"

#include "libvuk/vuk-hotkey-key-state.hpp"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char *no_display_line =
	"vuk-hotkey: no X11 display opened, so only key events the program passes on press hotkeys";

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

} // namespace
