// The add-source dialog over source types of the test's own, run through the main window as the
// add-source menu runs it: new sources under the chosen name, refused names, existing sources added
// again or as duplicates, visibility, and the undo steps of both kinds of add.
#include "dialogs/vuk-basic-source-select.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "libvuk/util/bmem.h"
#include "libvuk/vuk.h"
#include "main-window/copied-source-entry.hpp"
#include "support/frontend/app-test-access.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

void register_select_type(const char *id, const char *displayName, uint32_t flags)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = flags;
	// get_name is a lambda without captures, so the name travels as type data. Only the pointer is
	// passed on, so displayName must outlive the registration; the callers pass literals. The cast
	// is needed because the field is not const, and nothing here writes through it.
	info.type_data = const_cast<char *>(displayName);
	info.get_name = [](void *typeData) { return static_cast<const char *>(typeData); };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_width = [](void *) -> uint32_t { return 16; };
	info.get_height = [](void *) -> uint32_t { return 16; };
	info.video_render = [](void *, gs_effect *) {};
	vuk_register_source(&info);
}

// The dialog's controls, found by their names.
struct SelectControls {
	// A control that is not found leaves a null pointer, except for the button box, which is used
	// at once to get its OK button.
	explicit SelectControls(QDialog &dialog)
	    : dialog(dialog), createNew(dialog.findChild<QRadioButton *>("createNew")),
	      selectExisting(dialog.findChild<QRadioButton *>("selectExisting")),
	      sourceName(dialog.findChild<QLineEdit *>("sourceName")),
	      sourceList(dialog.findChild<QListWidget *>("sourceList")),
	      sourceVisible(dialog.findChild<QCheckBox *>("sourceVisible")),
	      ok(dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok))
	{
	}

	// A reference, so the controls are valid only while the dialog exists; tests copy what they
	// need into their own variables before the callback ends.
	QDialog &dialog;
	QRadioButton *createNew;
	QRadioButton *selectExisting;
	QLineEdit *sourceName;
	QListWidget *sourceList;
	QCheckBox *sourceVisible;
	QPushButton *ok;
};

// A copy of an item's state, which stays valid when an undo later removes the item.
struct SceneItemState {
	std::string name;
	bool visible;
	int64_t id;
};

// Enumeration callback: data points to the vector that Items fills. Returning true asks for the
// next item.
bool collect_select_item(vuk_scene *, vuk_sceneitem *item, void *data)
{
	static_cast<std::vector<SceneItemState> *>(data)->push_back(
		{vuk_source_get_name(vuk_sceneitem_get_source(item)), vuk_sceneitem_visible(item),
		 vuk_sceneitem_get_id(item)});
	return true;
}

// Owns the main window, the two scenes and the sources from Make. "Main" is the current scene,
// where adds are expected to land; "Other" shows whether one went astray.
class BasicSourceSelect : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		register_select_type("select_colour", "Colour Card", VUK_SOURCE_VIDEO);
		register_select_type("select_monitored", "Monitored", VUK_SOURCE_AUDIO | VUK_SOURCE_MONITOR_BY_DEFAULT);
		window = std::make_unique<VUKBasic>();
		// Comes before any test adds a source, so code that asks the application for its main
		// window finds this one.
		VUKAppTestAccess::SetMainWindow(*app, window.get());
		scene = AddSceneRow(*window, "Main");
		otherScene = AddSceneRow(*window, "Other");
		window->currentScene = scene;
	}
	void TearDown() override
	{
		// The application must not keep a pointer to the window that is destroyed two lines below.
		VUKAppTestAccess::SetMainWindow(*app, nullptr);
		// The undo steps go while the window, the scenes and the sources they may refer to still
		// exist.
		window->undoStack.clear();
		window.reset();
		for (vuk_source *source : made)
			vuk_source_release(source);
		// The scenes from AddSceneRow are the fixture's to release, once the window that shows
		// them has gone.
		vuk_scene_release(otherScene);
		vuk_scene_release(scene);
		MainWindowCoreTest::TearDown();
	}

	// Creates a source outside any scene and keeps its reference in made, so the caller must not
	// release it.
	vuk_source *Make(const char *id, const char *name)
	{
		vuk_source *source = vuk_source_create(id, name, nullptr, nullptr);
		made.push_back(source);
		return source;
	}

	// Runs the dialog for the type; act plays the user's part while it is open.
	void Run(const char *type, std::function<void(SelectControls &)> act)
	{
		// The callback is copied into the lambda. The controls are looked up when the dialog runs,
		// since it does not exist before that.
		dialogs->whileDialogRuns = [act](QDialog &dialog) {
			SelectControls controls(dialog);
			act(controls);
		};
		window->AddSourceOfType(type);
	}

	static void Ok(SelectControls &ui) { ui.ok->click(); }

	// Lists the items from the bottom of the scene up: the one added last comes last.
	std::vector<SceneItemState> Items(vuk_scene *which) const
	{
		std::vector<SceneItemState> items;
		vuk_scene_enum_items(which, collect_select_item, &items);
		return items;
	}

	std::unique_ptr<VUKBasic> window;
	vuk_scene *scene = nullptr;
	vuk_scene *otherScene = nullptr;
	std::vector<vuk_source *> made;
};

} // namespace

