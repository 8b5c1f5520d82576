// The context bar: what it shows for the selected source of each kind, how it follows the
// selection, its width and its visibility switch.
#include "toolbar-fixture.hpp"

#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/toolbars/combo-select-toolbar.hpp"
#include "main-window/toolbars/media-controls.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Each test selects a scene item, which fills the bar, and then reads the form's widgets. Later
// changes go through the window's own update calls, so a test controls when the bar refreshes.
class ContextBar : public ToolbarTest {
      protected:
	Ui::VUKBasic &Form() const { return *window->Form(); }
	QString ToolbarClass() const
	{
		// The bar has no toolbar for some kinds, and the null string returned then compares equal
		// to the empty name in the case table.
		QWidget *toolbar = BarToolbar();
		return toolbar ? QString(toolbar->metaObject()->className()) : QString();
	}
	// Narrows or widens the area whose width decides what the bar has room for. The assertion
	// inside returns from this helper alone, so after a failure the calling test goes on with the
	// bar not updated.
	void SetCentralWidth(int width)
	{
		// Fixed, so that no layout pass of the window changes it back.
		Form().centralwidget->setFixedWidth(width);
		Deliver();
		ASSERT_EQ(Form().centralwidget->width(), width);
		// Called directly, so the result does not depend on a resize event reaching the window.
		window->UpdateContextBarVisibility();
		Deliver();
	}
};

// One selected source and what the bar must show for it. The last three fields are independent of
// each other: a kind can have a toolbar and no properties, or an interact button and no toolbar.
struct KindCase {
	const char *id;
	// JSON text, or null where the kind alone decides the outcome.
	const char *settings;
	const char *toolbar; // empty for none
	// Whether the interact button is shown; for other kinds it is hidden, not just disabled.
	bool interact;
	// Whether the properties button is enabled; the button stays in the bar either way.
	bool configurable;
};

} // namespace

TEST_F(ContextBar, BuildsTheToolbarOfEachKindOfSelectedSourceBesideItsNameAndButtons)
{
	// ffmpeg_source is listed twice because its settings matter: a local file gets the media
	// controls, anything else gets no toolbar.
	const KindCase cases[] = {
		{"color_source", nullptr, "ColorSourceToolbar", false, true},
		{"text_ft2_source", nullptr, "TextSourceToolbar", false, true},
		{"text_gdiplus", nullptr, "TextSourceToolbar", false, true},
		{"image_source", nullptr, "ImageSourceToolbar", false, true},
		{"browser_source", nullptr, "BrowserToolbar", true, true},
		{"game_capture", nullptr, "GameCaptureToolbar", false, true},
		{"xshm_input", nullptr, "DisplayCaptureToolbar", false, true},
		{"pulse_input_capture", nullptr, "AudioCaptureToolbar", false, true},
		{"dshow_input", nullptr, "DeviceCaptureToolbar", false, false},
		{"ffmpeg_source", R"({"is_local_file": true})", "MediaControls", false, false},
		{"ffmpeg_source", R"({"is_local_file": false})", "", false, false},
		{"slideshow", nullptr, "MediaControls", false, false},
		{"media_playlist", nullptr, "MediaControls", false, false},
		{"interactive_video", nullptr, "", true, false},
	};
	int n = 0;
	for (const KindCase &c : cases) {
		// The counter keeps the names distinct where a kind repeats: "ffmpeg_source 10" and
		// "ffmpeg_source 11".
		const std::string name = std::string(c.id) + " " + std::to_string(++n);
		Select(AddItem(c.id, name.c_str(), c.settings));
		EXPECT_EQ(ToolbarClass(), QString(c.toolbar)) << name;
		EXPECT_EQ(Form().contextSourceLabel->text(), QString::fromStdString(name));
		// isHidden() reads the widget's own hide flag, whereas isVisible() would also need every
		// ancestor to be shown.
		EXPECT_FALSE(Form().contextSourceIcon->isHidden()) << name;
		EXPECT_TRUE(Form().contextSourceIconSpacer->isHidden()) << name;
		EXPECT_TRUE(Form().sourceFiltersButton->isEnabled()) << name;
		EXPECT_EQ(Form().sourcePropertiesButton->isEnabled(), c.configurable) << name;
		EXPECT_EQ(!Form().sourceInteractButton->isHidden(), c.interact) << name;
		// Holds only while the central area is wide enough for button texts; the narrow-area test
		// below covers the other case.
		EXPECT_EQ(Form().sourcePropertiesButton->text(), "Properties");
	}
}

