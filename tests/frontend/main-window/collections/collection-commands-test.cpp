// The collection operations that end in an activation: new, duplicate, rename and remove, and the
// menu's switch to a collection that left the cache.
#include "libvuk/log-capture.hpp"
#include "libvuk/util/config-file.h"
#include "libvuk/vuk.h"
#include "main-window/collections/scene-collection.hpp"
#include "frontend/main-window/scene-collection-fixture.hpp"

#include "libvuk/vuk-data.h"
#include "main-window/scenes/source-tree.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs whole commands on a loaded collection and checks four traces of them: the config, the
// files, the log and the events.
class CollectionCommands : public SceneCollectionTest {
      protected:
	// Makes the given JSON the loaded collection. The file must be written and its record made
	// current before Load reads it, and the video size is set first so that the scenes load onto a
	// known canvas.
	void StartWith(const std::string &name, const std::string &file, const std::string &json)
	{
		ResetVideo(1280, 720);
		WriteCollection(file, json);
		MakeCurrent(Record(name, file));
		window->Load(window->GetCurrentSceneCollection());
	}

	// The name as the running program holds it in memory, which may differ from the one on disk;
	// SavedCurrentName reads the latter.
	static std::string CurrentName()
	{
		const char *name = config_get_string(App()->GetUserConfig(), "Basic", "SceneCollection");
		return name ? name : "";
	}

	// What a program started after a crash would read.
	std::string SavedCurrentName() const
	{
		// A second config opened from the file sees only what was really written, not the values
		// held by the app.
		config_t *saved = nullptr;
		if (config_open(&saved, (studio_config / "user.ini").c_str(), CONFIG_OPEN_EXISTING) != CONFIG_SUCCESS)
			return "";
		const char *name = config_get_string(saved, "Basic", "SceneCollection");
		// Copied before config_close, which frees the string that name points to.
		const std::string copy = name ? name : "";
		config_close(saved);
		return copy;
	}

	// The block a command logs: its line, then the 48 hyphens.
	static bool LoggedBlock(const log_capture &log, const std::string &line)
	{
		// Only lines of this thread count, so a line logged elsewhere cannot come between the
		// message and its separator.
		const std::vector<std::string> lines = log.texts_of_this_thread(LOG_INFO);
		const auto found = std::find(lines.begin(), lines.end(), line);
		// The second test keeps the read in range when the message is the last line.
		return found != lines.end() && found + 1 != lines.end() && *(found + 1) == collectionLogSeparator;
	}

	// Name to uuid of the entries of one array of a collection file.
	std::map<std::string, std::string> Uuids(const std::string &file, const char *key) const
	{
		// Keyed by name, so entries with equal names would collapse into one; the size checks in
		// the tests would then fail.
		std::map<std::string, std::string> uuids;
		VUKDataAutoRelease data = vuk_data_create_from_json_file((Collections() / file).c_str());
		VUKDataArrayAutoRelease array = vuk_data_get_array(data, key);
		for (size_t i = 0; i < vuk_data_array_count(array); i++) {
			VUKDataAutoRelease entry = vuk_data_array_item(array, i);
			uuids[vuk_data_get_string(entry, "name")] = vuk_data_get_string(entry, "uuid");
		}
		return uuids;
	}
};

} // namespace

TEST_F(CollectionCommands, ANewCollectionGetsItsSafeFileAndBecomesCurrent)
{
	StartWith("Current", "Current.json", ScenesFile({"Main"}));
	// A leftover backup under the file name that My Show! will turn into. If it survived, the new
	// collection could be mistaken for having a backup of its own.
	WriteCollection("My_Show.json.bak", "{\"stale\": true}");
	// Drops the events caused by loading, so that front() is the first one the command itself
	// sends.
	events.clear();
	log_capture log;
	EXPECT_TRUE(window->CreateNewSceneCollection("My Show!"));
	EXPECT_TRUE(LoggedBlock(log, "Created scene collection 'My Show!' (clean, My_Show.json)"));
	ASSERT_FALSE(events.empty());
	EXPECT_EQ(events.front(), 34);
	EXPECT_EQ(CurrentName(), "My Show!");
	EXPECT_EQ(SavedCurrentName(), "My Show!");
	EXPECT_FALSE(fs::exists(Collections() / "My_Show.json.bak"));
	// Saved explicitly, so that the check for the file does not depend on when a delayed save
	// would run.
	window->SaveProjectNow();
	EXPECT_TRUE(fs::exists(Collections() / "My_Show.json"));
	// A new collection starts with one scene instead of taking over Main.
	EXPECT_EQ(SceneRows(), std::vector<std::string>{"Scene"});
}

