// The scene collection cache from the collections folder, its lookups, the menu and the switch
// from it.
#include "libvuk/log-capture.hpp"
#include "frontend/main-window/scene-collection-fixture.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives the window's scene collection cache with real files. A test writes JSON files into the
// collections folder, has the window scan them, directly or through a menu refresh, and compares
// the cache, the lookups or the menu with what the files said. The helpers read the results back
// in a fixed order, so that tests can compare whole lists or pick an entry by position. The name
// in Basic->SceneCollection decides which collection is current, so a test that depends on it sets
// it before the refresh or lookup that reads it.
class SceneCollectionRecords : public SceneCollectionTest {
      protected:
	std::vector<QAction *> CollectionActions() const
	{
		std::vector<QAction *> found;
		// The fixed actions carry no file_name property, so its presence tells a collection's
		// entry from them. The menu's order is kept, which lets tests index the result.
		for (QAction *action : window->Form()->sceneCollectionMenu->actions())
			if (action->property("file_name").isValid())
				found.push_back(action);
		return found;
	}
	std::vector<std::string> CacheNames() const
	{
		std::vector<std::string> names;
		for (const auto &entry : window->sceneCollectionCache)
			names.push_back(entry.first);
		// Sorted so that the expected lists do not depend on how the cache orders its entries. The
		// comparison is by bytes, so upper case comes first and "broken" ends up after "Twin".
		std::sort(names.begin(), names.end());
		return names;
	}
};

} // namespace

TEST_F(SceneCollectionRecords, TheScanTakesExactJsonFilesAndTheFirstOfANameWins)
{
	WriteCollection("one.json", R"({"name": "First"})");
	// An empty name falls back to the file name without its extension, so this one is cached as
	// "Show". The unparsable broken.json gets the same treatment and is cached as "broken".
	WriteCollection("Show.json", R"({"name": ""})");
	WriteCollection("broken.json", "{not json");
	// Only names that end in exactly .json count. This ending, the upper-case one and the two
	// further suffixes below must leave no entry.
	WriteCollection("notes.json.bak", R"({"name": "Backup"})");
	WriteCollection("X.JSON", R"({"name": "Upper"})");
	WriteCollection("a.json.invalid", R"({"name": "Invalid"})");
	WriteCollection("b.json.v1", R"({"name": "Old"})");
	// A folder whose name ends in .json must be passed over, not read as a file.
	fs::create_directories(Collections() / "d.json");
	WriteCollection("twin-a.json", R"({"name": "Twin"})");
	WriteCollection("twin-b.json", R"({"name": "Twin"})");

	window->ScanSceneCollectionFiles();
	EXPECT_EQ(CacheNames(), (std::vector<std::string>{"First", "Show", "Twin", "broken"}));
	const std::optional<VUKSceneCollection> first = window->GetSceneCollectionByName("First");
	ASSERT_TRUE(first);
	EXPECT_EQ(first->filePath, Collections() / "one.json");
	// The file says nothing about coordinates, which reads as relative mode with no size to
	// migrate from.
	EXPECT_EQ(first->coordinateMode, CollectionCoordinateMode::Relative);
	EXPECT_EQ(first->migrationWidth, 0.0);
	EXPECT_EQ(first->migrationHeight, 0.0);
	const fs::path twin = window->GetSceneCollectionByName("Twin")->filePath.filename();
	// The order in which a folder lists its files is unspecified, so either twin may come first.
	// What counts is that one entry remains and its path is one of the two.
	EXPECT_TRUE(twin == "twin-a.json" || twin == "twin-b.json") << twin;
	EXPECT_FALSE(window->GetSceneCollectionByName("Upper"));
}

TEST_F(SceneCollectionRecords, AMissingFolderKeepsTheCacheAndWarns)
{
	WriteCollection("one.json", R"({"name": "First"})");
	window->ScanSceneCollectionFiles();
	fs::remove_all(Collections());
	// Capturing starts after the good scan, so the log holds only what the second scan writes.
	log_capture log;
	window->ScanSceneCollectionFiles();
	EXPECT_EQ(CacheNames(), (std::vector<std::string>{"First"}));
	EXPECT_EQ(log.texts(LOG_WARNING), (std::vector<std::string>{"Failed to get scene collections config path"}));
}

TEST_F(SceneCollectionRecords, TheCurrentCollectionLookupNamesWhatIsMissing)
{
	config_set_string(app->GetUserConfig(), "Basic", "SceneCollection", "");
	try {
		window->GetCurrentSceneCollection();
		// Without this line a lookup that returns normally would pass, because the checks sit in
		// the catch block. Both failures throw the same type and are told apart by their text
		// alone.
		ADD_FAILURE() << "no error for an empty name";
	} catch (const std::invalid_argument &error) {
		EXPECT_STREQ(error.what(), "No valid scene collection name in configuration Basic->SceneCollection");
	}
	config_set_string(app->GetUserConfig(), "Basic", "SceneCollection", "Gone");
	try {
		window->GetCurrentSceneCollection();
		ADD_FAILURE() << "no error for an unknown name";
	} catch (const std::invalid_argument &error) {
		EXPECT_STREQ(error.what(), "Scene collection not found in collection list: Gone");
	}
}

