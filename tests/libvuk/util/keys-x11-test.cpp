// Key texts from an X server's keyboard layout, on a private virtual display.
#include "libvuk/util/keys.h"
#include "libvuk/util/dstr.h"
#include "support/private-x-server.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Points DISPLAY at a private Xvfb for the suite's tests.
class X11KeyText : public ::testing::Test {
      protected:
	static void SetUpTestSuite()
	{
		server = std::make_unique<vuk_test::private_x_server>();
		if (server->running())
			setenv("DISPLAY", server->display().c_str(), 1);
	}
	static void TearDownTestSuite() { server.reset(); }

	static bool ready() { return server && server->running(); }

	static inline std::unique_ptr<vuk_test::private_x_server> server;
};

std::string server_key_text(vuk_key_t key)
{
	struct dstr text = {};
	vuk_key_to_str(key, &text);
	std::string result = text.array ? text.array : "";
	dstr_free(&text);
	return result;
}

} // namespace

TEST_F(X11KeyText, NamesKeysByTheServersLayout)
{
	if (!ready())
		GTEST_SKIP() << "no Xvfb to start";
	const struct {
		vuk_key_t key;
		const char *text;
	} cases[] = {
		{VUK_KEY_A, "A"},         {VUK_KEY_5, "5"},   {VUK_KEY_RETURN, "Return"}, {VUK_KEY_PAGEUP, "Page Up"},
		{VUK_KEY_SHIFT, "Shift"}, {VUK_KEY_F1, "F1"}, {VUK_KEY_SEMICOLON, ";"},   {VUK_KEY_NUMLOCK, "Num Lock"},
		{VUK_KEY_NUM7, "KP 7"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(server_key_text(c.key), c.text) << vuk_key_to_name(c.key);

	// Keys with a fixed text, and raw virtual keys, never ask the server.
	EXPECT_EQ(server_key_text(VUK_KEY_F15), "F15");
	EXPECT_EQ(server_key_text(VUK_KEY_PAUSE), "Pause");
	EXPECT_EQ(server_key_text(VUK_KEY_0x30), "VUK_KEY_0x30");
	// A key the keyboard lacks keeps its built-in name.
	EXPECT_EQ(server_key_text(VUK_KEY_KANJI), "VUK_KEY_KANJI");
}
