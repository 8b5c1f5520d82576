// Projectors over a core with video: the preview projector's picture in and out of studio mode,
// fitting the window to the canvas, the multiview's scenes, borders and clicks, and drawing while
// the UI thread changes the scenes.
#include "drawn-picture.hpp"

#include "libvuk/graphics/graphics.h"
#include "libvuk/vuk-modules.h"
#include "libvuk/vuk.h"
#include "frontend/main-window/main-window-fixture.hpp"
#include "common/core-refs.hpp"
#include "main-window/studio/multiview.hpp"
#include "main-window/vuk-basic.hpp"
#include "main-window/studio/vuk-projector.hpp"
#include "support/frontend/app-test-access.hpp"
#include "support/wait-until.hpp"

#include "ui_VUKBasic.h"
#include "support/joined.hpp"
#include "support/test-paths.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using DrawCallback = std::pair<void (*)(void *, uint32_t, uint32_t), void *>;

// Stands in for the graphics thread's display pass: the draw callbacks, one frame after another
// inside the graphics context, until it goes.
class DrawingThread {
      public:
	explicit DrawingThread(std::vector<DrawCallback> draws_) : draws(std::move(draws_))
	{
		// Started in the body, when all members are initialised, because Run reads draws and stop
		// at once.
		thread = std::thread([this] { Run(); });
	}
	~DrawingThread()
	{
		// The flag has to be set before the join, or Run would loop for ever. Run completes the
		// frame it is in and frees its texture first, so whatever the callbacks point at must
		// outlive this object.
		stop = true;
		thread.join();
	}
	// The running thread holds this object's address, so the object can be neither copied nor
	// moved.
	DrawingThread(const DrawingThread &) = delete;
	DrawingThread &operator=(const DrawingThread &) = delete;

	// Counts completed frames; one that is still being drawn is not included.
	size_t Frames() const { return frames; }

      private:
	void Run()
	{
		// Canvas-sized, as a full-screen projector is: a frame takes long enough to be overtaken.
		constexpr uint32_t width = 1920, height = 1080;
		vuk_enter_graphics();
		gs_texture *target = gs_texture_create(width, height, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		vuk_leave_graphics();
		while (!stop) {
			// The context is taken anew for each frame and given back after it, so other threads
			// can enter it between frames.
			vuk_enter_graphics();
			gs_set_render_target(target, nullptr);
			gs_set_viewport(0, 0, int(width), int(height));
			// All callbacks draw over each other into one target. Nothing reads the picture; what
			// counts is that they run.
			for (const DrawCallback &draw : draws)
				draw.first(draw.second, width, height);
			gs_set_render_target(nullptr, nullptr);
			vuk_leave_graphics();
			frames++;
		}
		vuk_enter_graphics();
		gs_texture_destroy(target);
		vuk_leave_graphics();
	}

	const std::vector<DrawCallback> draws;
	// Set by the owner and read by the drawing thread; frames goes the other way. Both are atomic
	// because no lock guards them.
	std::atomic<bool> stop{false};
	std::atomic<size_t> frames{0};
	std::thread thread;
};

class ProjectorPictures : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		LinkRuntimeModules();
		// The canvas is full size because the tests below measure in its pixels: cells, borders
		// and the 16:9 shape all follow from 1920x1080.
		WriteFile(studio_config / "basic/profiles/Test/basic.ini",
			  "[General]\nName=Test\n[Video]\nBaseCX=1920\nBaseCY=1080\nOutputCX=64\nOutputCY=36\n"
			  "FPSType=1\nFPSInt=10\n");
		config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
		window = std::make_unique<VUKBasic>();
		// Registered before the window is initialised and cleared in TearDown before it is
		// destroyed, so the app never keeps a pointer to a dead window.
		VUKAppTestAccess::SetMainWindow(*app, window.get());
		ASSERT_TRUE(window->InitBasicConfig());
		ASSERT_EQ(window->ResetVideo(), 0);
	}
	void TearDown() override
	{
		// Projectors go first, while the scenes they show still exist. Then the window lets go of
		// its preview, program and list rows, and only after that are the test's own scene
		// references released.
		window->ClearProjectors();
		window->previewProgramMode = false;
		window->currentScene = nullptr;
		window->programScene = nullptr;
		window->Form()->scenes->clear();
		for (vuk_scene *scene : scenes)
			vuk_scene_release(scene);
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		VUKAppTestAccess::SetMainWindow(*app, nullptr);
		window.reset();
		MainWindowCoreTest::TearDown();
	}

	vuk_scene *AddScene(const char *name)
	{
		// The reference that comes with the row is kept here and released in TearDown, so a test
		// must not release a scene it got from AddScene.
		scenes.push_back(AddSceneRow(*window, name));
		return scenes.back();
	}

	static void HideInMultiview(vuk_scene *scene)
	{
		// The flag lives in the source's private settings. Setting it does not redraw anything, so
		// a test with an open multiview follows up with UpdateMultiviewProjectors.
		VUKDataAutoRelease settings(vuk_source_get_private_settings(vuk_scene_get_source(scene)));
		vuk_data_set_bool(settings, "show_in_multiview", false);
	}

	// Has the shape of a draw callback so that DrawnPicture can call it; data must be a projector
	// opened as a multiview.
	static void DrawMultiview(void *data, uint32_t cx, uint32_t cy)
	{
		static_cast<VUKProjector *>(data)->GetMultiview()->Render(cx, cy);
	}

	std::unique_ptr<VUKBasic> window;
	std::vector<vuk_scene *> scenes;
};

} // namespace

