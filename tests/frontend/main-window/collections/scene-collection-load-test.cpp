// Activating and loading a scene collection: an empty file, a missing one, a corrupt one with and
// without its backup, the scene order, what the user set kept through a save, the command-line
// options and the events plug-ins see.
#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "dialogs/missing-files-model.hpp"
#include "dialogs/vuk-missing-files.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-scene.h"
#include "libvuk/vuk.h"
#include "main-window/scenes/source-tree-item.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "frontend/main-window/scene-collection-fixture.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives scene collection loads through the window and checks what comes out: the scene rows, the
// files left on disk, the message boxes, the log lines and the recorded events. A test writes
// files into the collections folder, calls Activate and then compares. Work that the load merely
// queues, such as the save, has not run when Activate returns, so a test that needs it sends the
// posted events itself.
class SceneCollectionLoad : public SceneCollectionTest {
      protected:
	// Makes the file current and loads it as a switch does.
	void Activate(const std::string &name, const std::string &fileName)
	{
		// A fresh record replaces the one under this name, so a second Activate does not start
		// from what an earlier load wrote into the cached record.
		window->sceneCollectionCache[name] = Record(name, fileName);
		window->ActivateSceneCollection(Record(name, fileName));
	}
	// Gives an empty string when no scene is current, so a comparison fails with readable text
	// instead of passing a null pointer on.
	std::string CurrentSceneName() const
	{
		vuk_scene *scene = window->currentScene.load();
		return scene ? vuk_source_get_name(vuk_scene_get_source(scene)) : "";
	}
	// Gives an empty string when there is no transition, for the same reason as CurrentSceneName.
	std::string CurrentTransitionName() const
	{
		VUKSource transition = window->GetCurrentTransition();
		return transition ? vuk_source_get_name(transition) : "";
	}
	// Matches the whole text at exactly this level: a line that merely contains the text, or was
	// logged at another level, does not count.
	static bool LoggedLine(const log_capture &log, int level, const std::string &text)
	{
		const std::vector<std::string> lines = log.texts(level);
		return std::find(lines.begin(), lines.end(), text) != lines.end();
	}
};

// Returns the top-level keys in the order the file holds them. That needs ordered_json, because
// the plain json type sorts its keys and would hide a change in the written order. Text that does
// not parse throws and so fails the test.
std::vector<std::string> collection_keys_of(const std::string &text)
{
	std::vector<std::string> keys;
	const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);
	for (const auto &item : parsed.items())
		keys.push_back(item.key());
	return keys;
}

} // namespace

// A file that exists but holds nothing is a valid collection and stays without scenes. It must not
// be confused with a missing file, which gets a default scene in the next test.
TEST_F(SceneCollectionLoad, AnEmptyObjectLoadsAsAnEmptyCollection)
{
	WriteCollection("empty.json", "{}");
	log_capture log;
	Activate("Empty", "empty.json");
	EXPECT_TRUE(SceneRows().empty());
	EXPECT_EQ(window->currentScene.load(), nullptr);
	// The file names no transition, so the load falls back to the fade, which goes by its display
	// name.
	EXPECT_EQ(CurrentTransitionName(), vuk_source_get_display_name("fade_transition"));
	EXPECT_EQ(window->transitionDuration, 300);
	// Without this line in the log the empty object was taken as it is, not handled as a file that
	// could not be found.
	EXPECT_FALSE(LoggedLine(log, LOG_INFO, "No scene file found, creating default scene"));
	EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "SceneCollection"), "Empty");
	EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "SceneCollectionFile"), "empty.json");
	// The counter suspends saving while it is above zero, so a load that left it raised would stop
	// later saves.
	EXPECT_EQ(window->disableSaving, 0);
}

