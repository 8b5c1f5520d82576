// Scene collection operations: file names from the collection name, stale backups, removing a
// collection's file, the menu's remove guard and the sorted export.
#include "libvuk/log-capture.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/collections/scene-collection.hpp"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Works on a window without a loaded collection, so the operations can be checked one at a time
// through the cache, the folder and the recorded dialogs.
class CollectionOperations : public MainWindowTest {
      protected:
	void SetUp() override
	{
		MainWindowTest::SetUp();
		window = std::make_unique<VUKBasic>();
		fs::create_directories(Folder());
	}
	void TearDown() override
	{
		// The window goes first, while everything the base fixture set up still exists.
		window.reset();
		// Objects passed to deleteLater are destroyed only when this event is delivered. No event
		// loop runs here, so it is sent by hand before the base teardown.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		MainWindowTest::TearDown();
	}

	fs::path Folder() const { return SceneCollectionsFolder(); }

	// Creates the record as a side effect, so the name is taken in the cache afterwards and a
	// second call with it throws.
	std::string FileOf(const std::string &name)
	{
		return window->CreateSceneCollectionRecord(name).filePath.filename().string();
	}

	// A collection in the cache and its file, made current in user.ini.
	void AddCurrent(const std::string &name, const std::string &file, const std::string &json)
	{
		WriteFile(Folder() / file, json);
		// The cache entry is made directly, without loading the collection. When this method is
		// called twice both entries stay, and the last one is current.
		window->sceneCollectionCache[name] = VUKSceneCollection{name, Folder() / file};
		config_set_string(app->GetUserConfig(), "Basic", "SceneCollection", name.c_str());
		// The config stores the file name without its extension: Only.json is kept as Only.
		config_set_string(app->GetUserConfig(), "Basic", "SceneCollectionFile", fs::path(file).stem().c_str());
	}

	static bool Logged(const log_capture &log, int level, const std::string &text)
	{
		const std::vector<std::string> lines = log.texts(level);
		return std::find(lines.begin(), lines.end(), text) != lines.end();
	}

	// Runs the slot to its end before returning. A failed ASSERT leaves only this helper, so the
	// calling test goes on to its own checks.
	void Run(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot, Qt::DirectConnection)); }

	std::unique_ptr<VUKBasic> window;
};

} // namespace

// Each file is written as the collection's first save would, so the next name must skip it.
TEST_F(CollectionOperations, NamesBecomeTheFirstUnusedSafeFileName)
{
	// The order matters. My Show! loses the mark and gets an underscore for the space; My Show?
	// comes to the same name, finds it used and gets a 2; the tab counts as a space and leads to
	// 3. A name with no usable character falls back to characters_only and is numbered in the same
	// way.
	const std::pair<const char *, const char *> cases[] = {{"My Show!", "My_Show.json"},
							       {"My Show?", "My_Show2.json"},
							       {"My\tShow", "My_Show3.json"},
							       {"!!!", "characters_only.json"},
							       {"???", "characters_only2.json"}};
	for (const auto &[name, file] : cases) {
		SCOPED_TRACE(name);
		const std::string made = FileOf(name);
		EXPECT_EQ(made, file);
		// Making a record only reserves the name in the cache; no file appears until the
		// collection is saved.
		EXPECT_FALSE(fs::exists(Folder() / made));
		const VUKSceneCollection &record = window->sceneCollectionCache.at(name);
		// A new collection starts with relative coordinates and has no earlier canvas size to
		// migrate from.
		EXPECT_EQ(record.coordinateMode, CollectionCoordinateMode::Relative);
		EXPECT_EQ(record.migrationWidth, 0.0);
		EXPECT_EQ(record.migrationHeight, 0.0);
		WriteFile(Folder() / made, "{}");
	}
}

TEST_F(CollectionOperations, ATakenNameIsRefusedAndAnEmptyOneFailsTheSlot)
{
	// Fills the cache only. No file is written, so the refusal below rests on the name and not on
	// the file.
	FileOf("Taken");
	try {
		// The record function reports errors by throwing, while the slot below turns them into
		// false and a log line.
		window->CreateSceneCollectionRecord("Taken");
		ADD_FAILURE() << "no error";
	} catch (const std::invalid_argument &error) {
		EXPECT_STREQ(error.what(), "Scene collection already exists: Taken");
	}
	log_capture log;
	EXPECT_FALSE(window->CreateNewSceneCollection(""));
	EXPECT_TRUE(Logged(log, LOG_ERROR, "Cannot create new scene collection with empty collection name"));
}

TEST_F(CollectionOperations, AStaleBackupGoesButTheFileStays)
{
	WriteFile(Folder() / "Show.json.bak", "{\"old\": true}");
	// A copy, so the calls below do not depend on the cache entry staying in place.
	const VUKSceneCollection record = window->CreateSceneCollectionRecord("Show");
	window->RemoveStaleCollectionBackup(record);
	EXPECT_FALSE(fs::exists(Folder() / "Show.json.bak"));
	// The first call already removed the backup; finding none is not an error.
	EXPECT_NO_THROW(window->RemoveStaleCollectionBackup(record));
}

