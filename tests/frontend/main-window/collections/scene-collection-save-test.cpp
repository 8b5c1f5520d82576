// Saving the current scene collection: what goes where in the file, the coordinate keys of each
// mode, coalesced and suspended requests, and a failing write.
#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-scene.h"
#include "libvuk/vuk.h"
#include "frontend/main-window/scene-collection-fixture.hpp"

#include <QCoreApplication>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Saves a collection through the window and compares the JSON that lands on disk. SetUp records
// saved.json and makes it current, which gives SaveProject a target, since that call finds the
// collection by its configured name and writes only once posted events are delivered. Save takes
// the record as an argument and writes at once. Sources and scenes that a test makes are held in
// the fixture's lists, so they stay alive through the save and are released in TearDown.
class SceneCollectionSave : public SceneCollectionTest {
      protected:
	void SetUp() override
	{
		SceneCollectionTest::SetUp();
		collection = Record("Saved", "saved.json");
		MakeCurrent(collection);
	}
	void TearDown() override
	{
		// The references are given back before the base class takes its set-up down. Left to the
		// members' destructors, that would happen only after TearDown.
		sources.clear();
		scenes.clear();
		SceneCollectionTest::TearDown();
	}
	nlohmann::json Saved() const
	{
		const std::string text = ReadCollection("saved.json");
		// An empty text becomes a null value, because parsing it would throw. The test then fails
		// on its own check, where the cause is easier to see.
		return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
	}
	static std::vector<std::string> NamesOf(const nlohmann::json &array)
	{
		std::vector<std::string> names;
		// An entry without a name adds an empty string, so it shows up in the comparison and is
		// not skipped.
		for (const nlohmann::json &entry : array)
			names.push_back(entry.value("name", ""));
		return names;
	}
	vuk_source *MakeColour(const char *name)
	{
		// The list owns the reference and the caller gets a plain pointer, valid until TearDown.
		// It points at the source and not at the list's element, so it survives the list growing.
		sources.emplace_back(vuk_source_create("color_source", name, nullptr, nullptr));
		return sources.back();
	}
	vuk_scene *MakeScene(const char *name)
	{
		scenes.emplace_back(vuk_scene_create(name));
		return scenes.back();
	}

	VUKSceneCollection collection;
	std::vector<VUKSourceAutoRelease> sources;
	std::vector<VUKSceneAutoRelease> scenes;
};

// A group drawn once by the graphics back-end leaves the driver's allocations behind at its exit.
class SceneCollectionSaveUndrawn : public SceneCollectionSave {
      protected:
	// Set in the constructor because that runs before SetUp, where the base fixture starts things
	// up.
	SceneCollectionSaveUndrawn() { withVideo = false; }
};

} // namespace

TEST_F(SceneCollectionSaveUndrawn, DevicesScenesAndGroupsGoUnderTheirOwnKeys)
{
	vuk_source *colour = MakeColour("Colour");
	vuk_source *mic = MakeColour("Mic");
	// Channel 3 is the first auxiliary one: the source on it is saved as AuxAudioDevice1. The
	// other device keys must be absent, not null.
	vuk_set_output_source(3, mic);
	vuk_scene *main = MakeScene("Main");
	vuk_scene_add(main, colour);
	vuk_scene_add_group(main, "Group");
	window->SetCurrentScene(VUKSource(vuk_scene_get_source(main)), true);

	window->Save(collection);
	const nlohmann::json saved = Saved();
	ASSERT_TRUE(saved.is_object());
	EXPECT_EQ(saved["AuxAudioDevice1"]["name"], "Mic");
	for (const char *key :
	     {"DesktopAudioDevice1", "DesktopAudioDevice2", "AuxAudioDevice2", "AuxAudioDevice3", "AuxAudioDevice4"})
		EXPECT_FALSE(saved.contains(key)) << key;
	// "Mic" is missing here because it already stands under its device key, and the group is
	// missing because groups have a list of their own. A source written twice would be made twice
	// on loading.
	EXPECT_EQ(NamesOf(saved["sources"]), (std::vector<std::string>{"Colour", "Main"}));
	EXPECT_EQ(NamesOf(saved["groups"]), (std::vector<std::string>{"Group"}));
	EXPECT_EQ(NamesOf(saved["scene_order"]), (std::vector<std::string>{"Main"}));
	EXPECT_EQ(saved["current_scene"], "Main");
	EXPECT_EQ(saved["current_program_scene"], "Main");
	// With no transition chosen the key is still written, as an empty string.
	EXPECT_EQ(saved["current_transition"], "");
	EXPECT_EQ(saved["name"], "Saved");
	EXPECT_FALSE(saved.contains("virtual-camera"));
	EXPECT_FALSE(saved.contains("resolution"));
}