// Runs in two stages. Activate builds the default collection in memory only, and the posted save
// then writes it, so the checks before and after sendPostedEvents must keep their order.
TEST_F(SceneCollectionLoad, AMissingFileBecomesTheDefaultCollectionWrittenByTheQueuedSave)
{
	// The capture has to exist before Activate, or the line logged during the load would be
	// missed.
	log_capture log;
	Activate("Fresh", "fresh.json");
	EXPECT_TRUE(LoggedLine(log, LOG_INFO, "No scene file found, creating default scene"));
	EXPECT_EQ(SceneRows(), (std::vector<std::string>{"Scene"}));
	EXPECT_EQ(CurrentSceneName(), "Scene");
	EXPECT_EQ(window->transitionDuration, 300);
	// An assertion rather than an expectation, since the next lines index into the list.
	ASSERT_EQ(window->quickTransitions.size(), 3u);
	EXPECT_FALSE(window->quickTransitions[1].fadeToBlack);
	EXPECT_TRUE(window->quickTransitions[2].fadeToBlack);
	VUKSourceAutoRelease desktop = vuk_get_output_source(1);
	ASSERT_TRUE(desktop);
	EXPECT_STREQ(vuk_obj_get_id(desktop), "wasapi_output_capture");
	EXPECT_STREQ(vuk_source_get_name(desktop), "Desktop Audio");
	VUKDataAutoRelease settings = vuk_source_get_settings(desktop);
	EXPECT_STREQ(vuk_data_get_string(settings, "device_id"), "default");
	// Comparing the whole vector fails on an additional event as well as on a changed order.
	EXPECT_EQ(events, (std::vector<int>{25, 14, 13}));

	// Proves that the file read further down comes from the posted save and was not written during
	// the load.
	ASSERT_FALSE(fs::exists(Collections() / "fresh.json"));
	QCoreApplication::sendPostedEvents();
	const std::string text = ReadCollection("fresh.json");
	ASSERT_FALSE(text.empty());
	// Fourteen characters are the brace, the line break, four spaces of indent and the eight
	// characters of the key with its quotes, colon and space. This pins both the indent and the
	// name as the first key.
	EXPECT_EQ(text.substr(0, 14), "{\n    \"name\": ");
	std::vector<std::string> expected = {"name", "DesktopAudioDevice1"};
	// Whether output channel 3 holds a source is looked up, not assumed. With one, its key is
	// expected directly after the desktop device, which makes 21 keys; without one there are 20.
	VUKSourceAutoRelease input = vuk_get_output_source(3);
	if (input)
		expected.push_back("AuxAudioDevice1");
	for (const char *key : {"sources", "groups", "scene_order", "current_scene", "current_program_scene",
				"canvases", "current_transition", "transition_duration", "transitions",
				"quick_transitions", "saved_projectors", "preview_locked", "scaling_enabled",
				"scaling_level", "scaling_off_x", "scaling_off_y", "modules", "version"})
		expected.push_back(key);
	// The comparison covers order too, so moving, adding or dropping a key in the saved file fails
	// here.
	EXPECT_EQ(collection_keys_of(text), expected);
	// Lookups by key do not depend on order, so the plain json type will do from here on.
	const nlohmann::json saved = nlohmann::json::parse(text);
	EXPECT_EQ(saved["version"], 2);
	EXPECT_EQ(saved["name"], "Fresh");
	EXPECT_EQ(saved["quick_transitions"].size(), 3u);
	EXPECT_EQ(saved["transition_duration"], 300);
}

// The unreadable text moves to c.json.invalid, and the backup's text becomes c.json while also
// staying in c.json.bak. No posted events are sent before the file checks, so all of this has to
// happen during the load itself.
TEST_F(SceneCollectionLoad, AFileThatDoesNotParseLoadsItsBackupKeepsBothAndSaysSo)
{
	const std::string corrupt = "{broken";
	const std::string backup = ScenesFile({"FromBackup"});
	WriteCollection("c.json", corrupt);
	WriteCollection("c.json.bak", backup);
	log_capture log;
	Activate("C", "c.json");
	EXPECT_EQ(SceneRows(), (std::vector<std::string>{"FromBackup"}));
	EXPECT_EQ(ReadCollection("c.json.invalid"), corrupt);
	EXPECT_EQ(ReadCollection("c.json"), backup);
	EXPECT_EQ(ReadCollection("c.json.bak"), backup) << "a backup is there at once";
	EXPECT_TRUE(
		LoggedLine(log, LOG_WARNING,
			   "File exists but appears to be corrupt, renaming to \"c.json.invalid\" before continuing."));
	// Exactly one box for the whole recovery; the assertion also guards the indexing below.
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Warning);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("SceneCollectionUnreadable.Title"));
	// The first path is the file in use again, the second the place where its unreadable text now
	// lies.
	EXPECT_EQ(dialogs->boxes[0].text,
		  LocaleString("SceneCollectionUnreadable.Restored")
			  .arg(QString::fromStdString((Collections() / "c.json").string()),
			       QString::fromStdString((Collections() / "c.json.invalid").string())));

	// The next save keeps what was loaded as the backup, not the unreadable text.
	window->SaveProjectNow();
	// Before this save c.json held the restored text, so the backup must still equal it byte for
	// byte. Had the broken text been carried into the backup, the last good copy would be lost.
	EXPECT_EQ(ReadCollection("c.json.bak"), backup);
	EXPECT_EQ(ReadCollection("c.json.invalid"), corrupt);
}