TEST_F(CollectionCommands, ADuplicateGivesItsSourcesNewUuidsAndKeepsTheGroups)
{
	// Two scenes make exactly two entries in the sources array; the group added next is stored in
	// the groups array instead.
	StartWith("Current", "Current.json", ScenesFile({"Main", "Second"}));
	ASSERT_TRUE(QMetaObject::invokeMethod(window->Form()->sources, "AddGroup"));
	QCoreApplication::sendPostedEvents();
	events.clear();
	log_capture log;
	window->DuplicateSceneCollection("Copy");
	EXPECT_TRUE(LoggedBlock(log, "Created scene collection 'Copy' (duplicate, Copy.json)"));
	// Event 34, which starts the creation of a clean collection, is not sent for a duplicate.
	EXPECT_EQ(std::count(events.begin(), events.end(), 34), 0);
	EXPECT_EQ(CurrentName(), "Copy");

	// Both maps come from the files on disk, matched by name: each source keeps its name but must
	// have another uuid in the copy.
	const std::map<std::string, std::string> before = Uuids("Current.json", "sources");
	const std::map<std::string, std::string> after = Uuids("Copy.json", "sources");
	ASSERT_EQ(before.size(), 2u);
	ASSERT_EQ(after.size(), 2u);
	for (const auto &[name, uuid] : before) {
		ASSERT_TRUE(after.count(name)) << name;
		EXPECT_NE(after.at(name), uuid) << name;
	}
	const std::map<std::string, std::string> groups = Uuids("Copy.json", "groups");
	ASSERT_EQ(groups.size(), 1u);
	// Groups are treated differently from sources and keep their uuid. The group was added after
	// StartWith wrote Current.json, so finding it there also shows that the file has been saved
	// since.
	EXPECT_EQ(groups, Uuids("Current.json", "groups"));
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
	EXPECT_FALSE(window->clearingFailed);
	const std::string copy = ReadCollection("Copy.json");
	EXPECT_NE(copy.find("\"name\":\"Copy\""), std::string::npos);
	// Collections are saved as compact JSON on a single line.
	EXPECT_EQ(copy.find('\n'), std::string::npos);
	// Compares the last occurrence of each key: groups are written before sources.
	EXPECT_GT(copy.rfind("\"sources\":"), copy.rfind("\"groups\":"));
}

TEST_F(CollectionCommands, RenamingMovesTheFileAndAnnouncesIt)
{
	StartWith("Current", "Current.json", ScenesFile({"Main"}));
	events.clear();
	log_capture log;
	window->RenameSceneCollection("Renamed");
	// A rename writes the collection under the new name and removes the old file, so the log holds
	// a removal block as well as the rename block.
	EXPECT_TRUE(LoggedBlock(log, "Removed scene collection 'Current' (Current.json)"));
	EXPECT_TRUE(LoggedBlock(log, "Renamed scene collection 'Current' to 'Renamed' (Renamed.json)"));
	ASSERT_FALSE(events.empty());
	// Event 38 must be the last one, sent when the rename is complete.
	EXPECT_EQ(events.back(), 38);
	EXPECT_FALSE(fs::exists(Collections() / "Current.json"));
	// The old name has to leave the cache too, or the program would still know a collection whose
	// file is gone.
	EXPECT_EQ(window->sceneCollectionCache.count("Current"), 0u);
	EXPECT_EQ(CurrentName(), "Renamed");
	EXPECT_EQ(SavedCurrentName(), "Renamed");
	EXPECT_NE(ReadCollection("Renamed.json").find("\"name\":\"Renamed\""), std::string::npos);
	EXPECT_EQ(SceneRows(), std::vector<std::string>{"Main"});
}

