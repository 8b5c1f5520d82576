// Projectors of the main window: opening them, the list saved with the collection, closing them.
#include "libvuk/vuk.h"
#include "main-window-fixture.hpp"
#include "main-window/core-refs.hpp"
#include "main-window/source-tree-model.hpp"
#include "main-window/source-tree.hpp"
#include "main-window/vuk-basic.hpp"
#include "main-window/vuk-projector.hpp"
#include "support/frontend/app-test-access.hpp"
#include "support/frontend/core-sources.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Opens, saves, reloads and closes projectors through the main window, over a scene "Stage" that
// holds one source, "camera". Projectors are opened by slot name with Invoke, by a menu action
// that carries a monitor number with OpenFromMenu, or directly with OpenProjector. The window
// lists them as guarded pointers, and OpenCount delivers pending deletions before it counts the
// live ones. Teardown closes the projectors and clears the source list before the scene is
// released.
class Projectors : public MainWindowTest {
      protected:
	void SetUp() override
	{
		MainWindowTest::SetUp();
		core = std::make_unique<CoreSources>();
		window = std::make_unique<VUKBasic>();
		VUKAppTestAccess::SetMainWindow(*app, window.get());
		scene = vuk_scene_create("Stage");
		window->currentScene = scene;
		camera = vuk_scene_add(scene, core->AddVideo("camera"));
		// Called once the scene is current and has its item, so that the model has a row for the
		// camera; SelectCamera relies on it.
		window->Form()->sources->GetModel()->SceneChanged();
	}
	void TearDown() override
	{
		window->ClearProjectors();
		window->Form()->sources->GetModel()->Clear();
		window->currentScene = nullptr;
		vuk_scene_release(scene);
		VUKAppTestAccess::SetMainWindow(*app, nullptr);
		window.reset();
		// Objects queued for deletion by the window and its projectors go here, while the core
		// still exists.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		core.reset();
		MainWindowTest::TearDown();
	}

	void SelectCamera()
	{
		SourceTree *sources = window->Form()->sources;
		sources->setCurrentIndex(sources->GetModel()->index(sources->GetModel()->RowOf(camera)));
	}

	void Invoke(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot)) << slot; }

	// Runs a monitor menu's slot as its entry for that monitor would.
	void OpenFromMenu(const char *slot, int monitor)
	{
		// The slot receives no argument; the monitor is a property of the action that triggered
		// it. That is why a real action is connected and triggered instead of calling the slot by
		// name.
		QAction entry;
		entry.setProperty("monitor", monitor);
		// A string-based connect needs the text made by the SLOT macro, unlike Invoke, which takes
		// the bare name.
		QObject::connect(&entry, SIGNAL(triggered()), window.get(), slot);
		entry.trigger();
	}

	size_t OpenCount()
	{
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		size_t count = 0;
		for (const QPointer<VUKProjector> &projector : window->projectors)
			count += projector ? 1 : 0;
		return count;
	}

	std::unique_ptr<CoreSources> core;
	std::unique_ptr<VUKBasic> window;
	vuk_scene *scene = nullptr;
	vuk_sceneitem *camera = nullptr;
};

} // namespace

TEST_F(Projectors, EachKindOpensWithItsTitle)
{
	SelectCamera();
	Invoke("OpenSourceWindow");
	Invoke("OpenSceneWindow");
	OpenFromMenu(SLOT(OpenPreviewProjector()), 0);

	ASSERT_EQ(OpenCount(), 3u);
	const VUKProjector *source = window->projectors[0];
	EXPECT_EQ(source->GetProjectorType(), ProjectorType::Source);
	EXPECT_EQ(source->windowTitle(), "Projector - Source - camera");
	// -1 stands for no monitor: the projector is an ordinary window, not a full-screen one.
	EXPECT_EQ(source->GetMonitor(), -1);
	EXPECT_EQ(source->size(), QSize(480, 270));
	EXPECT_EQ(window->projectors[1]->windowTitle(), "Projector - Scene - Stage");
	const VUKProjector *preview = window->projectors[2];
	EXPECT_EQ(preview->windowTitle(), "Projector - Preview");
	EXPECT_EQ(preview->GetMonitor(), 0);
	EXPECT_TRUE(preview->isFullScreen());
}

TEST_F(Projectors, NoSelectedItemOrAMonitorBeyondTheScreensOpensNothing)
{
	Invoke("OpenSourceWindow");
	const int screens = int(QGuiApplication::screens().size());
	// Monitors count from 0, so the number of screens is the first index that is out of range.
	EXPECT_EQ(window->OpenProjector(nullptr, screens, ProjectorType::Preview), nullptr);
	EXPECT_EQ(window->OpenProjector(nullptr, 10, ProjectorType::Preview), nullptr);
	EXPECT_EQ(OpenCount(), 0u);
}