// With nothing to restore, the load sets the broken file aside and goes on with the default scene.
// The message is another one than in the restored case, since the user's scenes are not back.
TEST_F(SceneCollectionLoad, ACorruptFileWithoutBackupIsSetAsideUnchanged)
{
	const std::string corrupt = "{\"sources\": [ broken\n";
	WriteCollection("c.json", corrupt);
	log_capture log;
	Activate("C", "c.json");
	EXPECT_EQ(ReadCollection("c.json.invalid"), corrupt);
	// The default collection exists only in memory here: its save is still queued, as the test
	// sends no posted events.
	EXPECT_FALSE(fs::exists(Collections() / "c.json"));
	EXPECT_TRUE(
		LoggedLine(log, LOG_WARNING,
			   "File exists but appears to be corrupt, renaming to \"c.json.invalid\" before continuing."));
	EXPECT_EQ(SceneRows(), (std::vector<std::string>{"Scene"}));
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text,
		  LocaleString("SceneCollectionUnreadable.Replaced")
			  .arg(QString::fromStdString((Collections() / "c.json").string()),
			       QString::fromStdString((Collections() / "c.json.invalid").string())));
}

// A c.json.invalid from an earlier failure is there in every round and must survive it. A newly
// unreadable c.json therefore goes to c.json.invalid.2, while an unreadable backup takes
// c.json.bak.invalid, a name still free.
TEST_F(SceneCollectionLoad, UnreadableCopiesNeverReplaceOnesKeptEarlier)
{
	struct UnreadableCase {
		bool withFile;
		const char *backup; // null: none
		// The new copies, in the order in which the message lists their paths.
		std::vector<std::string> keptAs;
		const char *text;
	};
	// In the last case both files are broken: c.json ends as c.json.invalid.2 and c.json.bak as
	// c.json.bak.invalid, and the message takes three paths. In the second there is no c.json at
	// all, so the backup alone is set aside.
	const UnreadableCase cases[] = {
		{true, nullptr, {"c.json.invalid.2"}, "SceneCollectionUnreadable.Replaced"},
		{false, "[bad", {"c.json.bak.invalid"}, "SceneCollectionUnreadable.BackupReplaced"},
		{true, "[bad", {"c.json.invalid.2", "c.json.bak.invalid"}, "SceneCollectionUnreadable.BothReplaced"},
	};
	for (const UnreadableCase &c : cases) {
		SCOPED_TRACE(c.text);
		// The folder starts empty in each round; otherwise the c.json.invalid.2 of the first case
		// would still be there in the third.
		fs::remove_all(Collections());
		fs::create_directories(Collections());
		WriteCollection("c.json.invalid", "kept earlier");
		if (c.withFile)
			WriteCollection("c.json", "{bad");
		if (c.backup)
			WriteCollection("c.json.bak", c.backup);
		// Boxes pile up over the rounds, so they are cleared to let the count below stand for this
		// load alone.
		dialogs->boxes.clear();
		Activate("C", "c.json");
		EXPECT_EQ(SceneRows(), (std::vector<std::string>{"Scene"}));
		EXPECT_EQ(ReadCollection("c.json.invalid"), "kept earlier");
		if (c.withFile) {
			EXPECT_EQ(ReadCollection("c.json.invalid.2"), "{bad");
		}
		if (c.backup) {
			EXPECT_EQ(ReadCollection("c.json.bak.invalid"), c.backup);
			// The bad backup is moved, not copied, so a later load does not come upon it again.
			EXPECT_FALSE(fs::exists(Collections() / "c.json.bak"));
		}
		QStringList kept;
		for (const std::string &name : c.keptAs)
			kept.append(QString::fromStdString((Collections() / name).string()));
		ASSERT_EQ(dialogs->boxes.size(), 1u);
		// QString::arg fills the lowest numbered marker left, so the collection's own path must go
		// in first and the kept copies after it, in the order of keptAs.
		QString expected =
			LocaleString(c.text).arg(QString::fromStdString((Collections() / "c.json").string()));
		for (const QString &path : kept)
			expected = expected.arg(path);
		EXPECT_EQ(dialogs->boxes[0].text, expected);
	}
}