TEST_F(ContextBar, TheLabelHoldsALongSourceNameWhole)
{
	const QString name = "Video Capture Device (V4L2) of the second studio";
	Select(AddItem("color_source", name.toUtf8().constData()));
	QLabel *label = Form().contextSourceLabel;
	EXPECT_EQ(label->text(), name);
	// A maximum below the text's advance in the label's own font would cut the name off.
	EXPECT_GE(label->maximumWidth(), label->fontMetrics().horizontalAdvance(name));
	EXPECT_GE(label->minimumWidth(), 160) << "a short name keeps the bar's buttons in place";
}

TEST_F(ContextBar, ASceneItemShowsItsNameAndNoToolbar)
{
	// The test holds its own reference to the inner scene and gives it back after the last check.
	vuk_scene *inner = vuk_scene_create("Inset");
	Select(vuk_scene_add(scene, vuk_scene_get_source(inner)));
	EXPECT_EQ(Form().contextSourceLabel->text(), "Inset");
	EXPECT_EQ(BarToolbar(), nullptr);
	EXPECT_FALSE(Form().contextSourceIcon->isHidden());
	vuk_scene_release(inner);
}

TEST_F(ContextBar, AnEmptySelectionClearsTheBarAndDisablesItsButtons)
{
	// A browser source shows the interact button, so finding that button hidden later proves that
	// the update hid it.
	Select(AddItem("browser_source", "Overlay"));
	ASSERT_NE(BarToolbar(), nullptr);

	// clear() drops the current index as well as the selection, so neither can still point the bar
	// at the old source.
	Form().sources->selectionModel()->clear();
	window->UpdateContextBar(false);

	EXPECT_EQ(BarToolbar(), nullptr);
	EXPECT_EQ(Form().contextSourceLabel->text(), "No source selected");
	EXPECT_TRUE(Form().contextSourceIcon->isHidden());
	// Icon and spacer swap places: exactly one of them is shown, here the spacer.
	EXPECT_FALSE(Form().contextSourceIconSpacer->isHidden());
	EXPECT_FALSE(Form().sourceFiltersButton->isEnabled());
	EXPECT_FALSE(Form().sourcePropertiesButton->isEnabled());
	EXPECT_TRUE(Form().sourceInteractButton->isHidden());
	EXPECT_FALSE(Form().actionRemoveSource->isEnabled());
}

TEST_F(ContextBar, FollowsTheFirstSelectedRowOnly)
{
	vuk_sceneitem *lower = AddItem("color_source", "Plate");
	vuk_sceneitem *upper = AddItem("image_source", "Logo");
	Select(upper);
	SourceTreeModel *model = Form().sources->GetModel();
	// The Select flag adds this row to the selection and leaves the upper one selected.
	Form().sources->selectionModel()->select(model->index(model->RowOf(lower)), QItemSelectionModel::Select);
	window->UpdateContextBar(false);

	// Qt promises no order for selectedIndexes(), so the expected name is worked out from the
	// first index instead of being fixed.
	const QModelIndex first = Form().sources->selectionModel()->selectedIndexes().first();
	const char *expected = first.row() == model->RowOf(upper) ? "Logo" : "Plate";
	EXPECT_EQ(Form().contextSourceLabel->text(), expected);
}

TEST_F(ContextBar, KeepsTheToolbarOfTheSameSourceUnlessForcedButRebuildsTheDeviceToolbarAlways)
{
	Select(AddItem("color_source", "Plate"));
	QWidget *built = BarToolbar();
	window->UpdateContextBar(false);
	EXPECT_EQ(BarToolbar(), built) << "an unrelated refresh keeps the toolbar";

	// A new toolbar could be allocated at the old address, so comparing raw pointers would not
	// prove a rebuild. QPointer turns null when the object is destroyed.
	QPointer<QWidget> before = built;
	window->UpdateContextBar(true);
	Deliver();
	EXPECT_TRUE(before.isNull()) << "a forced update rebuilds it";
	EXPECT_STREQ(BarToolbar()->metaObject()->className(), "ColorSourceToolbar");

	Select(AddItem("dshow_input", "Camera"));
	QPointer<QWidget> device = BarToolbar();
	window->UpdateContextBar(false);
	Deliver();
	EXPECT_TRUE(device.isNull()) << "the device toolbar is not a source toolbar, so always stale";
	EXPECT_STREQ(BarToolbar()->metaObject()->className(), "DeviceCaptureToolbar");
}

