// The main window object: its meta-object table, its construction and its small services.
#include "app/startup-options.hpp"
#include "support/joined.hpp"
#include "support/test-paths.hpp"
#include "app/time-texts.hpp"
#include "dialogs/vuk-dock.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk.h"
#include "main-window-fixture.hpp"
#include "main-window/preview/vuk-basic-preview.hpp"
#include "main-window/vuk-basic.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "app/window-display-affinity.hpp"
#include "support/frontend/core-sources.hpp"

#include "ui_VUKBasic.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixture for tests that need a whole main window on top of the application MainWindowTest sets
// up. The window is built by Make() and not in SetUp, so a test can first write the user settings
// that construction reads, as the saved geometry test does.
class MainWindow : public MainWindowTest {
      protected:
	void TearDown() override
	{
		// The window goes before the base teardown, while what the base fixture set up still
		// stands. Left to the member's own destructor it would live on past TearDown.
		window.reset();
		MainWindowTest::TearDown();
	}

	// The reference holds until TearDown or the next Make(). A second call builds the new window
	// before the old one is destroyed, so two would exist for a moment.
	VUKBasic &Make()
	{
		window = std::make_unique<VUKBasic>();
		return *window;
	}

	config_t *User() const { return app->GetUserConfig(); }

	std::unique_ptr<VUKBasic> window;
};

// Reads one expected signature per line, in index order. A file that cannot be opened gives an
// empty list, which the caller's size check reports. A newline at the end adds no entry, but a
// blank line counts as one.
std::vector<std::string> ExpectedMethods()
{
	std::ifstream file(
		vuk_test::joined({test_paths::source_dir, "/tests/frontend/main-window/vuk-basic-methods.txt"}));
	std::vector<std::string> lines;
	for (std::string line; std::getline(file, line);)
		lines.push_back(line);
	return lines;
}

} // namespace

TEST_F(MainWindow, MethodsSitAtTheirIndexes)
{
	const QMetaObject &meta = VUKBasic::staticMetaObject;
	const std::vector<std::string> expected = ExpectedMethods();
	// Fatal, because the loop below indexes the list without a bounds check.
	ASSERT_EQ(expected.size(), 327u);
	// methodOffset() skips what the base classes declare, so only the window's own methods are
	// counted and index 0 is its first signal.
	ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 327);
	for (int i = 0; i < 327; i++) {
		const QMetaMethod method = meta.method(meta.methodOffset() + i);
		EXPECT_EQ(method.methodSignature().toStdString(), expected[size_t(i)]) << "index " << i;
		// moc numbers signals before slots: indexes 0 to 40 are the 41 signals, 41 to 326 the 286
		// slots. A method added in the middle shifts every index after it, and the text list has
		// to shift with it.
		EXPECT_EQ(method.methodType(), i <= 40 ? QMetaMethod::Signal : QMetaMethod::Slot) << "index " << i;
	}
	EXPECT_STREQ(meta.className(), "VUKBasic");
	EXPECT_STREQ(meta.superClass()->className(), "VUKMainWindow");
}

TEST_F(MainWindow, IconPropertiesAreItsSetters)
{
	const char *const names[] = {"imageIcon",       "colorIcon",      "slideshowIcon", "audioInputIcon",
				     "audioOutputIcon", "desktopCapIcon", "windowCapIcon", "gameCapIcon",
				     "cameraIcon",      "textIcon",       "mediaIcon",     "browserIcon",
				     "groupIcon",       "sceneIcon",      "defaultIcon",   "audioProcessOutputIcon"};
	const QMetaObject &meta = VUKBasic::staticMetaObject;
	// Fatal for the same reason as the method count: names holds exactly 16 entries, in
	// declaration order.
	ASSERT_EQ(meta.propertyCount() - meta.propertyOffset(), 16);
	for (int i = 0; i < 16; i++) {
		const QMetaProperty property = meta.property(meta.propertyOffset() + i);
		EXPECT_STREQ(property.name(), names[i]);
		EXPECT_EQ(property.metaType(), QMetaType::fromType<QIcon>());
		EXPECT_TRUE(property.isWritable() && property.isStored() && property.isDesignable());
	}

	VUKBasic &basic = Make();
	// QIcon has no equality operator, but copies share a cache key, so equal keys show that this
	// very icon passed through. The second half uses another image, so it cannot pass on a value
	// left by the first.
	const QIcon written(":/res/images/plus.svg");
	basic.setProperty("imageIcon", written);
	EXPECT_EQ(basic.GetImageIcon().cacheKey(), written.cacheKey());
	const QIcon set(":/res/images/minus.svg");
	// The call by name returns false unless SetImageIcon is known to the meta-object, so this
	// checks the slot as well as its effect.
	ASSERT_TRUE(QMetaObject::invokeMethod(&basic, "SetImageIcon", Q_ARG(QIcon, set)));
	EXPECT_EQ(basic.property("imageIcon").value<QIcon>().cacheKey(), set.cacheKey());
	EXPECT_NE(basic.qt_metacast("VUKBasic"), nullptr);
	EXPECT_NE(basic.qt_metacast("VUKMainWindow"), nullptr);
	EXPECT_NE(qobject_cast<VUKMainWindow *>(&basic), nullptr);
}