// Here the backup is taken without any box, unlike the same situation at start-up, which the next
// test covers. The file is back at once with the backup's exact text, without waiting for a queued
// save.
TEST_F(SceneCollectionLoad, AMissingFileWithABackupLoadsItQuietly)
{
	const std::string backup = ScenesFile({"FromBackup"});
	WriteCollection("c.json.bak", backup);
	Activate("C", "c.json");
	EXPECT_EQ(SceneRows(), (std::vector<std::string>{"FromBackup"}));
	EXPECT_EQ(ReadCollection("c.json"), backup);
	EXPECT_EQ(ReadCollection("c.json.bak"), backup);
	EXPECT_TRUE(dialogs->boxes.empty());
}

// A file renamed or deleted by hand leaves its backup: start-up loads it rather than making a new
// collection, which would delete that backup.
TEST_F(SceneCollectionLoad, AtStartTheConfiguredFileGoneWithItsBackupLeftIsRestoredAndSaidSo)
{
	// One start-up: the file name in the user's configuration, whether a backup for it is written,
	// and whether its scenes should come back.
	struct StartCase {
		const char *configuredFile;
		bool backupWritten;
		bool restored;
	};
	// Restoring needs both a backup and a plain .json name within the folder. A name that steps
	// out of the folder or has another extension is turned down even though its backup was
	// written, and ends like the case without a backup: the default scene and no box.
	const StartCase cases[] = {
		{"u.json", true, true},
		{"u.json", false, false},
		{"../u.json", true, false},
		{"u.txt", true, false},
	};
	const std::string backup = ScenesFile({"Kept"}, R"("name": "U")");
	for (const StartCase &c : cases) {
		SCOPED_TRACE(std::string(c.configuredFile) + (c.backupWritten ? " with a backup" : " without"));
		fs::remove_all(Collections());
		fs::create_directories(Collections());
		if (c.backupWritten)
			WriteCollection(std::string(c.configuredFile) + ".bak", backup);
		// These two settings are all that start-up has to go by, as the file itself is absent and
		// the cache is emptied below.
		config_set_string(app->GetUserConfig(), "Basic", "SceneCollection", "U");
		config_set_string(app->GetUserConfig(), "Basic", "SceneCollectionFile", c.configuredFile);
		// Records from the round before would otherwise still be known, and start-up could find
		// the collection without looking at the disk.
		window->sceneCollectionCache.clear();
		dialogs->boxes.clear();

		window->LoadStartupSceneCollection();
		// Runs the work that start-up queued before the files are checked, so a save that spoiled
		// the backup would show up below.
		QCoreApplication::sendPostedEvents();
		if (!c.restored) {
			EXPECT_EQ(SceneRows(), (std::vector<std::string>{"Scene"}));
			EXPECT_TRUE(dialogs->boxes.empty());
			continue;
		}
		EXPECT_EQ(SceneRows(), (std::vector<std::string>{"Kept"}));
		EXPECT_EQ(ReadCollection("u.json.bak"), backup);
		// Searched for the scene's name rather than compared whole, because a save may have
		// rewritten the file in its own layout.
		EXPECT_NE(ReadCollection("u.json").find("\"Kept\""), std::string::npos);
		EXPECT_EQ(window->GetCurrentSceneCollection().filePath, Collections() / "u.json");
		ASSERT_EQ(dialogs->boxes.size(), 1u);
		EXPECT_EQ(dialogs->boxes[0].title, LocaleString("SceneCollectionMissing.Title"));
		EXPECT_EQ(dialogs->boxes[0].text,
			  LocaleString("SceneCollectionMissing.Restored")
				  .arg(QString::fromStdString((Collections() / "u.json").string())));
	}
}

// The scan finds the name in the backup when c.json does not parse, so the collection stays
// listed. Setting the broken file aside is left to the load: a mere scan must leave c.json where
// it is.
TEST_F(SceneCollectionLoad, TheScanReadsANameWithoutTouchingTheFiles)
{
	WriteCollection("c.json", "{broken");
	WriteCollection("c.json.bak", ScenesFile({"A"}, R"("name": "Kept")"));
	VUKBasicTestAccess::RefreshSceneCollections(*window, true);
	EXPECT_TRUE(window->GetSceneCollectionByName("Kept").has_value());
	EXPECT_EQ(ReadCollection("c.json"), "{broken");
	EXPECT_FALSE(fs::exists(Collections() / "c.json.invalid"));
}