TEST_F(ProjectorPictures, APreviewProjectorShowsThePreviewSceneOnlyInStudioMode)
{
	vuk_scene *stage = AddScene("Stage");
	window->currentScene = stage;
	VUKProjector *projector = window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	ASSERT_NE(projector, nullptr);
	vuk_source *stageSource = vuk_scene_get_source(stage);

	// The projector settles on its source while it draws, so each change below needs a frame
	// before GetSource is asked. The picture itself is not looked at.
	DrawnPicture(VUKProjector::Render, projector, 64, 36);
	// GetSource hands over a reference, which shown releases when it is reassigned or goes out of
	// scope.
	VUKSourceAutoRelease shown(projector->GetSource());
	EXPECT_EQ(shown.Get(), nullptr) << "outside studio mode it shows the program";

	window->previewProgramMode = true;
	DrawnPicture(VUKProjector::Render, projector, 64, 36);
	shown = projector->GetSource();
	EXPECT_EQ(shown.Get(), stageSource);
	EXPECT_TRUE(vuk_source_showing(stageSource));

	vuk_scene *next = AddScene("Next");
	window->currentScene = next;
	DrawnPicture(VUKProjector::Render, projector, 64, 36);
	shown = projector->GetSource();
	EXPECT_EQ(shown.Get(), vuk_scene_get_source(next));
	EXPECT_FALSE(vuk_source_showing(stageSource)) << "the scene it left is shown no more";

	window->previewProgramMode = false;
	DrawnPicture(VUKProjector::Render, projector, 64, 36);
	shown = projector->GetSource();
	EXPECT_EQ(shown.Get(), nullptr);
	EXPECT_FALSE(vuk_source_showing(vuk_scene_get_source(next))) << "out of studio mode it shows no scene";
}

TEST_F(ProjectorPictures, FittingTheWindowToTheCanvasLeavesNoBorder)
{
	VUKProjector *projector = window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	projector->resize(1000, 700);
	ASSERT_TRUE(QMetaObject::invokeMethod(projector, "ResizeToContent"));
	// The width stays and the height follows the canvas: 1000 * 1080 / 1920 = 562.5, cut to 562.
	// Fitting to the height of 700 instead would need a width of 1244, more than the window has.
	EXPECT_EQ(projector->size(), QSize(1000, 562));
}