TEST_F(MainWindow, StartsWithItsDocksHiddenAndSavingDeferred)
{
	// Capturing has to begin before Make(), since the version lines are logged during
	// construction.
	log_capture logs;
	VUKBasic &basic = Make();
	for (const char *name :
	     {"scenesDock", "sourcesDock", "mixerDock", "transitionsDock", "controlsDock", "statsDock"}) {
		auto *dock = basic.findChild<QDockWidget *>(name);
		ASSERT_NE(dock, nullptr) << name;
		// isHidden() asks about the dock itself. The main window has not been shown, so
		// isVisible() would be false for every dock and prove nothing.
		EXPECT_TRUE(dock->isHidden()) << name;
	}
	// A count and not a flag: construction leaves one hold on saving, and each DeferSaveBegin adds
	// another.
	EXPECT_EQ(basic.disableSaving.load(), 1);
	EXPECT_FALSE(basic.loaded);
	// Registered with the front-end library from the start.
	EXPECT_NE(basic.api, nullptr);
	EXPECT_EQ(vuk_frontend_get_main_window(), &basic);
	EXPECT_TRUE(basic.statsDock->isFloating());
	EXPECT_EQ(basic.statsDock->size(), QSize(700, 200));
	EXPECT_EQ(basic.statsDock->features(),
		  QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
	EXPECT_EQ(basic.controlsDock->windowTitle(), "Controls");
	EXPECT_FALSE(basic.defaultDockState.isEmpty());
	EXPECT_TRUE(basic.Form()->previewDisabledWidget->isHidden());

	const std::vector<std::string> info = logs.texts(LOG_INFO);
	const std::string version = "VUK " + GetVersionString(true);
	// Other lines may come before or after, but the ruler has to follow the version line directly.
	// The two fatal checks keep the iterators below from being read past the end.
	auto at = std::find(info.begin(), info.end(), version);
	ASSERT_NE(at, info.end());
	ASSERT_NE(at + 1, info.end());
	EXPECT_EQ(*(at + 1), "---------------------------------");

	// Separators become "-" so that order and grouping are compared as one list. An ampersand
	// marks the letter used as the menu mnemonic.
	QStringList menu;
	for (QAction *action : basic.Form()->menuDocks->actions())
		menu.append(action->isSeparator() ? "-" : action->text());
	EXPECT_EQ(menu, (QStringList{"&Lock Docks", "Full-Height Docks", "&Reset Docks", "-", "Scenes", "Sources",
				     "Audio Mixer", "Scene Transitions", "Controls", "Stats"}));
}

TEST_F(MainWindow, TheSideDocksTakeAThirdOfTheWidthUpToTheirCap)
{
	// The expected values fit three tenths of the width, cut to a whole number, up to the cap:
	// 1000 gives 300, 999 gives 299 from 299.7, and 1200 would give 360 but stops at 320.
	const std::pair<int, int> cases[] = {{1200, 320}, {1000, 300}, {999, 299}, {1280, 320}};
	for (const auto &[width, expected] : cases)
		EXPECT_EQ(SideDockWidth(width, 320), expected) << width;
	// With a lower cap the same width of 1000 no longer gets its 300.
	EXPECT_EQ(SideDockWidth(1000, 280), 280);
}

TEST_F(MainWindow, StatsDockIsCentredWithoutSavedGeometry)
{
	VUKBasic &basic = Make();
	const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
	// Repeats the order of rounding: QSize rounds after each division, so halving the difference
	// in one go can be a pixel off for odd sizes. On an 800 by 600 screen the 700 by 200 dock
	// would sit at (50, 200).
	const QSize half = screen / 2.0 - basic.statsDock->size() / 2.0;
	EXPECT_EQ(basic.statsDock->pos(), QPoint(half.width(), half.height()));
}

TEST_F(MainWindow, AGeometryOffEveryScreenOpensCentred)
{
	{
		// A throwaway window serves only to produce geometry bytes in Qt's own format, far outside
		// any screen. The block destroys it before the main window is made.
		QMainWindow placed;
		placed.setGeometry(-20000, -20000, 800, 600);
		// saveGeometry() returns binary data, so the setting holds it as base64 text. It must be
		// stored before Make().
		config_set_string(User(), "BasicWindow", "geometry", placed.saveGeometry().toBase64().constData());
	}
	VUKBasic &basic = Make();
	const QRect screen = QGuiApplication::primaryScreen()->geometry();
	// The centre being on the screen is enough to show that the stored position of -20000 was not
	// used.
	EXPECT_TRUE(screen.contains(basic.geometry().center()));
	const QSize half = basic.size() / 2.0 - basic.statsDock->size() / 2.0;
	// Here the stats dock is centred over the window and not over the screen: the offset is half
	// the window less half the dock, counted from the window's position.
	EXPECT_EQ(basic.statsDock->pos(), basic.pos() + QPoint(half.width(), half.height()));
}

TEST_F(MainWindow, KeysReachTheirActionsWhereTheyBelong)
{
	VUKBasic &basic = Make();
	Ui::VUKBasic *ui = basic.Form();
	basic.show();
	ui->scenesDock->show();
	// Focus and shortcuts need a real window on the screen. The 30000 ms are an upper bound; the
	// wait ends as soon as the window is exposed.
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&basic, 30000));
	basic.activateWindow();

	// The action is found by its shortcut among those attached to the preview itself. Should
	// several match, the last one is taken.
	QAction *nudge = nullptr;
	for (QAction *action : ui->preview->actions())
		if (action->shortcut() == QKeySequence(Qt::SHIFT | Qt::Key_Left))
			nudge = action;
	ASSERT_NE(nudge, nullptr);
	QSignalSpy nudged(nudge, &QAction::triggered);
	ui->preview->setFocus();
	QTest::keyClick(ui->preview, Qt::Key_Left, Qt::ShiftModifier);
	EXPECT_EQ(nudged.count(), 1);
	// The same key with the focus in the scene list must not nudge anything, so the count stays at
	// 1.
	ui->scenes->setFocus();
	QTest::keyClick(ui->scenes, Qt::Key_Left, Qt::ShiftModifier);
	EXPECT_EQ(nudged.count(), 1);

	QSignalSpy renamed(basic.renameScene.data(), &QAction::triggered);
	// The scene list still has the focus here, which is where F2 belongs.
	QTest::keyClick(ui->scenes, Qt::Key_F2);
	EXPECT_EQ(renamed.count(), 1);

	// The order matters, because Qt treats the first shortcut in the list as the primary one and
	// shows that in menus.
	EXPECT_EQ(ui->actionMainRedo->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
									QKeySequence(Qt::CTRL | Qt::Key_Y)}));
	// An application shortcut also works while another window of the program is active.
	EXPECT_EQ(ui->actionMainUndo->shortcutContext(), Qt::ApplicationShortcut);
}

