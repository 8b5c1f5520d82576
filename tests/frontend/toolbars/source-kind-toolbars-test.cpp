// The browser, colour, game capture, image and text toolbars: each edit reaches the source's
// settings as one undo step.
#include "toolbar-fixture.hpp"

#include "ui_VUKBasic.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// Tests work the widgets of whichever toolbar the bar holds at the moment, then check the source's
// settings and the window's undo stack, so both ends of an edit are covered.
class KindToolbars : public ToolbarTest {
      protected:
	// Searches the current toolbar on every call, so after a new selection the same name finds the
	// new toolbar's widget.
	template <typename T> T *Child(const char *name) const { return BarToolbar()->findChild<T *>(name); }
	void Click(const char *button) { Child<QPushButton>(button)->click(); }
	// Returns long long because a colour with its top byte set, such as 0x80332211, does not fit a
	// signed 32-bit int.
	long long IntSetting(vuk_source *source, const char *key) const
	{
		VUKDataAutoRelease settings = vuk_source_get_settings(source);
		return vuk_data_get_int(settings, key);
	}
	undo_stack &Undo() { return window->undoStack; }
};

} // namespace

TEST_F(KindToolbars, TheBrowserRefreshPressesTheSourcesButtonWithoutAnUndoStep)
{
	Select(AddItem("browser_source", "Overlay"));
	Click("refresh");
	EXPECT_EQ(refreshClicks.load(), 1);
	// Pressing the button changes no setting, so there is nothing to undo.
	EXPECT_EQ(Undo().UndoCount(), 0u);
}

TEST_F(KindToolbars, AColourWithTransparencyIsStoredWithItsAlphaInTheTopByte)
{
	// 4278255360 is 0xff00ff00. From the top byte down the order is alpha, blue, green, red, and
	// the label leaves the alpha out.
	vuk_source *plate = AddSource("color_source", "Plate", R"({"color": 4278255360})"); // opaque green
	Select(vuk_scene_add(scene, plate));
	EXPECT_EQ(Child<QLabel>("color")->text(), "#00ff00");

	dialogs->colorAnswers.push_back(QColor(0x11, 0x22, 0x33, 0x80));
	Click("choose");
	ASSERT_EQ(dialogs->colorRequests.size(), 1u);
	EXPECT_EQ(dialogs->colorRequests[0].initial, QColor(0, 255, 0, 255));
	EXPECT_TRUE(dialogs->colorRequests[0].withAlpha);
	EXPECT_EQ(dialogs->colorRequests[0].title, "Colour of the plate");
	// Red 0x11 lands in the lowest byte and alpha 0x80 in the highest, the reverse of the order in
	// the label's "#112233".
	EXPECT_EQ(IntSetting(plate, "color"), 0x80332211LL);
	EXPECT_EQ(Child<QLabel>("color")->text(), "#112233");
	ASSERT_EQ(Undo().UndoCount(), 1u);

	// With no answer queued, the dialog counts as cancelled, but the request is still recorded.
	Click("choose");
	EXPECT_EQ(dialogs->colorRequests[1].initial, QColor(0x11, 0x22, 0x33, 0x80)) << "reopened on the choice";
	EXPECT_EQ(Undo().UndoCount(), 1u) << "a cancelled dialog changes nothing";

	Undo().undo();
	EXPECT_EQ(IntSetting(plate, "color"), 4278255360LL);
}

TEST_F(KindToolbars, GameCaptureShowsTheWindowChoiceOnlyInWindowMode)
{
	// Has to come before the selection: the toolbar fills its lists as it is built, and without
	// the module they stay empty, as the next test shows.
	LoadModuleStandIn("linux-capture");
	vuk_source *game =
		AddSource("game_capture", "Game", R"({"capture_mode": "any_fullscreen", "window": "game:2"})");
	Select(vuk_scene_add(scene, game));
	auto *mode = Child<QComboBox>("mode");
	auto *windows = Child<QComboBox>("window");
	EXPECT_EQ(Child<QLabel>("windowLabel")->text(), "WindowCapture.Window");
	EXPECT_EQ(mode->currentIndex(), 0);
	EXPECT_TRUE(windows->isHidden());
	// The stored window is picked in the list even while the list is hidden, and although its
	// entry is disabled.
	EXPECT_EQ(windows->currentIndex(), 1);
	auto *model = qobject_cast<QStandardItemModel *>(windows->model());
	EXPECT_FALSE(model->item(1)->flags() & Qt::ItemIsEnabled) << "the disabled list item";

	// Changing the index stores the mode and reveals the window list. The window choice that
	// follows is a separate edit, so two undo steps result.
	mode->setCurrentIndex(1);
	EXPECT_EQ(Setting(game, "capture_mode"), "window");
	EXPECT_FALSE(windows->isHidden());
	windows->setCurrentIndex(0);
	EXPECT_EQ(Setting(game, "window"), "editor:1");
	EXPECT_EQ(Undo().UndoCount(), 2u);
}

