// Studio mode: switching it on and off, the program scene and its duplicate, the transition button,
// the swap option, fade to black, the program view's placement, the scene-name labels and what the
// program shows once its scene is removed.
#include "transitions-fixture.hpp"

#include "../main-window/studio/drawn-picture.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"
#include "common/vuk-qt-display.hpp"
#include "main-window/studio/multiview.hpp"
#include "main-window/studio/vuk-projector.hpp"
#include "support/wait-until.hpp"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The tests start outside studio mode with "First" on air and the cut as current transition. Each
// switches the mode on itself, since the duplication, label and layout options are set beforehand.
// In the mode SetCurrentScene changes the preview, and ClickTransition sends the preview scene to
// program.
class StudioMode : public TransitionsTest {
      protected:
	void SetUp() override
	{
		TransitionsTest::SetUp();
		AddFirstAndSecondScenes();
		// A cut ends on the next frame, so each program change is over after one wait.
		window->SetCurrentTransition(QString::fromUtf8(vuk_source_get_uuid(window->FindTransition("Cut"))));
		// Cleared last, so that events from adding scenes and choosing the cut do not count in the
		// tests.
		events.clear();
	}
	void TearDown() override
	{
		// Studio mode is left while the window is still whole. Tests that have already switched it
		// off simply make the call a second time.
		window->SetPreviewProgramMode(false);
		TransitionsTest::TearDown();
	}
	std::string PreviewSceneName() const
	{
		// The atomic pointer is loaded once, so the null check and the use see the same scene.
		vuk_scene *scene = window->currentScene.load();
		return scene ? vuk_source_get_name(vuk_scene_get_source(scene)) : "";
	}
	std::string ProgramSceneName() const
	{
		// The program scene is handed out as a reference the wrapper releases. The name is copied
		// into the returned string before that happens.
		VUKSourceAutoRelease program = window->programScene.Source();
		return program ? vuk_source_get_name(program) : "";
	}
	// Gives what the transition on channel 0 shows, or null when the program is black. Both
	// references are released on return, so the pointer is good for comparing, and for reading
	// while the program still holds the source.
	vuk_source *OnAirSource() const
	{
		VUKSourceAutoRelease transition = vuk_get_output_source(0);
		VUKSourceAutoRelease shown = vuk_transition_get_active_source(transition);
		return shown.Get();
	}
	// Runs a program change through the cut and waits until it is over.
	void ClickTransition()
	{
		// The watch follows the cut, so the cut has to be the current transition, as SetUp leaves
		// it. A test that changes to the fade calls the slot itself instead. The watch also has to
		// exist before the click, or the end could be missed.
		TransitionEndWatch end(window->FindTransition("Cut"));
		QMetaObject::invokeMethod(window.get(), "TransitionClicked");
		ASSERT_TRUE(end.Wait());
	}
	// "Second" on program through the cut, with the labels shown and a multiview open.
	void PutSecondOnProgram()
	{
		config_set_bool(app->GetUserConfig(), "BasicWindow", "StudioModeLabels", true);
		// With swapping on, the click would send "First" to the preview. The removal tests need
		// "Second" in both places, and RemoveSelectedSecond checks that it is in the preview.
		window->swapScenesMode = false;
		window->SetPreviewProgramMode(true);
		multiview = window->OpenProjector(nullptr, -1, ProjectorType::Multiview);
		ASSERT_NE(multiview, nullptr);
		// This puts "Second" in the preview; the click on the next line is what takes it to
		// program.
		window->SetCurrentScene(VUKSource(second));
		ClickTransition();
		ASSERT_EQ(ProgramSceneName(), "Second");
		// A weak reference does not keep the scene alive, yet can still tell later whether it was
		// freed. That is what ExpectProgramAfterRemoval waits for.
		secondWeak = vuk_source_get_weak_source(second);
	}
	// Removes "Second" from the scene list as the user does, confirming the question.
	void RemoveSelectedSecond()
	{
		// The slot removes the selected scene, which is the one in the preview, so the wrong
		// preview would remove the wrong scene.
		ASSERT_EQ(PreviewSceneName(), "Second");
		// The answer is queued before the call because the question is asked, and answered, inside
		// it.
		dialogs->answers.push_back(QMessageBox::Yes);
		QMetaObject::invokeMethod(window.get(), "RemoveSelectedScene");
		QCoreApplication::processEvents();
		// The scene may be freed from here on, so the pointer is dropped instead of being left for
		// a later use.
		second = nullptr;
	}
	// The names in the multiview's cells, and those of the cells its border marks as on program.
	std::vector<std::string> MultiviewCells(std::vector<std::string> &onProgram) const
	{
		vuk_video_info ovi = {};
		vuk_get_video_info(&ovi);
		// The multiview is drawn at the canvas size, and the cell positions from its geometry are
		// then used as pixel positions in that picture.
		const DrawnPicture picture(VUKProjector::RenderMultiview, multiview, ovi.base_width, ovi.base_height);
		const Multiview &view = *multiview->GetMultiview();
		std::vector<std::string> cells;
		for (size_t cell = 0; cell < view.SceneCount(); cell++) {
			VUKSource scene = view.SceneInCell(cell);
			cells.push_back(scene ? vuk_source_get_name(scene) : "");
			const MultiviewPoint at = view.Geometry().CellOrigin(cell);
			// Two pixels in from the cell's corner lies on its border, whose colour marks the
			// program scene. Names are appended to the caller's list, which therefore has to start
			// empty.
			if (picture.At(at.x + 2, at.y + 2) == program_border)
				onProgram.push_back(cells.back());
		}
		return cells;
	}
	// The program names the scene, shows it (or nothing for an empty name), and the multiview marks
	// it; the removed "Second" is gone from every list and freed, as nothing holds it.
	void ExpectProgramAfterRemoval(const std::string &scene)
	{
		// The program record, the picture on air, the label and the multiview are checked
		// separately, as one of them could still name the old scene while the others have moved
		// on.
		EXPECT_EQ(ProgramSceneName(), scene);
		EXPECT_EQ(OnAirSceneName(), scene);
		EXPECT_EQ(window->programLabel->text(), QString::fromStdString("Program: " + scene));
		std::vector<std::string> onProgram;
		const std::vector<std::string> cells = MultiviewCells(onProgram);
		EXPECT_EQ(std::count(cells.begin(), cells.end(), "Second"), 0);
		// For an empty name no cell may be marked. Otherwise exactly one cell is, so a leftover
		// mark on another scene fails too.
		EXPECT_EQ(onProgram, scene.empty() ? std::vector<std::string>() : std::vector<std::string>{scene});
		// Events are processed on each try because queued calls may hold references of their own.
		// The scene can be freed only after those have run.
		EXPECT_TRUE(vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			return vuk_weak_source_expired(secondWeak);
		})) << "something still holds the removed scene";
	}

	// Set by PutSecondOnProgram and not owned here; ClearProjectors ends its use, and the next
	// round opens another one.
	VUKProjector *multiview = nullptr;
	VUKWeakSourceAutoRelease secondWeak;
};

} // namespace

