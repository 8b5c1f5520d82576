// The list and device toolbars, and the undo entry every toolbar edit makes.
#include "toolbar-fixture.hpp"

#include "main-window/toolbars/combo-select-toolbar.hpp"
#include "main-window/toolbars/device-capture-toolbar.hpp"
#include "main-window/toolbars/property-combo.hpp"

#include "libvuk/util/base.h"

#include "ui_VUKBasic.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <cstdarg>
#include <mutex>

namespace {

// Drives the list and device toolbars through the context bar and checks what an edit does to the
// source's settings, its device and the undo stack. The usual path is to add a source to the
// scene, select its row so that the bar builds the matching toolbar, act on the widget and read
// the result back. A capture module a toolbar depends on has to be loaded before the selection,
// because the list is filled and the caption set while the toolbar is built. Some tests leave the
// bar out and call the base toolbar's undo steps or the list filler directly.
class ComboToolbars : public ToolbarTest {
      protected:
	void SetUp() override
	{
		ToolbarTest::SetUp();
		// Only the display list's module is loaded for every test. The audio tests depend on
		// "linux-audio" being absent until they load it themselves.
		LoadModuleStandIn("linux-capture");
	}
	// Looks the box up afresh on each call, because a scene switch rebuilds the bar and a pointer
	// kept from before would dangle. BarToolbar() is null while the bar is empty, so an item has
	// to be selected first.
	QComboBox *Combo() const { return BarToolbar()->findChild<QComboBox *>("device"); }
	QLabel *Label() const { return BarToolbar()->findChild<QLabel *>("deviceLabel"); }
	// Works because a QComboBox uses a QStandardItemModel unless given another model. The index
	// must be an existing row, since item() returns null for others.
	static bool Selectable(QComboBox *combo, int index)
	{
		auto *model = qobject_cast<QStandardItemModel *>(combo->model());
		return model->item(index)->flags() & Qt::ItemIsEnabled;
	}
	undo_stack &Undo() { return window->undoStack; }
};

// A toolbar whose edits the test drives through the base's own steps.
class ProbeToolbar : public SourceToolbar {
      public:
	using SourceToolbar::SetUndoProperties;
	using SourceToolbar::SnapshotSettings;
	using SourceToolbar::SourceToolbar;
};

// The handler and the test share this; the mutex covers messages that several threads log at once.
struct RecordedLog {
	std::mutex mutex;
	std::vector<std::string> lines;
};

void record_toolbar_log(int, const char *format, va_list args, void *param)
{
	// vsnprintf cuts a longer message to 511 characters and the terminator, so an expected line
	// must fit in that.
	char line[512];
	vsnprintf(line, sizeof(line), format, args);
	auto *log = static_cast<RecordedLog *>(param);
	std::lock_guard lock(log->mutex);
	log->lines.emplace_back(line);
}

} // namespace

TEST_F(ComboToolbars, TheDisplayListShowsTheSourcesMonitorsWithTheModulesLabel)
{
	Select(AddItem("xshm_input", "Screen", R"({"monitor_id": "left"})"));
	ASSERT_STREQ(BarToolbar()->metaObject()->className(), "DisplayCaptureToolbar");
	EXPECT_EQ(Label()->text(), "Monitor") << "the stand-in module has no translations";
	EXPECT_EQ(BarToolbar()->findChild<QPushButton *>("activateButton"), nullptr);
	QComboBox *combo = Combo();
	// "left" matches an entry, so the box holds just the four entries of the property list and no
	// placeholder.
	ASSERT_EQ(combo->count(), 4);
	EXPECT_EQ(combo->itemText(0), "Left screen");
	EXPECT_EQ(combo->itemData(1).toString(), "right");
	EXPECT_EQ(combo->currentIndex(), 0);
	EXPECT_TRUE(Selectable(combo, 0));
}

