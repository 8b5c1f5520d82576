// The coordinate mode of a loaded collection, the backup before a conversion, and the Migrate /
// Remigrate command with its refusals.
#include "common/locale-string.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk.h"
#include "frontend/main-window/scene-collection-fixture.hpp"

#include "ui_VUKBasic.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <limits>
#include <string>

namespace fs = std::filesystem;

namespace {

// Loads m.json with varying members and looks at the coordinate mode from three sides: the
// collection's record, the library's private data and the menu action. Tests of the Remigrate
// command queue an answer or install a fake output first, call the command and then compare the
// boxes, the files and the events.
class SceneCollectionMigration : public SceneCollectionTest {
      protected:
	// Returns a copy of the record as the load left it, so a test can keep it while later loads
	// change the cache. The name must be in the cache afterwards, because the optional is
	// dereferenced unchecked.
	VUKSceneCollection Activate(const std::string &members)
	{
		WriteCollection("m.json", ScenesFile({"A"}, members));
		// As the folder scan makes it: the mode a load leaves behind is not carried over.
		window->sceneCollectionCache["M"] = Record("M", "m.json");
		window->ActivateSceneCollection(Record("M", "m.json"));
		return *window->GetSceneCollectionByName("M");
	}
	static std::pair<uint32_t, uint32_t> BaseSize()
	{
		vuk_video_info ovi = {};
		vuk_get_video_info(&ovi);
		return {ovi.base_width, ovi.base_height};
	}
	// Reads the flag the library holds, which is separate from the mode in the record, so a test
	// can check that the two agree.
	static bool AbsoluteCoordinates()
	{
		VUKDataAutoRelease data = vuk_get_private_data();
		return vuk_data_get_bool(data, "AbsoluteCoordinates");
	}
	// Calls the slot by name, which works even while the menu action is disabled, as the refusal
	// tests need. The direct connection runs it before returning, and an unknown slot name fails
	// the assertion.
	void Remigrate()
	{
		ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionRemigrateSceneCollection_triggered",
						      Qt::DirectConnection));
	}
	fs::path Backup() const { return Collections() / "m.json.v1"; }
};

} // namespace

TEST_F(SceneCollectionMigration, TheFileDecidesTheModeAtLoad)
{
	// Migrate is offered for an absolute collection; Remigrate once the reset back to the profile's
	// size leaves the base size other than the size the load migrated at.
	struct DecisionCase {
		std::string members;
		CollectionCoordinateMode mode;
		double width, height;
		bool offered;
	};
	// A version 1 file with a full resolution is converted at that size. 1920x1080 differs from
	// the profile's 1280x720, so Remigrate is offered; at 1280x720 there is nothing to gain. With
	// only x given, or no resolution, the collection stays absolute and the size stays 0. The
	// 1600x900 of a version 2 file is just recorded: that load needs no reset, so nothing is
	// offered yet.
	const DecisionCase cases[] = {
		{R"("version": 2, "migration_resolution": {"x": 1600, "y": 900})", CollectionCoordinateMode::Relative,
		 1600, 900, false},
		{R"("version": 2)", CollectionCoordinateMode::Relative, 0, 0, false},
		{R"("version": 3, "migration_resolution": {"x": 800, "y": 600})", CollectionCoordinateMode::Relative,
		 800, 600, false},
		{R"("version": 1)", CollectionCoordinateMode::Absolute, 0, 0, true},
		{R"("resolution": {"x": 1920})", CollectionCoordinateMode::Absolute, 0, 0, true},
		{R"("version": 1, "resolution": {"x": 1920, "y": 1080})", CollectionCoordinateMode::Relative, 1920,
		 1080, true},
		{R"("version": 1, "resolution": {"x": 1280, "y": 720})", CollectionCoordinateMode::Relative, 1280, 720,
		 false},
	};
	for (const DecisionCase &c : cases) {
		const VUKSceneCollection loaded = Activate(c.members);
		EXPECT_EQ(loaded.coordinateMode, c.mode) << c.members;
		EXPECT_EQ(loaded.migrationWidth, c.width) << c.members;
		EXPECT_EQ(loaded.migrationHeight, c.height) << c.members;
		const bool absolute = c.mode == CollectionCoordinateMode::Absolute;
		EXPECT_EQ(AbsoluteCoordinates(), absolute) << c.members;
		QAction *action = window->Form()->actionRemigrateSceneCollection;
		EXPECT_EQ(action->isEnabled(), c.offered) << c.members;
		EXPECT_EQ(action->text(), LocaleString(absolute ? "Basic.MainMenu.SceneCollection.Migrate"
								: "Basic.MainMenu.SceneCollection.Remigrate"));
		// The profile's size is back after a load against the file's size.
		EXPECT_EQ(BaseSize(), (std::pair<uint32_t, uint32_t>{1280, 720})) << c.members;
		EXPECT_FALSE(fs::exists(Backup())) << c.members;
	}
}