TEST_F(SceneCollectionLoad, AMediaSourceWhoseFileIsGoneIsOfferedInTheMissingFilesDialog)
{
	// The path lies under the test's own root and the file is never created, so the source refers
	// to something that is missing.
	const std::string gone = (root / "gone.mp4").string();
	WriteCollection("m.json", R"({"sources": [{"id": "ffmpeg_source", "versioned_id": "ffmpeg_source",
		"name": "Clip", "settings": {"local_file": ")" +
					  gone + R"("}}, )" + SceneJson("Scene") + "]}");
	Activate("M", "m.json");
	// The dialog is looked for after the event loop has run, not directly after the load.
	QCoreApplication::processEvents();
	// A QPointer turns null if the dialog is deleted, so the assertion below would catch one that
	// is already gone.
	QPointer<VUKMissingFiles> shown = window->missDialog;
	ASSERT_TRUE(shown);
	ASSERT_EQ(shown->FilesModel()->rowCount(), 1);
	EXPECT_EQ(shown->FilesModel()->entry(0).missingPath, QString::fromStdString(gone));
	EXPECT_EQ(shown->FilesModel()->entry(0).sourceName, "Clip");
	shown->close();
	// Carries out a deletion that closing has queued. Deferred deletes are asked for by type
	// because processEvents does not reliably handle them outside a running loop.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each name is moved to the index it has in scene_order, and a name without a scene is skipped but
// still uses up its index.
TEST_F(SceneCollectionLoad, TheSceneOrderPlacesEntriesByTheirIndex)
{
	struct OrderCase {
		// The rows as they stand without a scene_order, from top to bottom.
		std::vector<std::string> rows;
		std::string order;
		std::vector<std::string> ordered;
	};
	// With Z unknown, A goes to index 1, where it already is, so X stays on top; closing the gap
	// would have put A first. In the second case B goes to 0, giving B, X, A, Y, and then A to 1,
	// giving B, A, X, Y. Scenes that are not listed keep their order among themselves.
	const OrderCase cases[] = {
		{{"X", "A"}, R"([{"name": "Z"}, {"name": "A"}])", {"X", "A"}},
		{{"X", "A", "Y", "B"}, R"([{"name": "B"}, {"name": "A"}])", {"B", "A", "X", "Y"}},
		{{"X", "A"}, R"([])", {"X", "A"}},
	};
	for (const OrderCase &c : cases) {
		// Each loaded scene's entry goes in above the others, so the file lists them bottom up.
		const std::vector<std::string> loadOrder(c.rows.rbegin(), c.rows.rend());
		WriteCollection("order.json", ScenesFile(loadOrder));
		Activate("Order", "order.json");
		// The first load, without scene_order, confirms the starting rows; otherwise a wrong start
		// could pass for a wrong reordering.
		ASSERT_EQ(SceneRows(), c.rows);
		WriteCollection("order.json", ScenesFile(loadOrder, R"("scene_order": )" + c.order));
		Activate("Order", "order.json");
		EXPECT_EQ(SceneRows(), c.ordered) << c.order;
	}
}

// Covers values that are present, unusable and absent, in one file that is rewritten for each
// case.
TEST_F(SceneCollectionLoad, TheFileNamesTheCurrentSceneTransitionAndDuration)
{
	struct CurrentCase {
		std::string members;
		std::string scene;
		int duration;
	};
	// A scene name that matches nothing, or none at all, falls back to A, the first scene in the
	// file, although B sits above it in the list. A duration of 0 counts as not set and becomes
	// 300, while 5 is raised to the minimum of 50.
	const CurrentCase cases[] = {
		{R"("current_scene": "B", "transition_duration": 1200)", "B", 1200},
		{R"("current_scene": "Nowhere", "transition_duration": 0)", "A", 300},
		{R"("transition_duration": 5)", "A", 50},
	};
	for (const CurrentCase &c : cases) {
		WriteCollection("current.json", ScenesFile({"A", "B"}, c.members));
		Activate("Current", "current.json");
		EXPECT_EQ(CurrentSceneName(), c.scene) << c.members;
		EXPECT_EQ(window->transitionDuration, c.duration) << c.members;
		EXPECT_EQ(CurrentTransitionName(), vuk_source_get_display_name("fade_transition"));
	}
}