TEST_F(ComboToolbars, OfTwoItemsWithTheCurrentValueTheLaterIsCurrent)
{
	Select(AddItem("xshm_input", "Screen", R"({"monitor_id": "right"})"));
	// Rows 1 and 2 both carry "right"; the match in row 2 replaces the one in row 1.
	EXPECT_EQ(Combo()->currentIndex(), 2);
}

TEST_F(ComboToolbars, ADisabledCurrentItemCannotBeChosen)
{
	Select(AddItem("xshm_input", "Screen", R"({"monitor_id": "gone"})"));
	// "gone" is the value of row 3, which the property list disables. It still counts as found, so
	// the row is shown as current and no placeholder is added.
	EXPECT_EQ(Combo()->currentIndex(), 3);
	EXPECT_FALSE(Selectable(Combo(), 3));
}

TEST_F(ComboToolbars, AValueNotInTheListShowsADisabledPlaceholderAndChangesNothing)
{
	vuk_source *screen = AddSource("xshm_input", "Screen", R"({"monitor_id": "projector"})");
	Select(vuk_scene_add(scene, screen));
	QComboBox *combo = Combo();
	// Four entries plus the placeholder, which goes in front and moves "Left screen" from row 0 to
	// row 1.
	ASSERT_EQ(combo->count(), 5);
	EXPECT_EQ(combo->currentIndex(), 0);
	EXPECT_EQ(combo->itemText(0), "[Device not connected or not available]");
	// The placeholder carries no value that could be written to the setting.
	EXPECT_FALSE(combo->itemData(0).isValid());
	EXPECT_FALSE(Selectable(combo, 0));
	// Filling the box and setting its current row must not count as a choice, or merely selecting
	// the item would overwrite "projector" and add an undo step.
	EXPECT_EQ(Setting(screen, "monitor_id"), "projector");
	EXPECT_EQ(Undo().UndoCount(), 0u);
}

TEST_F(ComboToolbars, ChoosingAnEntryWritesTheSettingAsOneUndoStepThatRestoresIt)
{
	vuk_source *screen = AddSource("xshm_input", "Screen", R"({"monitor_id": "left"})");
	Select(vuk_scene_add(scene, screen));

	// Row 1 is "right". The call emits the same index change signal as a user's choice, so the
	// toolbar's whole edit path runs.
	Combo()->setCurrentIndex(1);
	EXPECT_EQ(Setting(screen, "monitor_id"), "right");
	ASSERT_EQ(Undo().UndoCount(), 1u);
	EXPECT_EQ(Undo().UndoItems().back().name, "Property Change on 'Screen'");
	EXPECT_EQ(window->Form()->actionMainUndo->text(), "Undo Property Change on 'Screen'");

	Undo().undo();
	EXPECT_EQ(Setting(screen, "monitor_id"), "left");
	EXPECT_EQ(Setting(screen, "undo_suuid"), vuk_source_get_uuid(screen))
		<< "the restored settings keep the tag, so a save stores it";
	Undo().redo();
	EXPECT_EQ(Setting(screen, "monitor_id"), "right");
}

TEST_F(ComboToolbars, ChoosingTheCurrentEntryAgainAddsNoStep)
{
	Select(AddItem("xshm_input", "Screen", R"({"monitor_id": "left"})"));
	// Row 0 is already current and Qt emits no index change for an equal index, so no edit starts.
	Combo()->setCurrentIndex(0);
	EXPECT_EQ(Undo().UndoCount(), 0u);
}

TEST_F(ComboToolbars, UndoSwitchesBackToTheSceneOfTheEditAndRefreshesTheBar)
{
	vuk_source *screen = AddSource("xshm_input", "Screen", R"({"monitor_id": "left"})");
	Select(vuk_scene_add(scene, screen));
	Combo()->setCurrentIndex(1);

	// The edit was made in "Stage"; with "Backstage" current, the undo has to switch scenes as
	// well as restore the setting.
	vuk_scene *other = vuk_scene_create("Backstage");
	window->currentScene = other;
	Undo().undo();
	EXPECT_EQ(window->currentScene.load(), scene);
	EXPECT_EQ(Setting(screen, "monitor_id"), "left");
	EXPECT_EQ(Combo()->currentIndex(), 0) << "making the scene current rebuilt the bar";
	vuk_scene_release(other);
}