TEST_F(KindToolbars, GameCaptureWithoutItsModuleKeepsEmptyLists)
{
	Select(AddItem("game_capture", "Game", R"({"capture_mode": "window"})"));
	EXPECT_EQ(Child<QComboBox>("mode")->count(), 0);
	// With no module to supply the label, the toolbar falls back to a text of its own.
	EXPECT_EQ(Child<QLabel>("windowLabel")->text(), "Window");
}

TEST_F(KindToolbars, BrowsingForAnImageStartsInTheDefaultFolderWhenTheFieldIsEmpty)
{
	vuk_source *logo = AddSource("image_source", "Logo");
	Select(vuk_scene_add(scene, logo));
	EXPECT_EQ(Child<QLineEdit>("path")->text(), "");

	// No answer is queued, so this first request is cancelled and serves to check what the dialog
	// was asked for.
	Click("browse");
	ASSERT_EQ(dialogs->openFileRequests.size(), 1u);
	EXPECT_EQ(dialogs->openFileRequests[0].startPath, "/srv/pictures");
	EXPECT_EQ(dialogs->openFileRequests[0].filter, "Images (*.png *.jpg)");
	EXPECT_EQ(dialogs->openFileRequests[0].caption, "Image file");
	EXPECT_EQ(Undo().UndoCount(), 0u) << "cancelled";

	dialogs->openFileAnswers.push_back("/srv/pictures/logo.png");
	Click("browse");
	EXPECT_EQ(Setting(logo, "file"), "/srv/pictures/logo.png");
	EXPECT_EQ(Child<QLineEdit>("path")->text(), "/srv/pictures/logo.png");
	EXPECT_EQ(Undo().UndoCount(), 1u);

	Click("browse");
	// The third request, after the cancelled and the answered one, starts from the file now in the
	// field and not from the default folder.
	EXPECT_EQ(dialogs->openFileRequests[2].startPath, "/srv/pictures/logo.png");
}

// A text source and whether its toolbar offers the line edit.
struct TextFieldCase {
	const char *id;
	const char *settings;
	bool field;
};

TEST_F(KindToolbars, OnlyASingleTypedLineGetsATextField)
{
	// The setting that marks text read from a file differs by kind: read_from_file for
	// text_gdiplus, from_file for text_ft2_source. The other kind's key is ignored, so from_file
	// on text_gdiplus keeps the field.
	const TextFieldCase cases[] = {
		{"text_gdiplus", R"({"text": "Live now"})", true},
		{"text_gdiplus", nullptr, true},
		{"text_gdiplus", R"({"text": "Two\nlines"})", false},
		{"text_gdiplus", R"({"text": "Live", "read_from_file": true})", false},
		{"text_gdiplus", R"({"text": "Live", "from_file": true})", true},
		{"text_ft2_source", R"({"text": "Live", "from_file": true})", false},
	};
	int n = 0;
	for (const TextFieldCase &c : cases) {
		const std::string name = "Caption " + std::to_string(++n);
		Select(AddItem(c.id, name.c_str(), c.settings));
		EXPECT_EQ(!Child<QLineEdit>("text")->isHidden(), c.field) << name;
		// The filler frame is shown exactly when the field is not.
		EXPECT_EQ(Child<QFrame>("emptySpace")->isHidden(), c.field) << name;
	}
}

TEST_F(KindToolbars, TypingUpdatesTheTextOnEveryKeyButMakesOneUndoStepPerBurst)
{
	vuk_source *caption = AddSource("text_gdiplus", "Caption", R"({"text": "Li"})");
	Select(vuk_scene_add(scene, caption));
	auto *field = Child<QLineEdit>("text");
	EXPECT_EQ(field->text(), "Li");

	// setText() emits textChanged but not textEdited, so the toolbar has to listen to the former.
	field->setText("Liv");
	EXPECT_EQ(Setting(caption, "text"), "Liv");
	field->setText("Live");
	EXPECT_EQ(Setting(caption, "text"), "Live");
	ASSERT_EQ(Undo().UndoCount(), 1u);

	// One undo goes from "Live" straight back to "Li", past the intermediate "Liv", and redo
	// returns to the end of the burst.
	Undo().undo();
	EXPECT_EQ(Setting(caption, "text"), "Li");
	Undo().redo();
	EXPECT_EQ(Setting(caption, "text"), "Live");
}