TEST_F(ProjectorPictures, TheMultiviewListsTheShownScenesUpToItsCells)
{
	// This layout has four cells, while five of the six scenes may be shown, so "Five" is left
	// over at first.
	config_set_int(app->GetUserConfig(), "BasicWindow", "MultiviewLayout", 6);
	std::vector<vuk_scene *> added;
	for (const char *name : {"One", "Two", "Hidden", "Three", "Four", "Five"})
		added.push_back(AddScene(name));
	HideInMultiview(added[2]);

	VUKProjector *projector = window->OpenProjector(nullptr, -1, ProjectorType::Multiview);
	ASSERT_NE(projector, nullptr);
	ASSERT_EQ(projector->GetMultiview()->SceneCount(), 4u);
	// In the order of added: index 2 is the hidden scene and index 5 the one beyond the last cell.
	const bool expectShowing[] = {true, true, false, true, true, false};
	for (size_t i = 0; i < added.size(); i++)
		EXPECT_EQ(vuk_source_showing(vuk_scene_get_source(added[i])), expectShowing[i]) << i;

	// Taking a scene out of the view moves the next one up and stops showing the one left out.
	HideInMultiview(added[0]);
	// "Two", "Three", "Four" and "Five" now fill the four cells, so the count stays the same while
	// the scenes differ.
	VUKProjector::UpdateMultiviewProjectors();
	EXPECT_EQ(projector->GetMultiview()->SceneCount(), 4u);
	EXPECT_FALSE(vuk_source_showing(vuk_scene_get_source(added[0])));
	EXPECT_TRUE(vuk_source_showing(vuk_scene_get_source(added[5])));

	// Closing the multiview has to give up the showing state of each scene in its cells, or
	// sources would go on counting as visible.
	window->ClearProjectors();
	for (vuk_scene *scene : added)
		EXPECT_FALSE(vuk_source_showing(vuk_scene_get_source(scene)))
			<< vuk_source_get_name(vuk_scene_get_source(scene));
}

TEST_F(ProjectorPictures, MultiviewBordersMarkTheProgramAndPreviewScenes)
{
	config_set_int(app->GetUserConfig(), "BasicWindow", "MultiviewLayout", 7);
	vuk_scene *onAir = AddScene("On air");
	vuk_scene *next = AddScene("Next");
	AddScene("Idle");
	VUKWeakSourceAutoRelease onAirWeak(vuk_source_get_weak_source(vuk_scene_get_source(onAir)));
	window->programScene = onAirWeak.Get();
	window->currentScene = next;
	VUKProjector *projector = window->OpenProjector(nullptr, -1, ProjectorType::Multiview);
	const MultiviewGeometry &geometry = projector->GetMultiview()->Geometry();

	struct BorderCase {
		bool studio;
		vuk_scene *preview;
		// Expected colours of the three scene cells; the fourth entry stands for all the empty
		// cells after them.
		MultiviewPixel borders[4];
	};
	// In the last case one scene is both on program and in preview: the program colour wins and no
	// cell gets the preview border.
	const BorderCase cases[] = {
		{true, next, {program_border, preview_border, idle_border, idle_border}},
		// Outside studio mode the current scene is the program too.
		{false, next, {program_border, program_border, idle_border, idle_border}},
		{true, onAir, {program_border, idle_border, idle_border, idle_border}},
	};
	for (const BorderCase &c : cases) {
		window->previewProgramMode = c.studio;
		window->currentScene = c.preview;
		// Drawn at canvas size, so the geometry's coordinates can be used directly as pixel
		// positions.
		const DrawnPicture picture(DrawMultiview, projector, 1920, 1080);
		for (size_t cell = 0; cell < 9; cell++) {
			const MultiviewPoint at = geometry.CellOrigin(cell);
			// Two pixels in from the cell's corner is still on the border line.
			const MultiviewPixel border = picture.At(at.x + 2, at.y + 2);
			// The index is capped at 3, so cells 3 to 8 are all compared with the idle entry.
			EXPECT_EQ(border, c.borders[std::min<size_t>(cell, 3)])
				<< "cell " << cell << " studio " << c.studio;
			EXPECT_EQ(picture.At(at.x + geometry.cellWidth / 2, at.y + geometry.cellHeight / 2),
				  cell_inside)
				<< "cell " << cell;
		}
	}
}