TEST_F(BasicSourceSelect, ProposesTheTypesNameWithTheFirstFreeNumber)
{
	struct ProposalCase {
		std::vector<const char *> existing;
		const char *proposal;
	};
	const ProposalCase cases[] = {
		{{}, "Colour Card"},
		{{"Colour Card 2"}, "Colour Card"},
		{{"Colour Card"}, "Colour Card 3"},
	};
	// The sources pile up from case to case. In the third one "Colour Card 2" still exists from
	// the second, so with "Colour Card" taken as well the first free name is "Colour Card 3".
	for (const ProposalCase &c : cases) {
		for (const char *name : c.existing)
			Make("select_colour", name);
		QString proposal;
		// The callback reads the proposal without clicking OK, so no case creates a source of its
		// own.
		Run("select_colour", [&](SelectControls &ui) { proposal = ui.sourceName->text(); });
		EXPECT_EQ(proposal, c.proposal);
	}
}

TEST_F(BasicSourceSelect, TheNameFieldShowsAWholeLineAndTakesTypedText)
{
	int height = 0;
	int lineHeight = 0;
	QString typed;
	Run("select_colour", [&](SelectControls &ui) {
		ui.dialog.show();
		// The layout has to be carried out before the field's height means anything.
		QCoreApplication::processEvents();
		height = ui.sourceName->height();
		// Measured from the field's own font, so the check does not depend on the platform's text
		// size.
		lineHeight = ui.sourceName->fontMetrics().height();
		QTest::keyClicks(ui.sourceName, "Typed name");
		typed = ui.sourceName->text();
		ui.dialog.hide();
	});
	EXPECT_GE(height, lineHeight) << "a line of text fits into the field";
	EXPECT_EQ(typed, "Typed name") << "typing replaces the proposed name, which starts selected";
}

TEST_F(BasicSourceSelect, CreatesTheSourceUnderTheChosenNameInTheCurrentScene)
{
	Run("select_colour", [](SelectControls &ui) {
		ui.sourceName->setText("Card");
		Ok(ui);
	});
	// The lookup returns a reference, which the wrapper releases at the end of the test.
	VUKSourceAutoRelease created(vuk_get_source_by_name("Card"));
	ASSERT_NE(created.Get(), nullptr);
	EXPECT_STREQ(vuk_source_get_unversioned_id(created), "select_colour");
	const std::vector<SceneItemState> items = Items(scene);
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].name, "Card");
	EXPECT_TRUE(items[0].visible);
	ASSERT_EQ(window->undoStack.UndoItems().size(), 1u);
	EXPECT_EQ(window->undoStack.UndoItems().front().name, "Add 'Card'");
}

TEST_F(BasicSourceSelect, RefusesATakenOrEmptyNameAndStaysOpen)
{
	Make("select_colour", "Card");
	struct RefusalCase {
		const char *name;
		const char *title;
		const char *text;
	};
	const RefusalCase cases[] = {
		{"Card", "Name already exists", "The name is already in use."},
		{"", "Please enter a valid name", "You cannot use empty names."},
	};
	for (const RefusalCase &c : cases) {
		// Cleared in each pass, so the count below covers the refusal of this one name.
		dialogs->boxes.clear();
		bool stillOpen = false;
		Run("select_colour", [&](SelectControls &ui) {
			ui.sourceName->setText(c.name);
			Ok(ui);
			// Accepting a QDialog sets its result to 1, so 0 right after the click shows that OK
			// did not accept it. It is read inside the callback, while the dialog is open.
			stillOpen = ui.dialog.result() == 0;
		});
		ASSERT_EQ(dialogs->boxes.size(), 1u) << c.name;
		EXPECT_EQ(dialogs->boxes[0].title, c.title);
		EXPECT_EQ(dialogs->boxes[0].text, c.text);
		EXPECT_TRUE(stillOpen);
		EXPECT_TRUE(Items(scene).empty());
		EXPECT_TRUE(window->undoStack.UndoItems().empty());
	}
}