TEST_F(MainWindow, TransitionListFollowsTheSignals)
{
	VUKBasic &basic = Make();
	QComboBox *list = basic.Form()->transitions;
	// The test emits the window's signals itself, with no real transitions behind them, so the
	// combo box content comes from the connected handlers alone. Fade lands in row 0 and Cut in
	// row 1.
	emit basic.TransitionAdded("Fade", "uuid-fade");
	emit basic.TransitionAdded("Cut", "uuid-cut");
	// An unknown identifier renames nothing and adds no row.
	emit basic.TransitionRenamed("uuid-missing", "Nothing");
	EXPECT_EQ(list->itemText(0), "Fade");
	emit basic.TransitionRenamed("uuid-fade", "Slow Fade");
	EXPECT_EQ(list->itemText(0), "Slow Fade");
	emit basic.CurrentTransitionChanged("uuid-cut");
	EXPECT_EQ(list->currentIndex(), 1);
	// Identifiers are matched with their case, and one that matches no row clears the selection
	// instead of keeping the old row.
	emit basic.CurrentTransitionChanged("UUID-CUT");
	EXPECT_EQ(list->currentIndex(), -1);
	emit basic.TransitionRemoved("uuid-fade");
	EXPECT_EQ(list->count(), 1);
	emit basic.TransitionDurationChanged(1250);
	EXPECT_EQ(basic.Form()->transitionDuration->value(), 1250);
	emit basic.TransitionsCleared();
	EXPECT_EQ(list->count(), 0);
}

