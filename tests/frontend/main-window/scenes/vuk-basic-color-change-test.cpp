// Tinting rows of the source list: preset buttons, clearing and the custom colour dialog.
#include "libvuk/vuk.h"
#include "frontend/main-window/main-window-fixture.hpp"
#include "common/core-refs.hpp"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/vuk-basic.hpp"
#include "support/frontend/core-sources.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Puts a scene with three items in the window's source list, then tints rows through the window's
// ColorChange slot. Each item's private settings show what was stored, and its row widget shows
// what is seen. The items belong to the scene, so the two pointers kept here are valid until
// TearDown releases it.
class RowColours : public MainWindowTest {
      protected:
	void SetUp() override
	{
		MainWindowTest::SetUp();
		core = std::make_unique<CoreSources>();
		window = std::make_unique<VUKBasic>();
		scene = vuk_scene_create("Stage");
		// The scene is made current by hand, as no scene list entry is selected here. SceneChanged
		// below then builds the rows from it.
		window->currentScene = scene;
		first = vuk_scene_add(scene, core->AddVideo("camera"));
		second = vuk_scene_add(scene, core->AddVideo("slides"));
		vuk_scene_add(scene, core->AddVideo("logo"));
		Tree()->GetModel()->SceneChanged();
	}
	void TearDown() override
	{
		// The order matters: the rows go first, as they refer to the scene's items, then the
		// window lets go of the scene, and only then is the scene released. The sources' owner
		// goes last, after the window.
		Tree()->GetModel()->Clear();
		window->currentScene = nullptr;
		vuk_scene_release(scene);
		window.reset();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		core.reset();
		MainWindowTest::TearDown();
	}

	SourceTree *Tree() { return window->Form()->sources; }
	// Looks the widget up afresh on each call. A rebuild of the list replaces the row widgets, so
	// a pointer kept across SceneChanged would be stale.
	QWidget *Row(vuk_sceneitem *item) { return Tree()->indexWidget(Tree()->GetModel()->index(RowOf(item))); }
	int RowOf(vuk_sceneitem *item) { return Tree()->GetModel()->RowOf(item); }

	// Adds the row to the selection without clearing it, so two calls select two rows. The current
	// index then moves with NoUpdate, which leaves the selection as it is.
	void Select(vuk_sceneitem *item)
	{
		const QModelIndex index = Tree()->GetModel()->index(RowOf(item));
		Tree()->selectionModel()->select(index, QItemSelectionModel::Select);
		Tree()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
	}

	static long long StoredPreset(vuk_sceneitem *item)
	{
		VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(item);
		return vuk_data_get_int(settings, "color-preset");
	}
	static std::string StoredColour(vuk_sceneitem *item)
	{
		VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(item);
		return vuk_data_get_string(settings, "color");
	}
	// The stored number is not the bgColor number: 0 means no colour, 1 means the custom colour
	// held in "color", and a preset n is stored as n + 1. Preset 5 is therefore stored as 6.
	static void Store(vuk_sceneitem *item, long long preset, const char *colour)
	{
		VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(item);
		vuk_data_set_int(settings, "color-preset", preset);
		vuk_data_set_string(settings, "color", colour);
	}

	// ColorChange reads the bgColor property of the object that sent the signal, so it has to be
	// run through a connected signal. A direct call would have no sender.
	QAction *MenuAction(int bgColor)
	{
		auto *action = new QAction(window.get());
		action->setProperty("bgColor", bgColor);
		return action;
	}

	// An action with bgColor 1 opens the custom dialog, unlike a button with 1, which is a preset.
	// The action is deleted while the dialog is still open, so the dialog may not depend on it.
	// The dialog is found as a child of the window, so an earlier one must be gone before this is
	// called again.
	QColorDialog *OpenCustomDialog()
	{
		QAction *custom = MenuAction(1);
		QObject::connect(custom, SIGNAL(triggered()), window.get(), SLOT(ColorChange()));
		custom->trigger();
		delete custom;
		return window->findChild<QColorDialog *>();
	}

	std::unique_ptr<CoreSources> core;
	std::unique_ptr<VUKBasic> window;
	vuk_scene *scene = nullptr;
	vuk_sceneitem *first = nullptr;
	vuk_sceneitem *second = nullptr;
};

} // namespace

TEST_F(RowColours, APresetButtonTintsEverySelectedRowAndMarksItself)
{
	Select(first);
	Select(second);
	QWidget buttons;
	for (int preset = 1; preset <= 8; preset++) {
		auto *button = new QPushButton(&buttons);
		button->setObjectName(QString("preset%1").arg(preset));
		button->setProperty("bgColor", preset);
		QObject::connect(button, SIGNAL(clicked()), window.get(), SLOT(ColorChange()));
	}
	// Leaves an old custom style on the row. It would hide the preset's tint, so choosing a preset
	// has to empty it.
	Row(first)->setStyleSheet("background: none");

	buttons.findChild<QPushButton *>("preset3")->click();

	for (vuk_sceneitem *item : {first, second}) {
		// Preset 3 is stored as 4, while the row's property keeps the plain 3 that the style sheet
		// matches on.
		EXPECT_EQ(StoredPreset(item), 4);
		EXPECT_EQ(StoredColour(item), "");
		EXPECT_EQ(Row(item)->property("bgColor").toInt(), 3);
		EXPECT_EQ(Row(item)->styleSheet(), "");
	}
	for (int preset = 1; preset <= 8; preset++) {
		auto *button = buttons.findChild<QPushButton *>(QString("preset%1").arg(preset));
		// The chosen button gets the thick border and its seven siblings get the thin one, so an
		// earlier mark would be taken away.
		EXPECT_EQ(button->styleSheet(), preset == 3 ? "border: 2px solid black" : "border: 1px solid black")
			<< "preset " << preset;
	}
}