// The option overrides the file's current scene once and is then used up. A name that matches no
// scene is used up too, so it cannot take effect in some later collection.
TEST_F(SceneCollectionLoad, TheSceneOptionAppliesToOneLoadOnly)
{
	WriteCollection("s.json", ScenesFile({"A", "B"}, R"("current_scene": "A", "current_program_scene": "A")"));
	startupOptions.startScene = "B";
	Activate("S", "s.json");
	EXPECT_EQ(CurrentSceneName(), "B");
	EXPECT_TRUE(startupOptions.startScene.empty());
	// The file still says A although B was current: reloading the current collection does not save
	// it first, and no posted save has run in between.
	Activate("S", "s.json");
	EXPECT_EQ(CurrentSceneName(), "A");

	startupOptions.startScene = "Missing";
	Activate("S", "s.json");
	EXPECT_EQ(CurrentSceneName(), "A");
	EXPECT_TRUE(startupOptions.startScene.empty());
}

// The request is used up by the first load, whether that load found a file or made the default
// scene. The log line stands in for the recording itself.
TEST_F(SceneCollectionLoad, AStartRequestFiresAfterTheFirstLoadAndNeverInSafeMode)
{
	WriteCollection("r.json", ScenesFile({"A"}));
	const std::string line = "Starting recording due to command line parameter";
	// Counts the lines instead of looking for one, since a second start on the second load is just
	// what must not happen.
	const auto starts = [&](const log_capture &log) {
		return std::count_if(log.lines.begin(), log.lines.end(),
				     [&](const logged_line &l) { return l.text == line; });
	};
	{
		startupOptions.startRecording = true;
		log_capture log;
		Activate("R", "r.json");
		Activate("R", "r.json");
		EXPECT_EQ(starts(log), 1);
	}
	{
		// A first start has no collection file yet: the default scene is made, and the request holds.
		startupOptions.startRecording = true;
		// A capture of its own in a scope of its own, so the count starts from zero and leaves out
		// the line from the block above.
		log_capture log;
		Activate("New", "new.json");
		Activate("New", "new.json");
		EXPECT_EQ(starts(log), 1);
	}
	startupOptions.startRecording = true;
	// The request is set again above, so its absence from the log is due to safe mode and not to
	// an earlier load having used it up.
	startupOptions.safeMode = true;
	log_capture log;
	Activate("R", "r.json");
	EXPECT_FALSE(LoggedLine(log, LOG_INFO, line));
}

// A type2 other than 0 decides directly. When it is 0 the older fields are read: type 1 means a
// scene, and type 0 leaves the choice to internal.
TEST_F(SceneCollectionLoad, TheVirtualCameraTakesTheLegacyFields)
{
	struct CameraCase {
		std::string camera;
		VCamOutputKind type;
	};
	// With type2 and type both 0, internal picks the program for 0, the preview for 1 and no
	// output for 2. In the first case type2 is 2, so the older fields play no part.
	const CameraCase cases[] = {
		{R"({"type2": 2, "source": "Cam"})", VCamOutputKind::Source},
		{R"({"type2": 0, "type": 1, "scene": "A"})", VCamOutputKind::Scene},
		{R"({"type2": 0, "type": 0, "internal": 0})", VCamOutputKind::Program},
		{R"({"type2": 0, "type": 0, "internal": 1})", VCamOutputKind::Preview},
		{R"({"type2": 0, "type": 0, "internal": 2})", VCamOutputKind::None},
	};
	window->vcamEnabled = true;
	for (const CameraCase &c : cases) {
		WriteCollection("v.json", ScenesFile({"A"}, R"("virtual-camera": )" + c.camera));
		Activate("V", "v.json");
		EXPECT_EQ(window->vcamConfig.type, c.type) << c.camera;
	}
	// The last case names no scene, so the A from the second case must not linger in the
	// configuration.
	EXPECT_EQ(window->vcamConfig.scene, "");
	WriteCollection("v.json", ScenesFile({"A"}, R"("virtual-camera": {"type2": 1, "scene": "A"})"));
	Activate("V", "v.json");
	EXPECT_EQ(window->vcamConfig.scene, "A");
}