TEST_F(ComboToolbars, UndoOfARemovedSourceStillSwitchesTheScene)
{
	vuk_sceneitem *item = AddItem("xshm_input", "Screen", R"({"monitor_id": "left"})");
	Select(item);
	Combo()->setCurrentIndex(1);
	// The bar and the list let go of the item before its source is removed. The source is the last
	// one AddItem stored, and it is popped after the release because TearDown releases whatever is
	// still in the vector.
	window->ClearContextBar();
	window->Form()->sources->GetModel()->Clear();
	vuk_source *screen = sources.back();
	vuk_source_remove(screen);
	vuk_source_release(screen);
	sources.pop_back();

	vuk_scene *other = vuk_scene_create("Backstage");
	window->currentScene = other;
	Undo().undo();
	EXPECT_EQ(window->currentScene.load(), scene);
	vuk_scene_release(other);
}

TEST_F(ComboToolbars, WithoutItsModuleTheListStaysEmptyUnderTheFormsLabel)
{
	Select(AddItem("pulse_input_capture", "Microphone", R"({"device_id": "headset"})"));
	ASSERT_STREQ(BarToolbar()->metaObject()->className(), "AudioCaptureToolbar");
	EXPECT_EQ(Label()->text(), "Device");
	// The source type itself offers two devices, yet without the module none of them reach the
	// box.
	EXPECT_EQ(Combo()->count(), 0);
}

TEST_F(ComboToolbars, TheAudioListComesFromTheAudioModulesSource)
{
	LoadModuleStandIn("linux-audio");
	vuk_source *microphone = AddSource("pulse_input_capture", "Microphone", R"({"device_id": "headset"})");
	Select(vuk_scene_add(scene, microphone));
	EXPECT_EQ(Label()->text(), "Device");
	ASSERT_EQ(Combo()->count(), 2);
	EXPECT_EQ(Combo()->currentText(), "Headset");
	// "headset" is row 1, so row 0 is a real change and writes "default".
	Combo()->setCurrentIndex(0);
	EXPECT_EQ(Setting(microphone, "device_id"), "default");
}

TEST_F(ComboToolbars, AnEditWhileNoSceneIsCurrentAddsNoStep)
{
	vuk_source *screen = AddSource("xshm_input", "Screen", R"({"monitor_id": "left"})");
	Select(vuk_scene_add(scene, screen));
	// The undo entry needs a scene to return to. Without one the setting is still written, but no
	// step is recorded.
	window->currentScene = nullptr;
	Combo()->setCurrentIndex(1);
	EXPECT_EQ(Setting(screen, "monitor_id"), "right");
	EXPECT_EQ(Undo().UndoCount(), 0u);
	window->currentScene = scene;
}

TEST_F(ComboToolbars, RecordingWithoutASnapshotLogsAndAddsNothing)
{
	vuk_source *plate = AddSource("color_source", "Plate");
	ProbeToolbar probe(nullptr, VUKSource(plate));
	RecordedLog log;
	log_handler_t previous = nullptr;
	void *previousParam = nullptr;
	// The previous handler is put back straight after the one call under test, because the log is
	// a local object and must not be written to once the test has ended.
	base_get_log_handler(&previous, &previousParam);
	base_set_log_handler(record_toolbar_log, &log);
	probe.SetUndoProperties(plate, false);
	base_set_log_handler(previous, previousParam);

	EXPECT_EQ(log.lines, std::vector<std::string>{"SourceToolbar::SetUndoProperties: somehow oldData was null."});
	EXPECT_EQ(Undo().UndoCount(), 0u);
}