TEST_F(ProjectorPictures, ClickingAMultiviewCellMakesItsSceneTheCurrentOne)
{
	vuk_scene *first = AddScene("First");
	vuk_scene *second = AddScene("Second");
	window->previewProgramMode = true;
	window->currentScene = first;
	VUKProjector *projector = window->OpenProjector(nullptr, -1, ProjectorType::Multiview);
	projector->resize(480, 270);
	QApplication::setActiveWindow(projector);
	// Stops the test before any click is judged if the projector did not become the active window.
	ASSERT_EQ(QApplication::activeWindow(), projector);

	// The cells start below the panes, four to a row.
	QTest::mouseClick(projector, Qt::LeftButton, {}, QPoint(130, 150));
	// At a width of 480 a cell is 480 / 4 = 120 wide, so x 130 falls in the second column, and y
	// 150 is below the panes.
	EXPECT_EQ(window->currentScene.load(), second);
	QTest::mouseClick(projector, Qt::LeftButton, {}, QPoint(10, 100));
	EXPECT_EQ(window->currentScene.load(), second) << "a click on a pane selects nothing";

	config_set_bool(app->GetUserConfig(), "BasicWindow", "MultiviewMouseSwitch", false);
	// The open projector takes up the changed setting through this update.
	VUKProjector::UpdateMultiviewProjectors();
	// This point lies in the first cell. With switching on it would select "First", so an
	// unchanged "Second" proves the click was ignored.
	QTest::mouseClick(projector, Qt::LeftButton, {}, QPoint(10, 150));
	EXPECT_EQ(window->currentScene.load(), second) << "switching by mouse is off";
}

TEST_F(ProjectorPictures, AMultiviewCellsLabelWritesItsScenesName)
{
	vuk_module *module = nullptr;
	const std::string modules = vuk_test::joined({test_paths::run_dir, "/vuk-plugins/64bit/text-sources.so"});
	const std::string data = vuk_test::joined({test_paths::run_dir, "/data/vuk-plugins/text-sources"});
	// The labels are drawn with a text source from this module, so it is loaded before the
	// multiview opens.
	ASSERT_EQ(vuk_open_module(&module, modules.c_str(), data.c_str()), MODULE_SUCCESS);
	ASSERT_TRUE(vuk_init_module(module));

	// Four cells of 960 × 540 canvas pixels, two to a row; the labels sit at the cells' feet.
	config_set_int(app->GetUserConfig(), "BasicWindow", "MultiviewLayout", 6);
	AddScene("A");
	AddScene("A scene with a long name");
	VUKProjector *projector = window->OpenProjector(nullptr, -1, ProjectorType::Multiview);
	ASSERT_NE(projector, nullptr);
	const DrawnPicture picture(DrawMultiview, projector, 1920, 1080);

	// The width of the light pixels in the strip above a cell's foot, inside its border.
	auto label_ink_width = [&](float cellX, float cellY) {
		// -1 means that no light pixel has been found yet.
		int left = -1, right = -1;
		// With a cell 960 wide and 540 high, rows 470 to 533 and columns 6 to 953 leave out the
		// outermost six pixels on the sides and at the foot, where the border is.
		for (float y = cellY + 470; y < cellY + 534; y++)
			for (float x = cellX + 6; x < cellX + 954; x++) {
				const MultiviewPixel pixel = picture.At(x, y);
				// Text is grey to white, so its three channels are equal. That test rejects
				// coloured pixels and the threshold of 40 rejects the dark background.
				if (pixel.red > 40 && pixel.red == pixel.green && pixel.green == pixel.blue) {
					left = left < 0 ? int(x) : std::min(left, int(x));
					right = std::max(right, int(x));
				}
			}
		// Both ends count, so one lit column gives 1. Gaps between letters are part of the width.
		return left < 0 ? 0 : right - left + 1;
	};
	const int short_name = label_ink_width(0, 0);
	const int long_name = label_ink_width(960, 0);
	EXPECT_GT(short_name, 0) << "the first cell's label shows its name";
	// The long name has 24 characters against one; a factor of 6 leaves room for narrow letters
	// and spaces.
	EXPECT_GT(long_name, 6 * short_name) << "the second cell's name is many letters long";
	EXPECT_EQ(label_ink_width(0, 540), 0) << "an empty cell shows no label";
}