// Goes through the menu action, so the whole switch is covered, including leaving the collection
// that was current.
TEST_F(SceneCollectionLoad, ASwitchFromTheMenuGivesItsEventsInOrder)
{
	WriteCollection("one.json", ScenesFile({"A"}));
	WriteCollection("two.json", ScenesFile({"B"}));
	// The menu can offer the two files only after the scan has found them.
	VUKBasicTestAccess::RefreshSceneCollections(*window, true);
	Activate("one", "one.json");
	events.clear();
	// The action is found by its property, which holds the collection's name, so the test does not
	// depend on the displayed text.
	for (QAction *action : window->Form()->sceneCollectionMenu->actions())
		if (action->property("collection_name").toString() == "two")
			action->trigger();
	EXPECT_EQ(events, (std::vector<int>{34, 25, 8, 24, 14, 13}));
	EXPECT_EQ(SceneRows(), (std::vector<std::string>{"B"}));
	EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "SceneCollection"), "two");
	// The collection left is written before the switch.
	EXPECT_NE(ReadCollection("one.json").find("\"current_scene\": \"A\""), std::string::npos);

	events.clear();
	fs::remove(Collections() / "two.json");
	Activate("two", "two.json");
	// Activating the collection that is already current, with its file gone, gives just three of
	// the six events of a switch, in the same relative order.
	EXPECT_EQ(events, (std::vector<int>{25, 14, 13}));
}

// A save before the reload would write scene A from memory over the changed file and leave a
// backup behind. Seeing Changed and no backup rules out both.
TEST_F(SceneCollectionLoad, ReloadingTheCurrentCollectionSavesNothingFirst)
{
	WriteCollection("one.json", ScenesFile({"A"}, R"("marker": true)"));
	Activate("one", "one.json");
	WriteCollection("one.json", ScenesFile({"Changed"}));
	Activate("one", "one.json");
	EXPECT_EQ(SceneRows(), (std::vector<std::string>{"Changed"}));
	EXPECT_FALSE(fs::exists(Collections() / "one.json.bak"));
}

// The events are cleared after the load, so the three that remain come from the shutdown alone.
TEST_F(SceneCollectionLoad, ShutdownClearsTheCollectionBetweenItsEvents)
{
	WriteCollection("one.json", ScenesFile({"A"}));
	Activate("one", "one.json");
	events.clear();
	window->hide();
	window->Shutdown();
	EXPECT_EQ(events, (std::vector<int>{36, 25, 17}));
	VUKSourceAutoRelease scene = vuk_get_source_by_name("A");
	// A failed lookup by name shows that the scene was really released and not just taken out of
	// the list.
	EXPECT_EQ(scene.Get(), nullptr);
}

// The suspended save must not get lost: once saving is allowed again nothing writes the file by
// itself, so Shutdown has to.
TEST_F(SceneCollectionLoad, ShutdownWritesWhatWasMadeWhileSavingWasSuspended)
{
	// As at start-up: the default collection is made while the start-up keeps saving suspended.
	window->disableSaving++;
	Activate("Fresh", "fresh.json");
	window->disableSaving--;
	QCoreApplication::sendPostedEvents();
	// The posted events have run and there is still no file, so the text read below can come only
	// from Shutdown.
	ASSERT_FALSE(fs::exists(Collections() / "fresh.json"));
	window->hide();
	window->Shutdown();
	const std::string text = ReadCollection("fresh.json");
	ASSERT_FALSE(text.empty());
	EXPECT_EQ(nlohmann::json::parse(text)["current_scene"], "Scene");
}

// Unlike the test before, saving is never suspended here. The change comes so late that no event
// is handled between it and Shutdown.
TEST_F(SceneCollectionLoad, ShutdownWritesAChangeMadeJustBefore)
{
	WriteCollection("one.json", ScenesFile({"A"}));
	Activate("one", "one.json");
	// Gets the load's own queued save out of the way first, so that it cannot be what writes the
	// new name.
	QCoreApplication::sendPostedEvents();
	VUKSourceAutoRelease scene = vuk_get_source_by_name("A");
	vuk_source_set_name(scene, "Renamed");
	window->hide();
	window->Shutdown();
	EXPECT_EQ(nlohmann::json::parse(ReadCollection("one.json"))["current_scene"], "Renamed");
}