// Changes the migrated size in the record and resets the video to the same base size each time, so
// that the record alone decides.
TEST_F(SceneCollectionMigration, AResetOffersRemigrationWhenTheBaseSizeLeavesTheMigratedOne)
{
	struct OfferCase {
		double width, height;
		bool offered;
	};
	// One differing side is enough, as 1920x720 shows against 1280x720. A size with a 0 in it
	// counts as unknown, so 1920x0 is not offered although it differs.
	const OfferCase cases[] = {
		{1920, 1080, true}, {1920, 720, true}, {1280, 720, false}, {0, 0, false}, {1920, 0, false}};
	Activate(R"("version": 2)");
	for (const OfferCase &c : cases) {
		// A reference, not a copy: the reset has to see the changed size in the window's own
		// record.
		VUKSceneCollection &current = window->GetCurrentSceneCollection();
		current.migrationWidth = c.width;
		current.migrationHeight = c.height;
		ResetVideo(1280, 720);
		EXPECT_EQ(window->Form()->actionRemigrateSceneCollection->isEnabled(), c.offered)
			<< c.width << "x" << c.height;
	}
}

// The file gets version 2 and the size it was converted at. Both size entries say 1920x1080
// although the base size is back at 1280x720, so a later load can tell what the positions were
// based on.
TEST_F(SceneCollectionMigration, AMigratedCollectionSavesItsResolution)
{
	Activate(R"("version": 1, "resolution": {"x": 1920, "y": 1080})");
	window->SaveProjectNow();
	const nlohmann::json saved = nlohmann::json::parse(ReadCollection("m.json"));
	EXPECT_EQ(saved["version"], 2);
	EXPECT_EQ(saved["migration_resolution"], (nlohmann::json{{"x", 1920}, {"y", 1080}}));
	EXPECT_EQ(saved["resolution"], (nlohmann::json{{"x", 1920}, {"y", 1080}}));
}

TEST_F(SceneCollectionMigration, AResolutionPastTheCoreRangeFailsTheResetAndKeepsABackup)
{
	// 5e9 is above the largest 32-bit value, 4294967295, and is held at that limit instead of
	// wrapping round. Fractions are cut off, and a negative size from a file becomes 0, which
	// stands for unknown.
	EXPECT_EQ(CollectionSizeToCore(5e9), std::numeric_limits<uint32_t>::max());
	EXPECT_EQ(CollectionSizeToCore(1920.7), 1920u);
	EXPECT_EQ(CollectionSizeFromFile(-5), 0.0);

	const std::string members = R"("version": 1, "resolution": {"x": 5000000000, "y": 1080})";
	const VUKSceneCollection loaded = Activate(members);
	EXPECT_EQ(loaded.coordinateMode, CollectionCoordinateMode::Relative);
	// The record keeps the number from the file; the limit applies only to what goes to the core.
	EXPECT_EQ(loaded.migrationWidth, 5e9);
	// The failed reset must not leave the video at a strange size: the profile's size is in force
	// again.
	EXPECT_EQ(BaseSize(), (std::pair<uint32_t, uint32_t>{1280, 720}));
	ASSERT_TRUE(fs::exists(Backup()));
	const nlohmann::json backup = nlohmann::json::parse(ReadFile(Backup()));
	EXPECT_EQ(backup["resolution"]["x"], 5000000000LL);
	EXPECT_EQ(ReadFile(Backup()).substr(0, 6), "{\n    ");

	// An existing backup is never replaced.
	WriteFile(Backup(), "first backup");
	Activate(members);
	EXPECT_EQ(ReadFile(Backup()), "first backup");
}