TEST_F(KindToolbars, TheFontChoiceIsStoredAsAFontObject)
{
	vuk_source *caption = AddSource("text_gdiplus", "Caption",
					R"({"font": {"face": "Sans", "style": "Regular", "size": 30, "flags": 0}})");
	Select(vuk_scene_add(scene, caption));
	QFont chosen("Serif", 48);
	chosen.setBold(true);
	chosen.setStrikeOut(true);
	dialogs->fontAnswers.push_back(chosen);
	Click("selectFont");

	ASSERT_EQ(dialogs->fontRequests.size(), 1u);
	EXPECT_EQ(dialogs->fontRequests[0].title, "Pick a Font");
	// The dialog opens on the font rebuilt from the stored object, not on a default one.
	EXPECT_EQ(dialogs->fontRequests[0].initial.family(), "Sans");
	EXPECT_EQ(dialogs->fontRequests[0].initial.pointSize(), 30);
	VUKDataAutoRelease settings = vuk_source_get_settings(caption);
	VUKDataAutoRelease font = vuk_data_get_obj(settings, "font");
	EXPECT_STREQ(vuk_data_get_string(font, "face"), "Serif");
	EXPECT_EQ(vuk_data_get_int(font, "size"), 48);
	// Bold and strikeout are separate bits that add up, here to 9.
	EXPECT_EQ(vuk_data_get_int(font, "flags"), 1 + 8);
	EXPECT_EQ(Undo().UndoCount(), 1u);

	Click("selectFont");
	EXPECT_EQ(Undo().UndoCount(), 1u) << "a cancelled dialog changes nothing";
}

TEST_F(KindToolbars, TheFreeTypeTextColourSetsBothGradientEnds)
{
	// 4294967295 is 0xffffffff, opaque white, which is the colour the dialog has to open on.
	vuk_source *caption = AddSource("text_ft2_source", "Caption", R"({"color1": 4294967295})");
	Select(vuk_scene_add(scene, caption));
	dialogs->colorAnswers.push_back(QColor(1, 2, 3, 255));
	Click("selectColor");
	EXPECT_EQ(dialogs->colorRequests[0].title, "Gradient colour");
	EXPECT_EQ(dialogs->colorRequests[0].initial, QColor(255, 255, 255, 255));
	EXPECT_EQ(IntSetting(caption, "color1"), 0xff030201LL);
	// One choice writes both keys, so the text ends up in a single colour and not in a gradient
	// from the new colour to the old one.
	EXPECT_EQ(IntSetting(caption, "color2"), 0xff030201LL);

	vuk_source *other = AddSource("text_gdiplus", "Other");
	Select(vuk_scene_add(scene, other));
	dialogs->colorAnswers.push_back(QColor(1, 2, 3, 255));
	Click("selectColor");
	EXPECT_EQ(dialogs->colorRequests[1].title, "Text colour");
	EXPECT_EQ(IntSetting(other, "color"), 0xff030201LL);
	// Setting() gives an empty string for a key that was not written, so this shows that the other
	// kind gets only its own color key.
	EXPECT_EQ(Setting(other, "color1"), "");
}

TEST_F(KindToolbars, AToolbarOfARemovedSourceDoesNothing)
{
	vuk_source *plate = AddSource("color_source", "Plate");
	vuk_sceneitem *item = vuk_scene_add(scene, plate);
	Select(item);
	QWidget *toolbar = BarToolbar();
	// Empties the source tree without updating the bar, which leaves the toolbar in place with its
	// source about to go.
	window->Form()->sources->GetModel()->Clear();
	vuk_sceneitem_remove(item);
	vuk_source_remove(plate);
	vuk_source_release(plate);
	// The reference was released just above, so the fixture must forget this source or it would
	// release it a second time. It is the last entry because the test adds no other.
	sources.pop_back();
	ASSERT_EQ(BarToolbar(), toolbar) << "the toolbar stays until the next update";

	// An answer is queued, so a dialog opened by mistake would go on to make an edit instead of
	// ending as a cancel.
	dialogs->colorAnswers.push_back(QColor(1, 2, 3));
	Click("choose");
	EXPECT_TRUE(dialogs->colorRequests.empty());
	EXPECT_EQ(Undo().UndoCount(), 0u);
}