TEST_F(BasicSourceSelect, AddsAnExistingSourceAsOneMoreItemOfTheSameSource)
{
	vuk_source *card = Make("select_colour", "Card");
	// Made after "Card" but expected above it in the list, so the test finds the row by its text
	// and not by the order of creation.
	Make("select_colour", "Another");
	QStringList listed;
	Run("select_colour", [&](SelectControls &ui) {
		for (int row = 0; row < ui.sourceList->count(); row++)
			listed << ui.sourceList->item(row)->text();
		ui.selectExisting->setChecked(true);
		ui.sourceList->setCurrentRow(listed.indexOf("Card"));
		Ok(ui);
	});
	EXPECT_EQ(listed, QStringList({"Another", "Card"}));
	const std::vector<SceneItemState> items = Items(scene);
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].name, "Card");
	VUKSourceAutoRelease found(vuk_get_source_by_name("Card"));
	EXPECT_EQ(found.Get(), card) << "a reference, not a copy";
	EXPECT_EQ(window->undoStack.UndoItems().size(), 1u);
}

TEST_F(BasicSourceSelect, TheVisibilityCheckBoxDecidesTheNewItemsVisibility)
{
	Make("select_colour", "Card");
	Run("select_colour", [](SelectControls &ui) {
		ui.sourceName->setText("Hidden new");
		ui.sourceVisible->setChecked(false);
		Ok(ui);
	});
	// The second run takes the other path, an existing source, into the same scene; both items
	// must come out hidden.
	Run("select_colour", [](SelectControls &ui) {
		ui.selectExisting->setChecked(true);
		ui.sourceList->setCurrentRow(0);
		ui.sourceVisible->setChecked(false);
		Ok(ui);
	});
	const std::vector<SceneItemState> items = Items(scene);
	ASSERT_EQ(items.size(), 2u);
	EXPECT_FALSE(items[0].visible);
	EXPECT_FALSE(items[1].visible);
}

TEST_F(BasicSourceSelect, UndoRemovesTheNewSourceAndRedoBringsItBackWithItsItemId)
{
	Run("select_colour", [](SelectControls &ui) {
		ui.sourceName->setText("Card");
		Ok(ui);
	});
	// Kept to compare with the item that redo creates.
	const int64_t itemId = Items(scene).at(0).id;
	// Another scene is current when undo runs, so undo has to switch back to the scene of the add
	// by itself.
	window->currentScene = otherScene;

	window->undoStack.undo();
	// The video tick prunes the items of removed sources; these tests run without video.
	vuk_scene_prune_sources(scene);
	VUKSourceAutoRelease gone(vuk_get_source_by_name("Card"));
	EXPECT_EQ(gone.Get(), nullptr);
	EXPECT_TRUE(Items(scene).empty());
	EXPECT_EQ(window->currentScene.load(), scene) << "the scene of the add is current again";

	// Switched away once more: redo must add to the scene of the original step, not to the one
	// that happens to be current.
	window->currentScene = otherScene;
	window->undoStack.redo();
	const std::vector<SceneItemState> items = Items(scene);
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].name, "Card");
	EXPECT_EQ(items[0].id, itemId);
	EXPECT_TRUE(Items(otherScene).empty());
}

TEST_F(BasicSourceSelect, UndoOfAnExistingAddRemovesTheTopmostItemAndRedoAddsItAgain)
{
	vuk_source *card = Make("select_colour", "Card");
	// Added first, so it lies beneath the item that the dialog adds; undo must take the upper one
	// and leave this.
	vuk_scene_add(scene, Make("select_colour", "Below"));
	Run("select_colour", [](SelectControls &ui) {
		ui.selectExisting->setChecked(true);
		ui.sourceList->setCurrentItem(ui.sourceList->findItems("Card", Qt::MatchExactly).first());
		ui.sourceVisible->setChecked(false);
		Ok(ui);
	});
	ASSERT_EQ(Items(scene).size(), 2u);
	window->undoStack.undo();
	std::vector<SceneItemState> items = Items(scene);
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].name, "Below");
	window->undoStack.redo();
	items = Items(scene);
	ASSERT_EQ(items.size(), 2u);
	EXPECT_EQ(items[1].name, vuk_source_get_name(card));
	// The step remembers the unchecked box, so the item comes back hidden.
	EXPECT_FALSE(items[1].visible);
}