TEST_F(ContextBar, ANarrowCentralAreaDropsTheToolbarAndTheButtonTexts)
{
	Select(AddItem("color_source", "Plate"));

	// 599 and 600 are the two sides of the limit for the toolbar. The name label survives below
	// it.
	SetCentralWidth(599);
	EXPECT_EQ(BarToolbar(), nullptr);
	EXPECT_EQ(Form().contextSourceLabel->text(), "Plate");
	EXPECT_EQ(Form().sourcePropertiesButton->text(), "");
	EXPECT_EQ(Form().sourceFiltersButton->text(), "");
	EXPECT_EQ(Form().sourceInteractButton->text(), "");

	SetCentralWidth(600);
	EXPECT_STREQ(BarToolbar()->metaObject()->className(), "ColorSourceToolbar")
		<< "widening makes the bar stale, so the toolbar is back";
	// The texts need more room than the toolbar: they are still missing at 600 and back by 740.
	EXPECT_EQ(Form().sourceFiltersButton->text(), "");

	QWidget *narrow = BarToolbar();
	SetCentralWidth(740);
	EXPECT_EQ(BarToolbar(), narrow) << "between the wider fits only the texts change";
	EXPECT_EQ(Form().sourcePropertiesButton->text(), "Properties");
	EXPECT_EQ(Form().sourceFiltersButton->text(), "Filters");
	EXPECT_EQ(Form().sourceInteractButton->text(), "Interact");
}

TEST_F(ContextBar, AHiddenBarKeepsItsContentsUntilShownAgain)
{
	Select(AddItem("color_source", "Plate"));
	// Added before the bar is hidden, so the selection is all that changes while it is hidden.
	vuk_sceneitem *logo = AddItem("image_source", "Logo");

	window->HideContextBar();
	EXPECT_TRUE(Form().contextContainer->isHidden());
	EXPECT_FALSE(Form().toggleContextBar->isChecked());
	// Hiding also writes the choice to the user configuration, not just to the widget and the menu
	// switch.
	EXPECT_FALSE(config_get_bool(App()->GetUserConfig(), "BasicWindow", "ShowContextToolbars"));

	Select(logo);
	EXPECT_EQ(Form().contextSourceLabel->text(), "Plate");
	EXPECT_TRUE(Form().actionRemoveSource->isEnabled()) << "the source actions follow regardless";

	window->ShowContextBar();
	EXPECT_FALSE(Form().contextContainer->isHidden());
	EXPECT_TRUE(Form().toggleContextBar->isChecked());
	EXPECT_TRUE(config_get_bool(App()->GetUserConfig(), "BasicWindow", "ShowContextToolbars"));
	// No new selection is made after showing, so ShowContextBar() itself has to refresh the stale
	// contents.
	EXPECT_EQ(Form().contextSourceLabel->text(), "Logo");
	EXPECT_STREQ(BarToolbar()->metaObject()->className(), "ImageSourceToolbar");
}

TEST_F(ContextBar, TheMenuSwitchShowsAndHidesTheBar)
{
	Select(AddItem("color_source", "Plate"));
	// setChecked() emits toggled but not triggered, so the bar has to react to the change of
	// state, not to a click.
	Form().toggleContextBar->setChecked(false);
	EXPECT_TRUE(Form().contextContainer->isHidden());
	EXPECT_FALSE(config_get_bool(App()->GetUserConfig(), "BasicWindow", "ShowContextToolbars"));
	Form().toggleContextBar->setChecked(true);
	EXPECT_FALSE(Form().contextContainer->isHidden());
	EXPECT_TRUE(config_get_bool(App()->GetUserConfig(), "BasicWindow", "ShowContextToolbars"));
}

TEST_F(ContextBar, ClearingRemovesTheToolbar)
{
	Select(AddItem("color_source", "Plate"));
	QPointer<QWidget> toolbar = BarToolbar();
	window->ClearContextBar();
	// Events are not delivered in between, so the toolbar has to be destroyed within the call
	// itself.
	EXPECT_TRUE(toolbar.isNull());
	EXPECT_EQ(Form().emptySpace->layout()->count(), 0);
	// Clearing an empty bar must be harmless; that this call returns is the check.
	window->ClearContextBar();
}

TEST_F(ContextBar, SourceActionsFollowTheCurrentItem)
{
	Select(AddItem("dshow_input", "Camera"));
	EXPECT_TRUE(Form().actionRemoveSource->isEnabled());
	// This is the only item the test has added, so moving is enabled without regard to whether
	// there is a neighbour to move past.
	EXPECT_TRUE(Form().actionSourceUp->isEnabled());
	EXPECT_TRUE(Form().actionSourceDown->isEnabled());
	EXPECT_FALSE(Form().actionSourceProperties->isEnabled()) << "its type has no properties";

	Select(AddItem("color_source", "Plate"));
	EXPECT_TRUE(Form().actionSourceProperties->isEnabled());
}