TEST_F(StudioMode, SwitchingOnBuildsTheProgramSideAndOffTearsItDown)
{
	QSignalSpy changed(window.get(), &VUKBasic::PreviewProgramModeChanged);
	log_capture log;
	window->SetPreviewProgramMode(true);
	// The second call repeats the state already set. The signal and event 22 must both be counted
	// once for the two calls.
	window->SetPreviewProgramMode(true);
	ASSERT_EQ(changed.count(), 1) << "the mode that is already on emits nothing";
	EXPECT_TRUE(changed[0][0].toBool());
	ASSERT_TRUE(window->program);
	ASSERT_TRUE(window->programOptions);
	ASSERT_TRUE(window->tBar);
	EXPECT_EQ(window->tBar->maximum(), 1023);
	EXPECT_EQ(window->transitionButton->text(), "Transition");
	EXPECT_EQ(window->programLabel->property("class").toString(), "label-preview-title");
	EXPECT_GE(window->Form()->previewLayout->indexOf(window->programWidget), 0);
	EXPECT_EQ(ProgramSceneName(), "First");
	EXPECT_EQ(std::count(events.begin(), events.end(), 22), 1);

	// A QPointer becomes null when its widget is deleted. Checking it after the switch shows that
	// the widget itself is gone, not merely that the window forgot it.
	QPointer<QWidget> options = window->programOptions.data();
	window->SetPreviewProgramMode(false);
	// One signal for switching on and one for switching off make two; the repeated call above
	// added none.
	EXPECT_EQ(changed.count(), 2);
	EXPECT_FALSE(options);
	EXPECT_FALSE(window->program);
	EXPECT_FALSE(window->tBar);
	EXPECT_EQ(std::count(events.begin(), events.end(), 23), 1);
	const std::vector<std::string> lines = log.texts(LOG_INFO);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Switched to Preview/Program mode"), lines.end());
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Switched to regular Preview mode"), lines.end());
}