// Loads a handwritten file, saves it, checks the saved JSON and loads that again. Checking the
// JSON in between tells a value lost on writing from one lost on reading.
TEST_F(SceneCollectionLoad, WhatTheUserSetComesBackThroughASaveAndALoad)
{
	// As a user's file holds them: a hidden and locked item, a muted source with its volume, and an
	// order of scenes other than the order of their entries.
	WriteCollection("kept.json", R"({"sources": [
		{"id": "color_source", "versioned_id": "color_source", "name": "Hidden", "muted": true,
		 "volume": 0.25},
		{"id": "color_source", "versioned_id": "color_source", "name": "Shown"},
		{"id": "scene", "versioned_id": "scene", "name": "A", "settings": {"id_counter": 2, "items": [
			{"name": "Hidden", "id": 1, "visible": false, "locked": true},
			{"name": "Shown", "id": 2, "visible": true, "locked": false}]}},
		)" + SceneJson("B") + R"(],
		"scene_order": [{"name": "B"}, {"name": "A"}], "current_scene": "A", "current_program_scene": "A"})");

	// The same checks serve both loads. A failed assertion inside a lambda leaves only the lambda,
	// so the test body goes on, and the trace tells which of the two loads failed.
	auto expectKept = [this](const char *when) {
		SCOPED_TRACE(when);
		EXPECT_EQ(SceneRows(), (std::vector<std::string>{"B", "A"}));
		VUKSourceAutoRelease sceneSource = vuk_get_source_by_name("A");
		vuk_scene *scene = vuk_scene_from_source(sceneSource);
		ASSERT_TRUE(scene);
		vuk_sceneitem *hidden = vuk_scene_find_source(scene, "Hidden");
		vuk_sceneitem *shown = vuk_scene_find_source(scene, "Shown");
		ASSERT_TRUE(hidden && shown);
		EXPECT_FALSE(vuk_sceneitem_visible(hidden));
		EXPECT_TRUE(vuk_sceneitem_locked(hidden));
		EXPECT_TRUE(vuk_sceneitem_visible(shown));
		EXPECT_FALSE(vuk_sceneitem_locked(shown));
		VUKSourceAutoRelease muted = vuk_get_source_by_name("Hidden");
		VUKSourceAutoRelease loud = vuk_get_source_by_name("Shown");
		EXPECT_TRUE(vuk_source_muted(muted));
		EXPECT_FLOAT_EQ(vuk_source_get_volume(muted), 0.25f);
		EXPECT_FALSE(vuk_source_muted(loud));
		// The file gives Shown no volume and no mute, so it must come out unmuted at full volume.
		EXPECT_FLOAT_EQ(vuk_source_get_volume(loud), 1.0f);

		// The sources list shows the same, its top row being the last item.
		QCoreApplication::processEvents();
		SourceTree *tree = window->Form()->sources;
		// The assertion comes before the two rows are fetched by index.
		ASSERT_EQ(tree->GetModel()->rowCount(), 2);
		SourceTreeItem *hiddenRow = tree->RowWidget(1);
		SourceTreeItem *shownRow = tree->RowWidget(0);
		ASSERT_TRUE(hiddenRow && shownRow);
		EXPECT_FALSE(hiddenRow->VisibilityBox()->isChecked());
		EXPECT_TRUE(hiddenRow->LockBox()->isChecked());
		EXPECT_TRUE(shownRow->VisibilityBox()->isChecked());
		EXPECT_FALSE(shownRow->LockBox()->isChecked());
	};

	Activate("Kept", "kept.json");
	expectKept("as written");

	// Writes at once, without the event queue, so the file can be read on the next line.
	window->SaveProjectNow();
	const nlohmann::json saved = nlohmann::json::parse(ReadCollection("kept.json"));
	std::vector<std::string> order;
	for (const nlohmann::json &entry : saved["scene_order"])
		order.push_back(entry["name"]);
	EXPECT_EQ(order, (std::vector<std::string>{"B", "A"}));
	for (const nlohmann::json &source : saved["sources"]) {
		if (source["name"] == "Hidden") {
			EXPECT_EQ(source["muted"], true);
			// 0.25 has an exact binary form, so it passes from float to double and through the
			// text without a rounding difference.
			EXPECT_DOUBLE_EQ(source["volume"].get<double>(), 0.25);
		}
		if (source["name"] != "A")
			continue;
		for (const nlohmann::json &item : source["settings"]["items"]) {
			// Each comparison yields the expected flag: for Hidden, visible must be false and
			// locked true; for Shown it is the other way round.
			EXPECT_EQ(item["visible"], item["name"] == "Shown") << item["name"];
			EXPECT_EQ(item["locked"], item["name"] == "Hidden") << item["name"];
		}
	}

	// By now the file holds what the save wrote, so this load tests the program's own output, not
	// the handwritten text.
	Activate("Kept", "kept.json");
	expectKept("after a save and a load");
}