TEST_F(ComboToolbars, AnEditThatLeavesTheSettingsEqualAddsNoStep)
{
	vuk_source *plate = AddSource("color_source", "Plate", R"({"color": 5})");
	ProbeToolbar probe(nullptr, VUKSource(plate));
	// The snapshot is the "before" side of the comparison, so it has to be taken ahead of the
	// update. Here both sides hold color 5, and equal settings make no entry.
	probe.SnapshotSettings(plate);
	VUKDataAutoRelease same = vuk_data_create_from_json(R"({"color": 5})");
	vuk_source_update(plate, same);
	probe.SetUndoProperties(plate, false);
	EXPECT_EQ(Undo().UndoCount(), 0u);
}

TEST_F(ComboToolbars, AnEmptyListLeavesTheBoxAlone)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *empty =
		vuk_properties_add_list(props, "device_id", "Device", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	QComboBox combo;
	combo.addItem("kept");
	// The box already holds the very text asked for, yet -1 comes back: the search covers the
	// property's entries, not the box's. With no entries the box isn't cleared either.
	EXPECT_EQ(AddPropertyListItems(&combo, empty, "kept"), -1);
	EXPECT_EQ(combo.count(), 1);
	vuk_properties_destroy(props);
}

namespace {

// Loads no module in its set-up, so each test decides whether the device module is there.
class DeviceToolbar : public ToolbarTest {
      protected:
	QPushButton *Button() const { return BarToolbar()->findChild<QPushButton *>("activateButton"); }
};

} // namespace

TEST_F(DeviceToolbar, TheButtonTogglesTheDeviceAndShowsWhatTheNextClickDoes)
{
	LoadModuleStandIn("linux-v4l2");
	vuk_source *camera = AddSource("dshow_input", "Camera", R"({"active": true})");
	Select(vuk_scene_add(scene, camera));
	EXPECT_EQ(BarToolbar()->findChild<QComboBox *>("device"), nullptr);
	EXPECT_EQ(Button()->text(), "Deactivate");

	Button()->click();
	// The click goes through the "activate" procedure and not through a settings edit, which is
	// why there is no undo step.
	EXPECT_EQ(DataOf(camera).activations, std::vector<bool>{false});
	EXPECT_EQ(Button()->text(), "Activate");
	EXPECT_EQ(window->undoStack.UndoCount(), 0u);
}

TEST_F(DeviceToolbar, AChangeMadeElsewhereIsOnlyCaughtUpWithOnTheFirstClick)
{
	LoadModuleStandIn("linux-v4l2");
	vuk_source *camera = AddSource("dshow_input", "Camera", R"({"active": true})");
	Select(vuk_scene_add(scene, camera));
	VUKDataAutoRelease off = vuk_data_create_from_json(R"({"active": false})");
	// Changes the setting behind the toolbar's back: the button still says "Deactivate" while the
	// device is already off.
	vuk_source_update(camera, off);

	// This click finds the setting and the button out of step, so it only corrects the caption and
	// calls no procedure. The second click then activates, which records true.
	Button()->click();
	EXPECT_TRUE(DataOf(camera).activations.empty());
	EXPECT_EQ(Button()->text(), "Activate");
	Button()->click();
	EXPECT_EQ(DataOf(camera).activations, std::vector<bool>{true});
	EXPECT_EQ(Button()->text(), "Deactivate");
}

TEST_F(DeviceToolbar, WithoutTheDeviceModuleTheButtonKeepsItsCaption)
{
	vuk_source *camera = AddSource("dshow_input", "Camera", R"({"active": true})");
	Select(vuk_scene_add(scene, camera));
	EXPECT_EQ(Button()->text(), "Activate");
	Button()->click();
	// The missing module affects the caption only. The click still acts on the "active" setting,
	// so true leads to a call with false.
	EXPECT_EQ(DataOf(camera).activations, std::vector<bool>{false});
	EXPECT_EQ(Button()->text(), "Activate");
}