TEST_F(StudioMode, WithDuplicationTheProgramShowsAPrivateCopyNamedLikeTheScene)
{
	// Set before the mode is switched on, as the copy is made when "First" becomes the program
	// scene.
	window->sceneDuplicationMode = true;
	window->SetPreviewProgramMode(true);
	vuk_source *onAir = OnAirSource();
	ASSERT_NE(onAir, nullptr);
	// The pointers differ while the names agree, so code that compares program and preview by
	// pointer sees two sources here.
	EXPECT_NE(onAir, first);
	EXPECT_STREQ(vuk_source_get_name(onAir), "First");
	EXPECT_EQ(PreviewSceneName(), "First") << "the preview keeps the scene itself";

	window->SetPreviewProgramMode(false);
	EXPECT_EQ(OnAirSource(), first) << "leaving puts the scene itself back on air";
}

TEST_F(StudioMode, ChoosingASceneChangesOnlyThePreviewUntilTheTransition)
{
	// Without duplication the program shows the scene itself, which lets the test compare pointers
	// instead of names.
	window->sceneDuplicationMode = false;
	window->swapScenesMode = false;
	window->SetPreviewProgramMode(true);
	EXPECT_EQ(OnAirSource(), first);
	window->SetCurrentScene(VUKSource(second));
	EXPECT_EQ(PreviewSceneName(), "Second");
	EXPECT_EQ(OnAirSource(), first);
	EXPECT_TRUE(vuk_source_showing(second)) << "the preview scene is shown";

	// Up to here the two sides differ: "Second" in the preview, "First" on air. The click brings
	// them together, and with swapping off the preview stays where it is.
	ClickTransition();
	EXPECT_EQ(OnAirSource(), second);
	EXPECT_EQ(ProgramSceneName(), "Second");
	EXPECT_EQ(PreviewSceneName(), "Second");
}

TEST_F(StudioMode, TheSceneAlreadyOnProgramIsNotSentAgain)
{
	window->sceneDuplicationMode = false;
	window->SetPreviewProgramMode(true);
	log_capture log;
	window->TransitionToScene(VUKSource(first));
	// An empty log shows that the request stopped before a switch was reported.
	EXPECT_TRUE(log.texts(LOG_INFO).empty());
	// With duplication on, the same request must go through: the program holds a copy, and sending
	// the scene again replaces it with a fresh one. The capture was empty so far, so the line
	// found below comes from this call.
	window->sceneDuplicationMode = true;
	window->TransitionToScene(VUKSource(first));
	const std::vector<std::string> lines = log.texts(LOG_INFO);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "User switched Program to scene 'First'"), lines.end());
}

TEST_F(StudioMode, TheSwapOptionSendsTheOldProgramSceneToThePreview)
{
	window->sceneDuplicationMode = false;
	window->swapScenesMode = true;
	window->SetPreviewProgramMode(true);
	window->SetCurrentScene(VUKSource(second));
	ClickTransition();
	EXPECT_EQ(OnAirSource(), second);
	EXPECT_EQ(PreviewSceneName(), "First") << "the scenes changed places";
}

TEST_F(StudioMode, FadeToBlackGoesDarkThenBackToTheStoredScene)
{
	window->sceneDuplicationMode = false;
	window->SetPreviewProgramMode(true);
	vuk_source *cut = window->FindTransition("Cut");
	TransitionEndWatch end(cut);
	// The same arguments are used for both runs. The direction is decided by fadeToBlackScene:
	// empty means go dark and store the program scene, set means return to the stored one.
	window->TransitionToScene(VUKSource(first), false, true, 300, true, false);
	ASSERT_TRUE(end.Wait());
	EXPECT_EQ(OnAirSource(), nullptr) << "the program is black";
	EXPECT_EQ(window->fadeToBlackScene.Get(), first);

	// Asks for "Second" on purpose. The stored "First" must win, and the store must be empty
	// afterwards so that the next run goes dark again.
	window->TransitionToScene(VUKSource(second), false, true, 300, true, false);
	ASSERT_TRUE(end.Wait());
	EXPECT_EQ(OnAirSource(), first) << "back to the stored scene, whatever was asked";
	EXPECT_FALSE(window->fadeToBlackScene);
}