TEST_F(MainWindow, OutputSignalsKeepTheFlags)
{
	VUKBasic &basic = Make();
	emit basic.StreamingStarting(false);
	EXPECT_TRUE(basic.streamingStarting);
	emit basic.StreamingStarted();
	EXPECT_FALSE(basic.streamingStarting);
	emit basic.RecordingStarted();
	emit basic.RecordingPaused();
	EXPECT_TRUE(basic.recordingRunning && basic.recordingPaused);
	emit basic.RecordingUnpaused();
	EXPECT_FALSE(basic.recordingPaused);
	// Paused a second time so that the stop has both flags to clear.
	emit basic.RecordingPaused();
	emit basic.RecordingStopped();
	EXPECT_FALSE(basic.recordingRunning || basic.recordingPaused);
}

// One combination of the two start modes, with the text expected after the version.
struct TitleCase {
	bool safe;
	bool portable;
	const char *title;
};

TEST_F(MainWindow, TitleNamesTheModesProfileAndCollection)
{
	config_set_string(User(), "Basic", "Profile", "Evening");
	config_set_string(User(), "Basic", "SceneCollection", "Show");
	VUKBasic &basic = Make();
	const std::string version = vuk_get_version_string();
	const TitleCase cases[] = {
		{false, false, " - Profile: Evening - Scenes: Show"},
		{true, false, " (SAFE MODE) - Profile: Evening - Scenes: Show"},
		{false, true, " - Portable Mode - Profile: Evening - Scenes: Show"},
		{true, true, " (SAFE MODE) - Portable Mode - Profile: Evening - Scenes: Show"},
	};
	// startupOptions is shared by the whole program, so it is put back at the end. The loop uses
	// only non-fatal checks, so the restoring line is reached even when a title differs.
	const StartupOptions saved = startupOptions;
	for (const TitleCase &c : cases) {
		startupOptions.safeMode = c.safe;
		startupOptions.portableMode = c.portable;
		basic.UpdateTitleBar();
		EXPECT_EQ(basic.windowTitle().toStdString(), "VUK Studio " + version + c.title);
	}
	startupOptions = saved;
}

TEST_F(MainWindow, MixerLayoutToggleFlipsTheSettingAndSaysSo)
{
	VUKBasic &basic = Make();
	std::vector<std::string> changes;
	QObject::connect(&basic, &VUKBasic::userSettingChanged,
			 [&](const std::string &category, const std::string &name) {
				 changes.push_back(category + "/" + name);
			 });
	// The starting value is read, not assumed: the test needs only that one toggle leaves it and
	// the second comes back.
	const bool first = config_get_bool(User(), "BasicWindow", "VerticalVolumeControl");
	basic.toggleMixerLayout();
	EXPECT_NE(config_get_bool(User(), "BasicWindow", "VerticalVolumeControl"), first);
	basic.toggleMixerLayout();
	EXPECT_EQ(config_get_bool(User(), "BasicWindow", "VerticalVolumeControl"), first);
	// One notification for each toggle, so the same entry is expected twice.
	EXPECT_EQ(changes,
		  (std::vector<std::string>{"BasicWindow/VerticalVolumeControl", "BasicWindow/VerticalVolumeControl"}));
}

TEST_F(MainWindow, SupportersTextIsKeptOnlyWithoutError)
{
	VUKBasic &basic = Make();
	basic.UpdatePatronJson("{\"a\":1}", "");
	// A reply with an error text is dropped whole, and the text of the last good reply stays.
	basic.UpdatePatronJson("{\"b\":2}", "timeout");
	EXPECT_EQ(basic.patronJson, "{\"a\":1}");
}

TEST_F(MainWindow, DeferredSavingNestsAndComesBackToZero)
{
	VUKBasic &basic = Make();
	// Removes the hold left by construction, so that the two nested begins count 0, 1, 2 and the
	// two ends lead back to 0.
	basic.disableSaving = 0;
	ASSERT_TRUE(QMetaObject::invokeMethod(&basic, "DeferSaveBegin"));
	ASSERT_TRUE(QMetaObject::invokeMethod(&basic, "DeferSaveBegin"));
	EXPECT_EQ(basic.disableSaving.load(), 2);
	ASSERT_TRUE(QMetaObject::invokeMethod(&basic, "DeferSaveEnd"));
	ASSERT_TRUE(QMetaObject::invokeMethod(&basic, "DeferSaveEnd"));
	EXPECT_EQ(basic.disableSaving.load(), 0);
}

TEST_F(MainWindow, ShutdownRunsOnce)
{
	VUKBasic &basic = Make();
	basic.Shutdown();
	EXPECT_TRUE(basic.shutdownHandled);
	EXPECT_EQ(basic.cpuUsageInfo, nullptr);
	// The second call meets what the first one left, with cpuUsageInfo already null.
	basic.Shutdown();
	EXPECT_TRUE(basic.shutdownHandled);
}