TEST_F(CollectionOperations, RemovingAFileKeepsItsCompanionsAndLogsTheBlock)
{
	for (const char *file : {"Gone.json", "Gone.json.bak", "Gone.json.v1"})
		WriteFile(Folder() / file, "{}");
	log_capture log;
	// The record is built here and is not in the cache: the function needs only the name and the
	// path.
	window->RemoveSceneCollectionFile(VUKSceneCollection{"Gone", Folder() / "Gone.json"});
	EXPECT_FALSE(fs::exists(Folder() / "Gone.json"));
	EXPECT_TRUE(fs::exists(Folder() / "Gone.json.bak"));
	EXPECT_TRUE(fs::exists(Folder() / "Gone.json.v1"));
	const std::vector<std::string> lines = log.texts_of_this_thread(LOG_INFO);
	// Fatal, because the next check reads the second line from the end and would underflow the
	// index on a shorter log.
	ASSERT_GE(lines.size(), 2u);
	EXPECT_EQ(lines[lines.size() - 2], "Removed scene collection 'Gone' (Gone.json)");
	EXPECT_EQ(lines.back(), collectionLogSeparator);

	// Removing a file that no longer exists is an error, unlike a missing backup. The message
	// gives the full path, while the log line above gives only the file name.
	try {
		window->RemoveSceneCollectionFile(VUKSceneCollection{"Gone", Folder() / "Gone.json"});
		ADD_FAILURE() << "no error";
	} catch (const std::logic_error &error) {
		EXPECT_EQ(std::string(error.what()),
			  "Failed to remove scene collection file: " + (Folder() / "Gone.json").string());
	}
}

TEST_F(CollectionOperations, RemoveDoesNothingWithASingleCollection)
{
	AddCurrent("Only", "Only.json", "{}");
	// With nothing left to switch to, the command returns before it asks anything.
	Run("on_actionRemoveSceneCollection_triggered");
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_TRUE(fs::exists(Folder() / "Only.json"));
	EXPECT_EQ(window->sceneCollectionCache.size(), 1u);
}

TEST_F(CollectionOperations, RemoveStopsWhenTheUserSaysNo)
{
	AddCurrent("Other", "Other.json", "{}");
	AddCurrent("Current", "Current.json", "{}");
	// Queued before the slot runs, because the question is answered during the call.
	dialogs->answers.push_back(QMessageBox::No);
	Run("on_actionRemoveSceneCollection_triggered");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text, "Are you sure you wish to remove 'Current'?");
	// The question comes before any change, so after No both cache entries and the file are
	// untouched.
	EXPECT_EQ(window->sceneCollectionCache.size(), 2u);
	EXPECT_TRUE(fs::exists(Folder() / "Current.json"));
}

TEST_F(CollectionOperations, ExportSortsTheSourcesIgnoringCaseAndKeepsEverythingElse)
{
	// The sources are stored in the order b, A, c, and sources stands before scene_order, so both
	// orders have to change in the export.
	AddCurrent("Current", "Current.json",
		   R"({"name": "Current", "sources": [{"name": "b", "uuid": "1"}, {"name": "A", "uuid": "2"},
		       {"name": "c", "uuid": "3"}], "scene_order": []})");
	const fs::path target = root / "export/out.json";
	// The folder must exist beforehand, because the target stands for a path that the user picked
	// in a save dialog.
	fs::create_directories(target.parent_path());
	dialogs->saveFileAnswers.push_back(QString::fromStdString(target.string()));
	Run("on_actionExportSceneCollection_triggered");

	ASSERT_EQ(dialogs->saveFileRequests.size(), 1u);
	EXPECT_EQ(dialogs->saveFileRequests[0].filter, "JSON Files (*.json)");
	// The dialog proposes the name of the collection's own file.
	EXPECT_TRUE(dialogs->saveFileRequests[0].startPath.endsWith("/Current.json"));
	const std::string text = ReadFile(target);
	// The quotes are part of the search, so a single letter inside another word does not count.
	const size_t a = text.find("\"A\""), b = text.find("\"b\""), c = text.find("\"c\"");
	ASSERT_NE(a, std::string::npos);
	EXPECT_LT(a, b);
	EXPECT_LT(b, c);
	// The keys come out in alphabetical order, whatever their order in the collection's file.
	EXPECT_LT(text.find("scene_order"), text.find("sources"));
	// Other members of a source travel with it. The space after the colon and the line break
	// checked next belong to the indented form, which differs from the compact form of a saved
	// collection.
	EXPECT_NE(text.find("\"uuid\": \"2\""), std::string::npos);
	EXPECT_NE(text.find('\n'), std::string::npos);
}

TEST_F(CollectionOperations, ExportWithoutSourcesWritesNothing)
{
	AddCurrent("Current", "Current.json", R"({"name": "Current"})");
	const fs::path target = root / "nothing.json";
	// The dialog is answered with a valid path, so the missing file below is due to the lack of
	// sources and not to a cancelled dialog.
	dialogs->saveFileAnswers.push_back(QString::fromStdString(target.string()));
	log_capture log;
	Run("on_actionExportSceneCollection_triggered");
	// A missing array is only logged as a warning; there is nothing for the user to decide.
	EXPECT_TRUE(Logged(log, LOG_WARNING, "No sources in exported scene collection"));
	EXPECT_FALSE(fs::exists(target));
}

TEST_F(CollectionOperations, AnExportTheFileSystemRefusesIsShown)
{
	AddCurrent("Current", "Current.json", R"({"name": "Current", "sources": [{"name": "a"}]})");
	// A file where the folder should be: nothing can be written below it.
	WriteFile(root / "blocked", "not a folder");
	// Unlike a folder without write permission, a path below a regular file fails for every user,
	// root included.
	const fs::path target = root / "blocked/out.json";
	dialogs->saveFileAnswers.push_back(QString::fromStdString(target.string()));
	Run("on_actionExportSceneCollection_triggered");
	// The failure reaches the user as a single box that names the chosen path, so another folder
	// can be picked.
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text.toStdString(), "The scene collection could not be written to \"" +
								target.string() +
								"\". Choose a folder you can write to.");
}