// A scene goes into the preview, sometimes on program and into the multiview's cells too, leaves them
// and is removed, again and again, while frames draw it: each frame must hold the scenes it draws.
TEST_F(ProjectorPictures, ProjectorsAndThePreviewDrawWhileScenesComeAndGo)
{
	vuk_scene *stable = AddScene("Stable");
	VUKWeakSourceAutoRelease stableWeak(vuk_source_get_weak_source(vuk_scene_get_source(stable)));
	window->previewProgramMode = true;
	window->currentScene = stable;
	window->programScene = stableWeak.Get();
	VUKProjector *preview = window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	VUKProjector *multiview = window->OpenProjector(nullptr, -1, ProjectorType::Multiview);
	ASSERT_NE(preview, nullptr);
	ASSERT_NE(multiview, nullptr);

	QListWidget *list = window->Form()->scenes;
	constexpr int passes = 100;
	{
		// The multiview first: its frame takes the scenes at its start and draws the preview last.
		DrawingThread drawing({{VUKProjector::RenderMultiview, multiview},
				       {VUKProjector::Render, preview},
				       {VUKBasic::RenderMain, window.get()}});
		// Every pass is drawn with the scene in preview. The 50 odd ones also put it on program,
		// and every tenth, always an even one, puts it into the cells, so no pass does both.
		for (int pass = 0; pass < passes; pass++) {
			const std::string name = "Passing " + std::to_string(pass);
			// AddScene is avoided on purpose: the pass releases its scene itself, and TearDown
			// would release it a second time if it were in the list.
			vuk_scene *passing = AddSceneRow(*window, name.c_str());
			VUKWeakSourceAutoRelease weak(vuk_source_get_weak_source(vuk_scene_get_source(passing)));
			// Half of them go on program too, where a frame holds its own reference anyway.
			window->currentScene = passing;
			if (pass % 2)
				window->programScene = weak.Get();
			const bool inCells = pass % 10 == 0;
			if (inCells)
				VUKProjector::UpdateMultiviewProjectors();
			// The frame after this one begins with the scene and is drawing it when the scene goes.
			const size_t frame = drawing.Frames();
			ASSERT_TRUE(vuk_test::wait_until([&] { return drawing.Frames() > frame; }));

			// takeItem passes ownership of the row to the caller, hence the delete. The passing
			// scene was added last, so its row is the last one.
			delete list->takeItem(list->count() - 1);
			window->currentScene = stable;
			window->programScene = stableWeak.Get();
			if (inCells)
				VUKProjector::UpdateMultiviewProjectors();
			vuk_source_remove(vuk_scene_get_source(passing));
			// This drops the pass's own reference. A frame that is still drawing the scene must
			// live on the reference it took itself.
			vuk_scene_release(passing);
		}
	}

	// Every passing scene is gone, and the projectors show what is left.
	VUKSourceAutoRelease last(vuk_get_source_by_name(("Passing " + std::to_string(passes - 1)).c_str()));
	EXPECT_EQ(last.Get(), nullptr);
	// The drawing thread was joined at the end of the block above, so this frame is drawn with no
	// other running beside it.
	DrawnPicture(VUKProjector::Render, preview, 64, 36);
	VUKSourceAutoRelease shown(preview->GetSource());
	EXPECT_EQ(shown.Get(), vuk_scene_get_source(stable));
	// Only "Stable" is left in the cells, although ten passing scenes went through them.
	EXPECT_EQ(multiview->GetMultiview()->SceneCount(), 1u);
}