TEST_F(StudioMode, TheProgramPictureIsCentredWithABorder)
{
	window->SetPreviewProgramMode(true);
	window->program->resize(1000, 560);
	// The expected offsets are in widget pixels, so they hold only for a ratio of 1.
	ASSERT_EQ(window->program->devicePixelRatioF(), 1.0);
	// A border of 10 on each side leaves 980 by 540. The width would allow 980 / 1920, about 0.51,
	// and the height 540 / 1080 = 0.5, so 0.5 is taken. The picture is then 960 by 540, centred at
	// (1000 - 960) / 2 = 20 and (560 - 540) / 2 = 10.
	window->ResizeProgram(1920, 1080);
	EXPECT_EQ(window->programX.load(), 20);
	EXPECT_EQ(window->programY.load(), 10);
	EXPECT_FLOAT_EQ(window->programScale.load(), 0.5f);
	// Now the width would allow 980 / 1080, about 0.91, but the height 540 / 1920, about 0.28. The
	// smaller factor wins, so the whole picture fits.
	window->ResizeProgram(1080, 1920);
	EXPECT_FLOAT_EQ(window->programScale.load(), 540.0f / 1920.0f) << "a tall canvas is fitted by height";
}

TEST_F(StudioMode, TheLabelsNameThePreviewAndProgramScenes)
{
	config_set_bool(app->GetUserConfig(), "BasicWindow", "StudioModeLabels", true);
	window->sceneDuplicationMode = false;
	window->SetPreviewProgramMode(true);
	window->SetCurrentScene(VUKSource(second));
	EXPECT_EQ(window->Form()->previewLabel->text(), "Preview: Second");
	EXPECT_EQ(window->programLabel->text(), "Program: First");
	EXPECT_FALSE(window->Form()->previewLabel->isHidden());

	config_set_bool(app->GetUserConfig(), "BasicWindow", "StudioModeLabels", false);
	// The labels are refreshed by hand, since the test changes the setting directly in the
	// configuration.
	window->UpdatePreviewProgramIndicators();
	// isHidden tells whether the label itself was hidden, which holds even when the test's window
	// is not on screen.
	EXPECT_TRUE(window->Form()->previewLabel->isHidden());
	EXPECT_TRUE(window->programLabel->isHidden());
}

TEST_F(StudioMode, ARunningTransitionDisablesTheControlsUntilItEnds)
{
	window->SetPreviewProgramMode(true);
	ASSERT_EQ(window->quickTransitions.size(), 3u);
	// Called directly, with no transition running, so the state of the controls does not depend on
	// timing.
	window->EnableTransitionWidgets(false);
	EXPECT_FALSE(window->Form()->transitions->isEnabled());
	EXPECT_FALSE(window->transitionButton->isEnabled());
	for (const QuickTransition &quick : window->quickTransitions)
		ASSERT_TRUE(quick.button && !quick.button->isEnabled());
	window->EnableTransitionWidgets(true);
	EXPECT_TRUE(window->transitionButton->isEnabled());
	EXPECT_TRUE(window->Form()->transitions->isEnabled());
}

TEST_F(StudioMode, ThePortraitLayoutPutsTheProgramAbove)
{
	// The setting is changed while the mode is off and takes effect as the program side is built.
	// That is why the test leaves the mode before trying the other value.
	config_set_bool(app->GetUserConfig(), "BasicWindow", "StudioPortraitLayout", true);
	window->SetPreviewProgramMode(true);
	// In a BottomToTop layout later entries are placed above earlier ones.
	EXPECT_EQ(window->Form()->previewLayout->direction(), QBoxLayout::BottomToTop);
	window->SetPreviewProgramMode(false);
	config_set_bool(app->GetUserConfig(), "BasicWindow", "StudioPortraitLayout", false);
	window->SetPreviewProgramMode(true);
	EXPECT_EQ(window->Form()->previewLayout->direction(), QBoxLayout::LeftToRight);
}