TEST_F(SceneCollectionRecords, TheMenuListsCollectionsByLocaleAfterItsFixedActions)
{
	WriteCollection("b.json", R"({"name": "beta"})");
	WriteCollection("a.json", R"({"name": "Alpha"})");
	WriteCollection("g.json", R"({"name": "gamma"})");
	config_set_string(app->GetUserConfig(), "Basic", "SceneCollection", "beta");
	// Counted before the first refresh, so this is the number of actions that are there without
	// any collection.
	const int fixed = int(window->Form()->sceneCollectionMenu->actions().size());
	// Repeated to show that a refresh replaces its entries: if they piled up, three collections
	// would give nine actions after three rounds and not three.
	for (int refresh = 0; refresh < 3; refresh++)
		VUKBasicTestAccess::RefreshSceneCollections(*window, refresh == 0);
	// Runs the deletions queued with deleteLater before the menu is counted, since an action still
	// alive could still be listed.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

	const QList<QAction *> all = window->Form()->sceneCollectionMenu->actions();
	ASSERT_EQ(all.size(), fixed + 3);
	EXPECT_EQ(all[0], window->Form()->actionNewSceneCollection);
	const std::vector<QAction *> listed = CollectionActions();
	const char *const expected[][2] = {{"Alpha", "a.json"}, {"beta", "b.json"}, {"gamma", "g.json"}};
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(listed[i], all[fixed + int(i)]);
		EXPECT_EQ(listed[i]->text().toStdString(), expected[i][0]);
		EXPECT_EQ(listed[i]->property("collection_name").toString().toStdString(), expected[i][0]);
		EXPECT_EQ(listed[i]->property("file_name").toString().toStdString(), expected[i][1]);
		EXPECT_TRUE(listed[i]->isCheckable());
		// Only index 1, "beta", is checked, because that is the configured name.
		EXPECT_EQ(listed[i]->isChecked(), i == 1) << expected[i][0];
		EXPECT_EQ(listed[i]->parent(), window.get());
	}
	EXPECT_TRUE(window->Form()->actionRemoveSceneCollection->isEnabled());
}

TEST_F(SceneCollectionRecords, RemoveIsEnabledOnlyWithTwoCollections)
{
	WriteCollection("only.json", R"({"name": "Only"})");
	VUKBasicTestAccess::RefreshSceneCollections(*window, true);
	EXPECT_FALSE(window->Form()->actionRemoveSceneCollection->isEnabled());
	// Written after the first refresh, so the second one has to read the folder again to find it.
	WriteCollection("second.json", R"({"name": "Second"})");
	VUKBasicTestAccess::RefreshSceneCollections(*window, true);
	EXPECT_TRUE(window->Form()->actionRemoveSceneCollection->isEnabled());
}

TEST_F(SceneCollectionRecords, ClickingTheCurrentCollectionOnlyChecksItAgain)
{
	WriteCollection("only.json", R"({"name": "Only"})");
	config_set_string(app->GetUserConfig(), "Basic", "SceneCollection", "Only");
	VUKBasicTestAccess::RefreshSceneCollections(*window, true);
	QAction *action = CollectionActions().at(0);
	// Triggering a checkable action flips its mark first, so the already checked entry would end
	// up unchecked if the window did not set it again.
	action->trigger();
	EXPECT_TRUE(action->isChecked());
	EXPECT_TRUE(events.empty());
	// A backup would mean that the file had been written again, as a real switch might do.
	EXPECT_FALSE(fs::exists(Collections() / "only.json.bak"));
}

TEST_F(SceneCollectionRecords, ACollectionGoneFromTheCacheIsLoggedAndTheCurrentOneStays)
{
	WriteCollection("only.json", R"({"name": "Only"})");
	WriteCollection("other.json", R"({"name": "Other"})");
	config_set_string(app->GetUserConfig(), "Basic", "SceneCollection", "Only");
	VUKBasicTestAccess::RefreshSceneCollections(*window, true);
	// Only the cache entry goes; the menu still shows the action, which now leads to nothing.
	window->sceneCollectionCache.erase("Other");
	log_capture log;
	// Index 1 is "Other", as the menu lists "Only" before it.
	CollectionActions().at(1)->trigger();
	EXPECT_EQ(log.texts(LOG_ERROR), (std::vector<std::string>{"Selected scene collection not found: Other"}));
	EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "SceneCollection"), "Only");
	EXPECT_TRUE(events.empty());
}