TEST_F(MainWindow, EditMenuDropsGoneClipboardSourcesAndReadsTheSelection)
{
	CoreSources core;
	VUKBasic &basic = Make();
	Ui::VUKBasic *ui = basic.Form();

	vuk_source *gone = vuk_source_create("fake_video", "gone", nullptr, nullptr);
	VUKWeakSourceAutoRelease goneWeak(vuk_source_get_weak_source(gone));
	CopiedSourceEntry goneEntry;
	goneEntry.weakSource = goneWeak.Get();
	basic.clipboard.push_back(goneEntry);
	// This gives up the test's strong reference. The clipboard holds only a weak one, which does
	// not keep the source alive, so the entry now points at nothing.
	vuk_source_release(gone);
	basic.UpdateEditMenu();
	EXPECT_TRUE(basic.clipboard.empty());
	EXPECT_FALSE(ui->actionPasteRef->isEnabled());
	EXPECT_FALSE(ui->actionPasteDup->isEnabled());

	vuk_scene *scene = vuk_scene_create("Scene");
	VUKWeakSourceAutoRelease sceneWeak(vuk_source_get_weak_source(vuk_scene_get_source(scene)));
	CopiedSourceEntry sceneEntry;
	sceneEntry.weakSource = sceneWeak.Get();
	basic.clipboard.push_back(sceneEntry);
	vuk_sceneitem *item = vuk_scene_add(scene, core.AddVideo("camera"));
	ui->sources->GetModel()->Add(item);
	ui->sources->selectionModel()->select(ui->sources->GetModel()->index(0), QItemSelectionModel::Select);
	basic.UpdateEditMenu();
	EXPECT_TRUE(ui->actionPasteRef->isEnabled());
	EXPECT_FALSE(ui->actionPasteDup->isEnabled()) << "a scene refuses duplicates";
	EXPECT_TRUE(ui->actionEditTransform->isEnabled());
	EXPECT_TRUE(ui->actionCopyTransform->isEnabled());
	EXPECT_TRUE(ui->actionMoveUp->isEnabled());
	EXPECT_FALSE(ui->actionCopyFilters->isEnabled());

	// The list has one row, so row 1 is just past the end, and -1 is what Qt uses for no row. Both
	// give null.
	EXPECT_EQ(basic.GetSceneItemAtRow(ui->sources, 1), nullptr);
	EXPECT_EQ(basic.GetSceneItemAtRow(ui->sources, -1), nullptr);
	// The returned item carries a reference that belongs to the caller, hence the release below.
	vuk_sceneitem *row = basic.GetSceneItemAtRow(ui->sources, 0);
	EXPECT_EQ(row, item);
	vuk_sceneitem_release(row);

	// The window lives until TearDown, longer than the objects of this test, so the list and the
	// clipboard are emptied before the scene is released.
	ui->sources->GetModel()->Clear();
	basic.clipboard.clear();
	vuk_scene_release(scene);
}

TEST_F(MainWindow, RecordingsFolderThatIsNotAFolderIsNotOpened)
{
	// This path exists but is a plain file, so a check for existence alone would let it through.
	// The second case covers a path that does not exist.
	WriteFile(root / "recordings.desktop", "[Desktop Entry]\n");
	struct FolderCase {
		const char *mode;
		const char *section;
		const char *key;
		std::string path;
	};
	const FolderCase cases[] = {
		{"Simple", "SimpleOutput", "FilePath", (root / "recordings.desktop").string()},
		{"Advanced", "AdvOut", "RecFilePath", (root / "missing").string()},
	};
	VUKBasic &basic = Make();
	for (const FolderCase &c : cases) {
		// A new configuration for each case keeps the mode and path of the first from reaching the
		// second.
		basic.profileConfig.reset(config_create((root / "basic.ini").c_str()));
		config_set_string(basic.Config(), "Output", "Mode", c.mode);
		// With the Standard type, Advanced mode takes the folder from RecFilePath. Simple mode is
		// not affected by it.
		config_set_string(basic.Config(), "AdvOut", "RecType", "Standard");
		config_set_string(basic.Config(), c.section, c.key, c.path.c_str());
		// Capturing starts after the setup, and comparing the whole list demands exactly one
		// warning.
		log_capture logs;
		ASSERT_TRUE(QMetaObject::invokeMethod(&basic, "on_actionShow_Recordings_triggered"));
		EXPECT_EQ(logs.texts(LOG_WARNING),
			  std::vector<std::string>{"Not opening '" + c.path + "': not an existing folder"})
			<< c.mode;
	}
}