TEST_F(SceneCollectionSave, TheModeDecidesTheVersionAndTheRelativeKeys)
{
	struct ModeCase {
		CollectionCoordinateMode mode;
		double width, height;
		int version;
		bool migration;
		bool relativeKeys;
	};
	// Absolute mode gives version 1 and ignores the size even when one is set. Relative mode gives
	// version 2 with the relative keys, and a size of zero leaves out migration_resolution without
	// changing the version.
	const ModeCase cases[] = {
		{CollectionCoordinateMode::Absolute, 1920, 1080, 1, false, false},
		{CollectionCoordinateMode::Relative, 1920, 1080, 2, true, true},
		{CollectionCoordinateMode::Relative, 0, 0, 2, false, true},
	};
	vuk_scene *main = MakeScene("Main");
	vuk_scene_add(main, MakeColour("Colour"));
	for (const ModeCase &c : cases) {
		// Save reads the mode and size from the record it is given, so changing the fixture's copy
		// is enough. Each round overwrites the same file.
		collection.coordinateMode = c.mode;
		collection.migrationWidth = c.width;
		collection.migrationHeight = c.height;
		window->Save(collection);
		const nlohmann::json saved = Saved();
		EXPECT_EQ(saved["version"], c.version);
		EXPECT_EQ(saved.contains("migration_resolution"), c.migration);
		if (c.migration) {
			EXPECT_EQ(saved["migration_resolution"], (nlohmann::json{{"x", 1920}, {"y", 1080}}));
		}
		// The scene has to be the last of the saved sources. It is the one with items, and its
		// only item is the colour source.
		const nlohmann::json &item = saved["sources"].back()["settings"]["items"].at(0);
		for (const char *key : {"pos_rel", "scale_rel", "scale_ref", "bounds_rel"})
			EXPECT_EQ(item.contains(key), c.relativeKeys) << key << " version " << c.version;
		// The absolute position is written in both modes; relative mode adds keys and takes none
		// away.
		EXPECT_TRUE(item.contains("pos"));
	}
}

TEST_F(SceneCollectionSave, RequestsInOneTurnWriteTheFileOnce)
{
	// Each call only marks the collection dirty and relies on a posted event for the write, so ten
	// calls before the events run must end in one write.
	for (int i = 0; i < 10; i++)
		window->SaveProject();
	EXPECT_FALSE(fs::exists(Collections() / "saved.json"));
	QCoreApplication::sendPostedEvents();
	EXPECT_TRUE(fs::exists(Collections() / "saved.json"));
	// A second write would have kept the first as the backup.
	EXPECT_FALSE(fs::exists(Collections() / "saved.json.bak"));
	EXPECT_FALSE(window->collectionDirty);
}

TEST_F(SceneCollectionSave, ARequestWhileSavingIsSuspendedIsDropped)
{
	// Any value but zero suspends saving.
	window->disableSaving = 1;
	window->SaveProject();
	EXPECT_FALSE(window->collectionDirty);
	QCoreApplication::sendPostedEvents();
	window->disableSaving = 0;
	// Delivered a second time with saving allowed again, to show that the request was dropped and
	// not merely put off.
	QCoreApplication::sendPostedEvents();
	EXPECT_FALSE(fs::exists(Collections() / "saved.json"));
}

TEST_F(SceneCollectionSave, WithoutACurrentCollectionNothingIsWritten)
{
	// No cached collection has this name, so the save cannot find its target. The lookup's
	// exception must end as a log line and not escape to the caller or the event loop.
	config_set_string(app->GetUserConfig(), "Basic", "SceneCollection", "Unknown");
	log_capture log;
	window->SaveProject();
	QCoreApplication::sendPostedEvents();
	EXPECT_EQ(log.texts(LOG_ERROR),
		  (std::vector<std::string>{"Scene collection not found in collection list: Unknown"}));
	EXPECT_FALSE(fs::exists(Collections() / "saved.json"));
}