TEST_F(BasicSourceSelect, ForScenesListsEveryOtherSceneAndEnablesOkOnlyWithASelection)
{
	bool okBefore = true;
	bool okAfter = false;
	QStringList listed;
	std::vector<vuk_scene *> rowScenes;
	// The type "scene" offers no new source, so the dialog starts on the existing ones with
	// nothing selected. The current scene "Main" is missing from the list, which leaves "Other" as
	// its single row.
	Run("scene", [&](SelectControls &ui) {
		EXPECT_TRUE(ui.selectExisting->isChecked());
		EXPECT_FALSE(ui.createNew->isEnabled());
		okBefore = ui.ok->isEnabled();
		for (int row = 0; row < ui.sourceList->count(); row++) {
			listed << ui.sourceList->item(row)->text();
			// Kept as plain pointers, since they are only compared with otherScene below.
			rowScenes.push_back(ui.sourceList->item(row)->data(Qt::UserRole).value<VUKScene>());
		}
		ui.sourceList->setCurrentRow(0);
		okAfter = ui.ok->isEnabled();
		Ok(ui);
	});
	EXPECT_FALSE(okBefore);
	EXPECT_TRUE(okAfter);
	EXPECT_EQ(listed, QStringList{"Other"});
	EXPECT_EQ(rowScenes, std::vector<vuk_scene *>{otherScene}) << "each row holds its scene";
	const std::vector<SceneItemState> items = Items(scene);
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].name, "Other");
}

TEST_F(BasicSourceSelect, ASourceMonitoredByDefaultIsMonitoredOnly)
{
	// OK is clicked with the proposed name untouched, so the source is found under its type's
	// display name.
	Run("select_monitored", [](SelectControls &ui) { Ok(ui); });
	VUKSourceAutoRelease created(vuk_get_source_by_name("Monitored"));
	ASSERT_NE(created.Get(), nullptr);
	EXPECT_EQ(vuk_source_get_monitoring_type(created), VUK_MONITORING_TYPE_MONITOR_ONLY);
}

TEST_F(BasicSourceSelect, AUniqueNameTakesTheFormatFromTwoOn)
{
	Make("select_colour", "Mic");
	Make("select_colour", "Mic (2)");
	// "Mic" and "Mic (2)" are taken, so the number goes on to 3. The returned text belongs to the
	// caller, who frees it with bfree.
	char *name = MakeUniqueSourceName("Mic", "%s (%d)");
	EXPECT_STREQ(name, "Mic (3)");
	bfree(name);
	// A free name comes back unchanged, without a number.
	name = MakeUniqueSourceName("Free", "%s (%d)");
	EXPECT_STREQ(name, "Free");
	bfree(name);
}

TEST_F(BasicSourceSelect, APasteAsDuplicateAddsANumberedCopyWithTheEntrysItemState)
{
	vuk_source *card = Make("select_colour", "Card");
	CopiedSourceEntry entry;
	// Four different values, so a mixed-up side would show: the third one is the right side,
	// checked below.
	entry.crop = {1, 2, 3, 4};
	entry.transform.pos = {10, 20};
	entry.transform.scale = {2, 2};
	entry.transform.alignment = 5;
	entry.scaleType = VUK_SCALE_POINT;
	entry.showTransitionDuration = 700;
	VUKDataAutoRelease privateSettings(vuk_data_create());
	vuk_data_set_string(privateSettings, "tag", "copied");
	entry.privateSettings = privateSettings.Get();

	// The item is to be hidden and to hold a duplicate, so the copy needs a name of its own:
	// "Card" is taken and it becomes "Card 2".
	AddExistingSource(card, false, true, &entry);
	vuk_sceneitem *item = nullptr;
	// The callback overwrites item at each call, so it ends with the last item found, here the one
	// just pasted.
	vuk_scene_enum_items(
		scene,
		[](vuk_scene *, vuk_sceneitem *found, void *data) {
			*static_cast<vuk_sceneitem **>(data) = found;
			return true;
		},
		&item);
	ASSERT_NE(item, nullptr);
	vuk_source *copy = vuk_sceneitem_get_source(item);
	EXPECT_NE(copy, card);
	EXPECT_STREQ(vuk_source_get_name(copy), "Card 2");
	EXPECT_FALSE(vuk_sceneitem_visible(item));
	vuk_item_crop crop = {};
	vuk_sceneitem_get_crop(item, &crop);
	EXPECT_EQ(crop.right, 3);
	vuk_item_transform_info info = {};
	vuk_sceneitem_get_info2(item, &info);
	EXPECT_FLOAT_EQ(info.pos.y, 20.0f);
	EXPECT_FLOAT_EQ(info.scale.x, 2.0f);
	EXPECT_EQ(vuk_sceneitem_get_scale_filter(item), VUK_SCALE_POINT);
	// The true asks for the show transition, whose duration the entry set to 700.
	EXPECT_EQ(vuk_sceneitem_get_transition_duration(item, true), 700u);
	VUKDataAutoRelease itemSettings(vuk_sceneitem_get_private_settings(item));
	EXPECT_STREQ(vuk_data_get_string(itemSettings, "tag"), "copied");
}