TEST_F(RowColours, ClearingWritesNoPresetAndNoColour)
{
	// The stored 6 is preset 5, so there is a tint to clear.
	Store(first, 6, "");
	Select(first);
	QAction *clear = MenuAction(0);
	QObject::connect(clear, SIGNAL(triggered()), window.get(), SLOT(ColorChange()));

	clear->trigger();

	EXPECT_EQ(StoredPreset(first), 0);
	EXPECT_EQ(StoredColour(first), "");
	// Clearing writes an explicit empty background besides setting the property to 0.
	EXPECT_EQ(Row(first)->styleSheet(), "background: none");
	EXPECT_EQ(Row(first)->property("bgColor").toInt(), 0);
}

TEST_F(RowColours, WithNoSelectedRowNothingChanges)
{
	Store(first, 6, "");
	QAction *clear = MenuAction(0);
	QObject::connect(clear, SIGNAL(triggered()), window.get(), SLOT(ColorChange()));

	clear->trigger();

	// The slot must cope with an empty selection and leave the stored preset alone.
	EXPECT_EQ(StoredPreset(first), 6);
}

TEST_F(RowColours, AChosenCustomColourIsStoredForEveryRowSelectedWhenTheDialogOpened)
{
	Select(first);
	Select(second);
	QColorDialog *dialog = OpenCustomDialog();
	ASSERT_NE(dialog, nullptr);
	EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
	// Without a stored colour the dialog starts at red with an alpha of 0x55, which is 85 of 255.
	EXPECT_EQ(dialog->currentColor().name(QColor::HexArgb), "#55ff0000") << "an item without a colour";

	// The signals are emitted by hand in place of a user's clicks. QColor takes red, green, blue,
	// alpha, but the stored text puts alpha first: 40, 10, 20, 30 become 28, 0a, 14, 1e.
	emit dialog->currentColorChanged(QColor(10, 20, 30, 40));
	EXPECT_EQ(Row(first)->styleSheet(), "background: #280a141e") << "the first selected row previews the colour";
	// Until now only the first row showed the colour. This signal stores it for both items and
	// styles both rows.
	emit dialog->colorSelected(QColor(10, 20, 30, 40));

	for (vuk_sceneitem *item : {first, second}) {
		EXPECT_EQ(StoredPreset(item), 1);
		EXPECT_EQ(StoredColour(item), "#280a141e");
		EXPECT_EQ(Row(item)->styleSheet(), "background: #280a141e");
	}
	// Emitting colorSelected by hand does not close the dialog, so it is closed here.
	dialog->reject();
}

TEST_F(RowColours, ACustomDialogStartsAtTheStoredColour)
{
	Store(first, 1, "#ff102030");
	Select(first);
	QColorDialog *dialog = OpenCustomDialog();
	ASSERT_NE(dialog, nullptr);
	EXPECT_EQ(dialog->currentColor().name(QColor::HexArgb), "#ff102030");
	dialog->reject();
}

TEST_F(RowColours, CancellingTheCustomDialogRestoresTheRowsLook)
{
	struct Case {
		long long stored;
		const char *colour;
		QString restoredStyle;
		int restoredBgColor;
	};
	// One case for each kind of stored value: none, preset 5 stored as 6, and a custom colour. A
	// preset comes back through the property with an empty style, a custom colour through the
	// style with the property at 0.
	const Case cases[] = {
		{0, "", "background: none", 0},
		{6, "", "", 5},
		{1, "#ff102030", "background: #ff102030", 0},
	};
	for (const Case &c : cases) {
		Store(first, c.stored, c.colour);
		// Rebuilds the rows so that they start with the look of the newly stored values. The
		// selection is cleared next, since a rebuild takes over what the core has selected.
		Tree()->GetModel()->SceneChanged();
		Tree()->selectionModel()->clear();
		Select(first);
		QColorDialog *dialog = OpenCustomDialog();
		ASSERT_NE(dialog, nullptr);
		// Two previews in a row make sure that cancelling goes back to the look before the dialog
		// and not to the preview before the last.
		emit dialog->currentColorChanged(QColor(1, 2, 3));
		emit dialog->currentColorChanged(QColor(4, 5, 6));

		dialog->reject();
		// The closed dialog is deleted later, so the deletion is forced here. Otherwise the next
		// round could find the old dialog among the window's children.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

		EXPECT_EQ(Row(first)->styleSheet(), c.restoredStyle) << "stored preset " << c.stored;
		EXPECT_EQ(Row(first)->property("bgColor").toInt(), c.restoredBgColor) << "stored preset " << c.stored;
		EXPECT_EQ(StoredPreset(first), c.stored) << "cancelling stores nothing";
	}
}