TEST_F(SceneCollectionSave, AFailingWriteIsLoggedAndToldOncePerRunOfFailures)
{
	// The folder in this path does not exist, so the file cannot be created.
	const VUKSceneCollection nowhere = Record("Saved", "missing-folder/saved.json");
	const QString told =
		LocaleString("SceneCollectionSaveFailed.Text").arg(QString::fromStdString(nowhere.filePath.string()));
	log_capture log;
	window->Save(nowhere);
	// Only the last line is compared, since the layers below may log errors of their own before
	// the window does.
	ASSERT_FALSE(log.texts(LOG_ERROR).empty());
	EXPECT_EQ(log.texts(LOG_ERROR).back(), "Could not save scene data to " + nowhere.filePath.string());
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Warning);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("SceneCollectionSaveFailed.Title"));
	EXPECT_EQ(dialogs->boxes[0].text, told);

	// Every later save of the session fails the same way; one box says it.
	window->Save(nowhere);
	EXPECT_EQ(dialogs->boxes.size(), 1u);
	// With the folder there the third save succeeds, which ends the run of failures. The box count
	// therefore goes 1, 1, 1 and then 2 for the failure after it.
	fs::create_directories(nowhere.filePath.parent_path());
	window->Save(nowhere);
	ASSERT_TRUE(fs::exists(nowhere.filePath));
	fs::remove_all(nowhere.filePath.parent_path());
	window->Save(nowhere);
	ASSERT_EQ(dialogs->boxes.size(), 2u) << "a failure after a good save is news again";
	EXPECT_EQ(dialogs->boxes[1].text, told);
}

TEST_F(SceneCollectionSave, TransitionsTheProgramCannotMakeAreWrittenBackAsRead)
{
	startupOptions.safeMode = true;
	// No transition type has this id, so the window cannot make it. The whole entry must come
	// back, down to the angle in its settings.
	const std::string kept = R"({"name": "Wipe", "id": "no_such_transition", "settings": {"angle": 45}})";
	// Asked for and not written out, because the display name is what the quick transition refers
	// to and what is saved for it.
	const std::string fade = vuk_source_get_display_name("fade_transition");
	WriteCollection("saved.json",
			ScenesFile({"A"}, R"("transitions": [)" + kept + R"(], "transition_duration": 700,
			"quick_transitions": [{"name": ")" +
						  fade + R"(", "duration": 450, "hotkeys": [{"key": "VUK_KEY_F"}],
			"id": 7, "fade_to_black": true}], "preview_locked": true, "scaling_enabled": true,
			"scaling_level": 3, "scaling_off_x": 1.5, "scaling_off_y": -2.0, "saved_projectors": [{"type": 1}])"));
	window->ActivateSceneCollection(collection);
	window->Save(window->GetCurrentSceneCollection());
	const nlohmann::json saved = Saved();
	EXPECT_EQ(saved["transitions"], nlohmann::json::array({nlohmann::json::parse(kept)}));
	EXPECT_EQ(saved["transition_duration"], 700);
	ASSERT_EQ(saved["quick_transitions"].size(), 1u);
	const nlohmann::json &quick = saved["quick_transitions"][0];
	EXPECT_EQ(quick["name"], fade);
	EXPECT_EQ(quick["duration"], 450);
	EXPECT_EQ(quick["id"], 7);
	EXPECT_EQ(quick["fade_to_black"], true);
	EXPECT_EQ(quick["hotkeys"], nlohmann::json::parse(R"([{"key": "VUK_KEY_F"}])"));
	EXPECT_EQ(saved["preview_locked"], true);
	EXPECT_EQ(saved["scaling_enabled"], true);
	EXPECT_EQ(saved["scaling_level"], 3);
	EXPECT_EQ(saved["scaling_off_x"], 1.5);
	EXPECT_EQ(saved["scaling_off_y"], -2.0);
	// The open projectors are saved, not the list the file came with.
	EXPECT_EQ(saved["saved_projectors"], nlohmann::json::array());
	// The file's only transition could not be made, so the fade is the current one.
	EXPECT_EQ(saved["current_transition"], fade);

	// The kept entries belong to the collection they came with.
	WriteCollection("saved.json", ScenesFile({"A"}));
	window->ActivateSceneCollection(collection);
	window->Save(window->GetCurrentSceneCollection());
	EXPECT_EQ(Saved()["transitions"], nlohmann::json::array());
}
