// Clearing the scene data: everything the collection made goes, and a source that someone still
// holds is reported once and keeps saving suspended for the rest of the run.
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk.h"
#include "frontend/main-window/main-window-fixture.hpp"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fills a window with scenes, groups and sources on output channels, clears it and counts what is
// left. The window's callbacks are connected before any content is made, because its scene list is
// filled through them. A small audio source type of the test's own stands for real devices. The
// two tests are the two outcomes: nothing left and saving back at its former level, or a source
// still held and saving suspended.
class SceneDataClear : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		RegisterCoreRefMetaTypes();
		window = std::make_unique<VUKBasic>();
		VUKBasicTestAccess::InitVUKCallbacks(*window);
		vuk_source_info info = {};
		info.id = "clear_test_audio";
		info.type = VUK_SOURCE_TYPE_INPUT;
		info.output_flags = VUK_SOURCE_AUDIO;
		info.get_name = [](void *) { return "Clear Test"; };
		// The source pointer itself serves as the instance data, so nothing is allocated and
		// destroy has nothing to free.
		info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
		info.destroy = [](void *) {};
		vuk_register_source(&info);
	}
	void TearDown() override
	{
		window.reset();
		// Objects queued with deleteLater must be gone before the base class ends the core they
		// may still refer to.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		MainWindowCoreTest::TearDown();
	}

	// A scene holding one source, with the source also on an output channel.
	void MakeContent(const char *scene_name, const char *source_name, uint32_t channel)
	{
		// Both references end with this function. After it the content lives only through the
		// scene, the window and the channel, which are what the clear has to let go.
		VUKSceneAutoRelease scene = vuk_scene_create(scene_name);
		VUKSourceAutoRelease source = vuk_source_create("clear_test_audio", source_name, nullptr, nullptr);
		vuk_scene_add(scene, source);
		vuk_scene_add_group(scene, (std::string(scene_name) + " Group").c_str());
		vuk_set_output_source(channel, source);
	}

	static size_t SourceCount()
	{
		size_t count = 0;
		// The comma expression counts the source and then returns true, which keeps the
		// enumeration going.
		vuk_enum_sources([](void *data, vuk_source *) { return ++*static_cast<size_t *>(data), true; }, &count);
		return count;
	}

	std::unique_ptr<VUKBasic> window;
};

} // namespace

TEST_F(SceneDataClear, EverythingGoesAndSavingComesBack)
{
	MakeContent("Main", "Desktop", 1);
	MakeContent("Second", "Mic", 3);
	ASSERT_EQ(window->Form()->scenes->count(), 2);
	// Puts one entry on the undo stack, so that the count of zero after the clear proves
	// something.
	window->UndoStack().add_action(
		"edit", [](const std::string &) {}, [](const std::string &) {}, "", "");
	// Taken as a baseline, because the window may already have saving suspended at this point.
	const int suspended = window->disableSaving;

	log_capture log;
	window->ClearSceneData();
	EXPECT_EQ(window->Form()->scenes->count(), 0);
	EXPECT_EQ(SourceCount(), 0u);
	VUKSourceAutoRelease channel = vuk_get_output_source(1);
	EXPECT_EQ(channel.Get(), nullptr);
	EXPECT_EQ(window->UndoStack().UndoCount(), 0u);
	EXPECT_EQ(window->disableSaving, suspended);
	EXPECT_FALSE(window->clearingFailed);
	const std::vector<std::string> lines = log.texts(LOG_INFO);
	ASSERT_GE(lines.size(), 2u);
	EXPECT_EQ(lines[lines.size() - 2], "All scene data cleared");
	EXPECT_EQ(lines.back(), "------------------------------------------------");
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
}

TEST_F(SceneDataClear, AHeldSourceIsReportedOnceAndSavingStaysSuspended)
{
	MakeContent("Main", "Desktop", 1);
	// This reference lasts to the end of the test, so the source survives both clears.
	VUKSourceAutoRelease held = vuk_source_create("clear_test_audio", "Mic", nullptr, nullptr);
	const int suspended = window->disableSaving;

	log_capture log;
	window->ClearSceneData();
	EXPECT_TRUE(window->clearingFailed);
	// The clear suspends saving while it works and, having failed, does not lift its own
	// suspension.
	EXPECT_EQ(window->disableSaving, suspended + 1);
	EXPECT_EQ(log.texts(LOG_ERROR),
		  std::vector<std::string>{"Not all sources were cleared when clearing scene data:\n\n- Mic\n"});
	const std::vector<std::string> info = log.texts(LOG_INFO);
	EXPECT_EQ(std::find(info.begin(), info.end(), "All scene data cleared"), info.end());

	window->ClearSceneData();
	EXPECT_EQ(log.texts(LOG_ERROR).size(), 1u);
	// The second clear adds another suspension that stays, but no second error line.
	EXPECT_EQ(window->disableSaving, suspended + 2);
}