TEST_F(CollectionCommands, RemovingSwitchesToTheOtherAndKeepsTheBackup)
{
	WriteCollection("Other.json", ScenesFile({"Elsewhere"}, R"("name": "Other")"));
	// Entered by hand, because writing the file alone does not put the collection into the cache;
	// removal needs this second entry to switch to.
	window->sceneCollectionCache["Other"] = Record("Other", "Other.json");
	StartWith("Current", "Current.json", ScenesFile({"Main"}));
	WriteCollection("Current.json.bak", "{}");
	log_capture log;
	// The slot is called by name and, with a direct connection, finishes before invokeMethod
	// returns. The argument true removes without a question, which is why no box is expected
	// below.
	ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionRemoveSceneCollection_triggered",
					      Qt::DirectConnection, Q_ARG(bool, true)));
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_EQ(CurrentName(), "Other");
	EXPECT_FALSE(fs::exists(Collections() / "Current.json"));
	// Only the collection's own file goes; its backup stays on disk.
	EXPECT_TRUE(fs::exists(Collections() / "Current.json.bak"));
	EXPECT_TRUE(LoggedBlock(log, "Switched to scene collection 'Other' (Other.json)"));
	EXPECT_EQ(SceneRows(), std::vector<std::string>{"Elsewhere"});
}

TEST_F(CollectionCommands, AMenuEntryForAVanishedCollectionIsLoggedAndChangesNothing)
{
	StartWith("Current", "Current.json", ScenesFile({"Main"}));
	// A menu entry whose collection is not in the cache, as when the menu is older than the last
	// change.
	QAction entry("Gone");
	entry.setProperty("collection_name", "Gone");
	log_capture log;
	window->SwitchSceneCollectionFromMenu(&entry);
	const std::vector<std::string> errors = log.texts(LOG_ERROR);
	EXPECT_NE(std::find(errors.begin(), errors.end(), "Selected scene collection not found: Gone"), errors.end());
	// The failed lookup must come before anything is unloaded, so both the name and the scenes are
	// unchanged.
	EXPECT_EQ(CurrentName(), "Current");
	EXPECT_EQ(SceneRows(), std::vector<std::string>{"Main"});
}

TEST_F(CollectionCommands, AGroupMadeInTheCurrentSceneGoesWithTheCollectionItLeaves)
{
	WriteCollection("Other.json", ScenesFile({"Elsewhere"}, R"("name": "Other")"));
	window->sceneCollectionCache["Other"] = Record("Other", "Other.json");
	StartWith("Current", "Current.json", ScenesFile({"Main"}));
	ASSERT_TRUE(QMetaObject::invokeMethod(window->Form()->sources, "AddGroup"));
	// The group's name editor opens, as after the user's command.
	QCoreApplication::sendPostedEvents();
	VUKSourceAutoRelease group = vuk_get_source_by_name("Group");
	ASSERT_NE(group.Get(), nullptr);
	// Gives back the test's own reference. Held any longer, it would keep the group alive through
	// the switch, and the clearing checked below could not release it.
	group = nullptr;

	QAction entry("Other");
	entry.setProperty("collection_name", "Other");
	log_capture log;
	window->SwitchSceneCollectionFromMenu(&entry);
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
	// This line and the unset clearingFailed flag show that the group was released together with
	// the scene that contained it.
	const std::vector<std::string> info = log.texts(LOG_INFO);
	EXPECT_NE(std::find(info.begin(), info.end(), "All scene data cleared"), info.end());
	EXPECT_FALSE(window->clearingFailed);
	EXPECT_EQ(CurrentName(), "Other");
	EXPECT_EQ(SceneRows(), std::vector<std::string>{"Elsewhere"});
}