// The conversion takes the base size in force when the command runs, so the video is first set to
// 1600x900, a size that appears nowhere in the file.
TEST_F(SceneCollectionMigration, MigrateConvertsAnAbsoluteCollectionAndBacksItUp)
{
	Activate(R"("version": 1)");
	ResetVideo(1600, 900);
	// Queued beforehand, so that the question is answered without a user.
	dialogs->answers.push_back(QMessageBox::Yes);
	events.clear();
	Remigrate();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text,
		  LocaleString("Basic.Main.RemigrateSceneCollection.Text").arg("M").arg(1600).arg(900));
	const VUKSceneCollection migrated = *window->GetSceneCollectionByName("M");
	EXPECT_EQ(migrated.coordinateMode, CollectionCoordinateMode::Relative);
	EXPECT_EQ(migrated.migrationWidth, 1600);
	EXPECT_EQ(migrated.migrationHeight, 900);
	ASSERT_TRUE(fs::exists(Backup()));
	// Version 1 in the backup shows that it was taken before the conversion and not from its
	// result.
	EXPECT_EQ(nlohmann::json::parse(ReadFile(Backup()))["version"], 1);
	EXPECT_FALSE(AbsoluteCoordinates());
	ASSERT_FALSE(events.empty());
	EXPECT_EQ(events.front(), 34);
}

// Each refusal gives one warning with its own reason and leaves the file and the events untouched.
TEST_F(SceneCollectionMigration, TheCommandRefusesWhatItCannotConvert)
{
	struct RefusalCase {
		std::string members;
		bool outputActive;
		const char *text;
	};
	// The first collection could be converted, but an output is running. The second has no
	// recorded size to convert from, and the third was migrated at 1280x720, which is already the
	// base size.
	const RefusalCase cases[] = {
		{R"("version": 1)", true, "Basic.Main.RemigrateSceneCollection.CannotMigrate.Active"},
		{R"("version": 2)", false, "Basic.Main.RemigrateSceneCollection.CannotMigrate.UnknownBaseResolution"},
		{R"("version": 2, "migration_resolution": {"x": 1280, "y": 720})", false,
		 "Basic.Main.RemigrateSceneCollection.CannotMigrate.BaseResolutionMatches"},
	};
	for (const RefusalCase &c : cases) {
		Activate(c.members);
		auto handler = std::make_unique<FakeOutputHandler>(&*window);
		handler->streamingActive = c.outputActive;
		window->outputHandler = std::move(handler);
		dialogs->boxes.clear();
		// The text is taken after the load, so any difference later on is due to the command.
		const std::string before = ReadCollection("m.json");
		events.clear();
		Remigrate();
		ASSERT_EQ(dialogs->boxes.size(), 1u) << c.members;
		EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Warning);
		EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Basic.Main.RemigrateSceneCollection.Title"));
		EXPECT_EQ(dialogs->boxes[0].text, LocaleString(c.text)) << c.members;
		EXPECT_EQ(ReadCollection("m.json"), before);
		EXPECT_TRUE(events.empty());
		// Removed before the next round, so that its load does not run with the fake output still
		// in place.
		window->outputHandler.reset();
	}
}

// The catch block allows the message to be checked as well as the type, and a call that does not
// throw is reported by hand.
TEST_F(SceneCollectionMigration, AnInvalidModeIsRefused)
{
	VUKSceneCollection collection = Record("M", "m.json");
	try {
		SetCollectionCoordinateMode(collection, CollectionCoordinateMode::Invalid);
		ADD_FAILURE() << "the invalid mode was taken";
	} catch (const std::invalid_argument &error) {
		EXPECT_STREQ(error.what(), "Invalid coordinate mode provided");
	}
	// The refusal comes before any change, so the record keeps the mode it had.
	EXPECT_EQ(collection.coordinateMode, CollectionCoordinateMode::Relative);
}
