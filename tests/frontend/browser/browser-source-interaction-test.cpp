// A browser source's page takes the Interact window's input: a pointer moved onto a button and away
// from it, clicks of each button at the page's own pixel and a double click, keys typed into a
// focused field with their modifiers and a backspace, and the wheel scrolling a tall page.
#include "browser-source-fixture.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace {

// The Interact window's modifier bits and button types.
constexpr uint32_t shift_bit = 0x2;
constexpr int32_t left_button = 0;
constexpr int32_t right_button = 2;

// A button at (40, 30) to (120, 90) whose events colour the page; the centre stays outside it.
const char *const button_page = R"(<!DOCTYPE html><html><head><style>
html, body { margin: 0; height: 100%; background: #3366cc; }
button { position: absolute; left: 40px; top: 30px; width: 80px; height: 60px; border: 0; }
</style></head><body><button id="target">Go</button><script>
const paint = colour => { document.body.style.background = colour; };
const target = document.getElementById('target');
target.onmouseenter = () => paint('#ddbb11');
target.onmouseleave = () => paint('#11bbdd');
target.onclick = event => paint(event.clientX === 80 && event.clientY === 60 ? '#22aa44' : '#cc3322');
target.ondblclick = () => paint('#aa22aa');
target.onmousedown = event => { if (event.button === 2) paint('#884400'); };
target.oncontextmenu = event => event.preventDefault();
</script></body></html>)";

// A field whose text colours the page, green only for "ac" typed with a shifted "B" before it.
const char *const field_page = R"(<!DOCTYPE html><html><head><style>
html, body { margin: 0; height: 100%; background: #445566; }
input { position: absolute; left: 20px; top: 20px; width: 200px; height: 30px; }
</style></head><body><input id="field"><script>
let shifted = false;
const field = document.getElementById('field');
field.onkeydown = event => { if (event.key === 'B' && event.shiftKey) shifted = true; };
field.oninput = () => {
	document.body.style.background = field.value === 'ac' && shifted ? '#66aa22' : '#445566';
};
</script></body></html>)";

// A band of one colour over the centre, with a tall band of another below it.
const char *const tall_page = R"(<!DOCTYPE html><html><head><style>
html, body { margin: 0; }
#top { height: 150px; background: #aa6633; }
#rest { height: 3000px; background: #3399aa; }
</style></head><body><div id="top"></div><div id="rest"></div></body></html>)";

class BrowserSourceInteraction : public BrowserSourceEngineTest {
      protected:
	void ShowPage(vuk_source *source, const std::filesystem::path &page)
	{
		vuk_data *settings = LocalFileSettings(page);
		vuk_source_update(source, settings);
		vuk_data_release(settings);
	}

	static void Move(vuk_source *source, int x, int y)
	{
		vuk_mouse_event mouse = {0, x, y};
		vuk_source_send_mouse_move(source, &mouse, false);
	}

	// A press and a release, as the Interact window sends them; a second click of a double click
	// comes with a click count of 2.
	static void Click(vuk_source *source, int x, int y, int32_t button, uint32_t click_count = 1)
	{
		vuk_mouse_event mouse = {0, x, y};
		vuk_source_send_mouse_click(source, &mouse, button, false, click_count);
		vuk_source_send_mouse_click(source, &mouse, button, true, 1);
	}

	// A key pressed and released as X reports it: its keysym, its key code and the text it types.
	static void Type(vuk_source *source, uint32_t keysym, uint32_t keycode, const char *text,
			 uint32_t modifiers = 0)
	{
		std::string typed = text;
		vuk_key_event key = {modifiers, typed.data(), 0, keycode, keysym};
		vuk_source_send_key_click(source, &key, false);
		vuk_source_send_key_click(source, &key, true);
	}
};

TEST_F(BrowserSourceInteraction, TakesThePointerKeysAndWheelOfTheInteractWindow)
{
	ASSERT_TRUE(vuk_get_source_output_flags("browser_source") & VUK_SOURCE_INTERACTION);
	const std::filesystem::path buttons = root / "pages/button.html";
	const std::filesystem::path field = root / "pages/field.html";
	const std::filesystem::path tall = root / "pages/tall.html";
	WriteFile(buttons, button_page);
	WriteFile(field, field_page);
	WriteFile(tall, tall_page);

	vuk_source *source = ShowBrowserSource(LocalFileSettings(buttons));
	ASSERT_NE(source, nullptr);
	CentrePixel seen = WaitForCentre(0x33, 0x66, 0xcc);
	ASSERT_TRUE(seen.Near(0x33, 0x66, 0xcc)) << seen;

	Move(source, 80, 60);
	seen = WaitForCentre(0xdd, 0xbb, 0x11);
	EXPECT_TRUE(seen.Near(0xdd, 0xbb, 0x11)) << "the pointer moved onto the button: " << seen;
	vuk_mouse_event away = {};
	vuk_source_send_mouse_move(source, &away, true);
	seen = WaitForCentre(0x11, 0xbb, 0xdd);
	EXPECT_TRUE(seen.Near(0x11, 0xbb, 0xdd)) << "the pointer left the page: " << seen;

	Click(source, 80, 60, left_button);
	seen = WaitForCentre(0x22, 0xaa, 0x44);
	EXPECT_TRUE(seen.Near(0x22, 0xaa, 0x44)) << "a click at the page's own pixel (red: elsewhere): " << seen;
	Click(source, 80, 60, right_button);
	seen = WaitForCentre(0x88, 0x44, 0x00);
	EXPECT_TRUE(seen.Near(0x88, 0x44, 0x00)) << "the right button: " << seen;
	Click(source, 80, 60, left_button);
	Click(source, 80, 60, left_button, 2);
	seen = WaitForCentre(0xaa, 0x22, 0xaa);
	EXPECT_TRUE(seen.Near(0xaa, 0x22, 0xaa)) << "a double click: " << seen;

	ShowPage(source, field);
	seen = WaitForCentre(0x44, 0x55, 0x66);
	ASSERT_TRUE(seen.Near(0x44, 0x55, 0x66)) << seen;
	vuk_source_send_focus(source, true);
	Click(source, 60, 35, left_button);
	Type(source, XK_a, 38, "a");
	Type(source, XK_B, 56, "B", shift_bit);
	Type(source, XK_BackSpace, 22, "\b");
	Type(source, XK_c, 54, "c");
	seen = WaitForCentre(0x66, 0xaa, 0x22);
	EXPECT_TRUE(seen.Near(0x66, 0xaa, 0x22)) << "the field holds \"ac\", typed with a shifted B: " << seen;
	vuk_source_send_focus(source, false);

	ShowPage(source, tall);
	seen = WaitForCentre(0xaa, 0x66, 0x33);
	ASSERT_TRUE(seen.Near(0xaa, 0x66, 0x33)) << seen;
	vuk_mouse_event wheel = {0, int(width / 2), int(height / 2)};
	vuk_source_send_mouse_wheel(source, &wheel, 0, -240);
	seen = WaitForCentre(0x33, 0x99, 0xaa);
	EXPECT_TRUE(seen.Near(0x33, 0x99, 0xaa)) << "the wheel scrolled the page down: " << seen;
}

} // namespace