TEST_F(StudioMode, RemovingTheSceneOnProgramAndInThePreviewShowsTheNextSceneOnProgram)
{
	for (bool duplicate : {false, true}) {
		SCOPED_TRACE(duplicate ? "with duplication" : "without duplication");
		// Both kinds of program are tried: the scene itself, and a private copy, which must not
		// stay on air after the original is removed.
		window->sceneDuplicationMode = duplicate;
		PutSecondOnProgram();
		RemoveSelectedSecond();
		// The replacement is read from the preview, not written into the test, because which scene
		// follows is the scene list's choice. The program then has to show the same one.
		const std::string next = PreviewSceneName();
		EXPECT_FALSE(next.empty());
		EXPECT_NE(next, "Second");
		ExpectProgramAfterRemoval(next);

		// The round is undone so the next starts alike: mode off before duplication changes, the
		// projector closed, and a new "Second" in place of the removed one.
		window->SetPreviewProgramMode(false);
		window->ClearProjectors();
		second = AddScene("Second");
	}
}

TEST_F(StudioMode, RemovingTheProgramSceneElsewhereShowsThePreviewSceneOnProgram)
{
	window->sceneDuplicationMode = false;
	PutSecondOnProgram();
	// Moves the preview away while "Second" stays on program, so the removed scene is on air but
	// not selected.
	window->SetCurrentScene(VUKSource(first));
	// As a plug-in or a script removes it: the scene list is not where it goes.
	vuk_source_remove(second);
	// Lets the window handle what the removal queued before the program is checked.
	QCoreApplication::processEvents();
	ExpectProgramAfterRemoval("First");
	EXPECT_EQ(PreviewSceneName(), "First");
}

TEST_F(StudioMode, RemovingTheSceneATransitionRunsToEndsTheRunAtOnce)
{
	window->sceneDuplicationMode = false;
	PutSecondOnProgram();
	window->SetCurrentScene(VUKSource(first));
	// "First" has to be on program again, so that the fade below has "Second" as its target.
	ClickTransition();
	window->SetCurrentTransition(QString::fromUtf8(vuk_source_get_uuid(window->FindTransition("Fade"))));
	// The window stores this as 20000, its upper limit, which is still far longer than the test
	// needs.
	window->SetTransitionDuration(60000);
	window->SetCurrentScene(VUKSource(second));
	// The slot is called without ClickTransition, which would wait for the cut to end. The fade
	// must still be running when the scene is removed.
	QMetaObject::invokeMethod(window.get(), "TransitionClicked");
	// The program record already names the target at the start of the run, before the fade has
	// reached it.
	ASSERT_EQ(ProgramSceneName(), "Second");
	VUKSourceAutoRelease transition = vuk_get_output_source(0);
	// Waiting for a time above 0 makes sure the removal falls into a run that has really begun.
	ASSERT_TRUE(vuk_test::wait_until([&] { return vuk_transition_get_time(transition) > 0.0f; }))
		<< "the fade runs";

	RemoveSelectedSecond();
	ASSERT_EQ(PreviewSceneName(), "First");
	ExpectProgramAfterRemoval("First");
	// Source B is the side a run leads to. If it still held "Second", the fade would carry on to a
	// removed scene and keep it from being freed.
	VUKSourceAutoRelease ending = vuk_transition_get_source(transition, VUK_TRANSITION_SOURCE_B);
	EXPECT_EQ(ending.Get(), nullptr) << "no run goes on towards the removed scene";
}

TEST_F(StudioMode, RemovingTheSceneFadedToBlackFromLeavesTheProgramBlack)
{
	window->sceneDuplicationMode = false;
	PutSecondOnProgram();
	TransitionEndWatch end(window->FindTransition("Cut"));
	// Going dark stores "Second" as the scene to return to. That store is one more reference which
	// the removal has to drop, or the scene would never be freed.
	window->TransitionToScene(VUKSource(second), false, true, 300, true, false);
	ASSERT_TRUE(end.Wait());
	ASSERT_EQ(OnAirSource(), nullptr);

	RemoveSelectedSecond();
	// The empty name stands for black: no scene on air, no marked cell, and a label with nothing
	// after "Program: ".
	ExpectProgramAfterRemoval("");
	EXPECT_FALSE(window->fadeToBlackScene) << "fading back from black cannot bring it back";
}