TEST_F(Projectors, ARenamedSourceRenamesItsProjector)
{
	SelectCamera();
	Invoke("OpenSourceWindow");
	ASSERT_EQ(OpenCount(), 1u);

	vuk_source_set_name(vuk_sceneitem_get_source(camera), "front camera");
	// The new name reaches the title through the event loop, so the title is checked only after
	// events have run.
	QCoreApplication::processEvents();

	EXPECT_EQ(window->projectors[0]->windowTitle(), "Projector - Source - front camera");
}

TEST_F(Projectors, ClosingAProjectorTakesItOffTheList)
{
	Invoke("OpenSceneWindow");
	OpenFromMenu(SLOT(OpenPreviewProjector()), 0);
	ASSERT_EQ(OpenCount(), 2u);

	window->projectors[0]->close();

	ASSERT_EQ(OpenCount(), 1u);
	// The preview has moved from index 1 to 0: the closed projector's entry is removed, not just
	// left null.
	EXPECT_EQ(window->projectors[0]->GetProjectorType(), ProjectorType::Preview);
}

TEST_F(Projectors, TheSavedListDescribesEachProjectorAndReopensThem)
{
	SelectCamera();
	Invoke("OpenSourceWindow");
	ASSERT_NE(window->OpenProjector(nullptr, 0, ProjectorType::Preview), nullptr);
	VUKProjector *source = window->projectors[0];
	source->AlwaysOnTopToggled(true);
	// Moved before saving so that the stored geometry holds a position to recognise after the
	// reload.
	source->move(30, 40);

	VUKDataArrayAutoRelease saved = window->SaveProjectors();

	ASSERT_EQ(vuk_data_array_count(saved), 2u);
	VUKDataAutoRelease first = vuk_data_array_item(saved, 0);
	EXPECT_STREQ(vuk_data_get_string(first, "name"), "camera");
	// The kind is saved as a number, 0 for a source and 2 for the preview, so renumbering
	// ProjectorType would change the meaning of saved lists.
	EXPECT_EQ(vuk_data_get_int(first, "type"), 0);
	EXPECT_EQ(vuk_data_get_int(first, "monitor"), -1);
	EXPECT_EQ(vuk_data_get_string(first, "geometry"), source->saveGeometry().toBase64().toStdString());
	EXPECT_TRUE(vuk_data_get_bool(first, "alwaysOnTop"));
	EXPECT_TRUE(vuk_data_get_bool(first, "alwaysOnTopOverridden"));
	VUKDataAutoRelease second = vuk_data_array_item(saved, 1);
	EXPECT_FALSE(vuk_data_has_user_value(second, "name")) << "the preview names no source";
	EXPECT_EQ(vuk_data_get_int(second, "type"), 2);
	EXPECT_EQ(vuk_data_get_int(second, "monitor"), 0);
	EXPECT_FALSE(vuk_data_has_user_value(second, "alwaysOnTop")) << "never toggled";
	// The overridden flag is written each time, but alwaysOnTop only when the user set it for this
	// projector.
	EXPECT_TRUE(vuk_data_has_user_value(second, "alwaysOnTopOverridden"));
	EXPECT_FALSE(vuk_data_get_bool(second, "alwaysOnTopOverridden"));

	// The old projectors are closed first, so the two counted below can only come from the saved
	// list. The source pointer must not be used after this.
	window->ClearProjectors();
	window->LoadSavedProjectors(saved);

	ASSERT_EQ(OpenCount(), 2u);
	EXPECT_EQ(window->projectors[0]->windowTitle(), "Projector - Source - camera");
	EXPECT_EQ(window->projectors[0]->pos(), QPoint(30, 40));
	EXPECT_TRUE(window->projectors[0]->IsAlwaysOnTopOverridden());
	EXPECT_TRUE(window->projectors[0]->IsAlwaysOnTop());
	EXPECT_EQ(window->projectors[1]->GetProjectorType(), ProjectorType::Preview);
	EXPECT_EQ(window->projectors[1]->GetMonitor(), 0);
}

TEST_F(Projectors, ASavedProjectorOfAMissingSourceIsSkipped)
{
	VUKDataArrayAutoRelease saved = vuk_data_array_create();
	VUKDataAutoRelease record = vuk_data_create();
	// No source has this name, so the record cannot be matched; loading has to pass over it
	// without opening a projector.
	vuk_data_set_string(record, "name", "gone");
	vuk_data_set_int(record, "type", 1);
	vuk_data_set_int(record, "monitor", -1);
	vuk_data_array_push_back(saved, record);

	window->LoadSavedProjectors(saved);

	EXPECT_EQ(OpenCount(), 0u);
}
