// Studio mode: switching it on and off, the program scene and its duplicate, the transition button,
// the swap option, fade to black, the program view's placement and the scene-name labels.
#include "transitions-fixture.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"
#include "common/vuk-qt-display.hpp"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class StudioMode : public TransitionsTest {
      protected:
	void SetUp() override
	{
		TransitionsTest::SetUp();
		AddFirstAndSecondScenes();
		// A cut ends on the next frame, so each program change is over after one wait.
		window->SetCurrentTransition(QString::fromUtf8(vuk_source_get_uuid(window->FindTransition("Cut"))));
		events.clear();
	}
	void TearDown() override
	{
		window->SetPreviewProgramMode(false);
		TransitionsTest::TearDown();
	}
	std::string PreviewSceneName() const
	{
		vuk_scene *scene = window->currentScene.load();
		return scene ? vuk_source_get_name(vuk_scene_get_source(scene)) : "";
	}
	std::string ProgramSceneName() const
	{
		VUKSourceAutoRelease program = window->programScene.Source();
		return program ? vuk_source_get_name(program) : "";
	}
	vuk_source *OnAirSource() const
	{
		VUKSourceAutoRelease transition = vuk_get_output_source(0);
		VUKSourceAutoRelease shown = vuk_transition_get_active_source(transition);
		return shown.Get();
	}
	// Runs a program change through the cut and waits until it is over.
	void ClickTransition()
	{
		TransitionEndWatch end(window->FindTransition("Cut"));
		QMetaObject::invokeMethod(window.get(), "TransitionClicked");
		ASSERT_TRUE(end.Wait());
	}
};

} // namespace

TEST_F(StudioMode, SwitchingOnBuildsTheProgramSideAndOffTearsItDown)
{
	QSignalSpy changed(window.get(), &VUKBasic::PreviewProgramModeChanged);
	log_capture log;
	window->SetPreviewProgramMode(true);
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

	QPointer<QWidget> options = window->programOptions.data();
	window->SetPreviewProgramMode(false);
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
	window->sceneDuplicationMode = true;
	window->SetPreviewProgramMode(true);
	vuk_source *onAir = OnAirSource();
	ASSERT_NE(onAir, nullptr);
	EXPECT_NE(onAir, first);
	EXPECT_STREQ(vuk_source_get_name(onAir), "First");
	EXPECT_EQ(PreviewSceneName(), "First") << "the preview keeps the scene itself";

	window->SetPreviewProgramMode(false);
	EXPECT_EQ(OnAirSource(), first) << "leaving puts the scene itself back on air";
}

TEST_F(StudioMode, ChoosingASceneChangesOnlyThePreviewUntilTheTransition)
{
	window->sceneDuplicationMode = false;
	window->swapScenesMode = false;
	window->SetPreviewProgramMode(true);
	EXPECT_EQ(OnAirSource(), first);
	window->SetCurrentScene(VUKSource(second));
	EXPECT_EQ(PreviewSceneName(), "Second");
	EXPECT_EQ(OnAirSource(), first);
	EXPECT_TRUE(vuk_source_showing(second)) << "the preview scene is shown";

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
	EXPECT_TRUE(log.texts(LOG_INFO).empty());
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
	window->TransitionToScene(VUKSource(first), false, true, 300, true, false);
	ASSERT_TRUE(end.Wait());
	EXPECT_EQ(OnAirSource(), nullptr) << "the program is black";
	EXPECT_EQ(window->fadeToBlackScene.Get(), first);

	window->TransitionToScene(VUKSource(second), false, true, 300, true, false);
	ASSERT_TRUE(end.Wait());
	EXPECT_EQ(OnAirSource(), first) << "back to the stored scene, whatever was asked";
	EXPECT_FALSE(window->fadeToBlackScene);
}

TEST_F(StudioMode, TheProgramPictureIsCentredWithABorder)
{
	window->SetPreviewProgramMode(true);
	window->program->resize(1000, 560);
	ASSERT_EQ(window->program->devicePixelRatioF(), 1.0);
	window->ResizeProgram(1920, 1080);
	EXPECT_EQ(window->programX.load(), 20);
	EXPECT_EQ(window->programY.load(), 10);
	EXPECT_FLOAT_EQ(window->programScale.load(), 0.5f);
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
	window->UpdatePreviewProgramIndicators();
	EXPECT_TRUE(window->Form()->previewLabel->isHidden());
	EXPECT_TRUE(window->programLabel->isHidden());
}

TEST_F(StudioMode, ARunningTransitionDisablesTheControlsUntilItEnds)
{
	window->SetPreviewProgramMode(true);
	ASSERT_EQ(window->quickTransitions.size(), 3u);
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
	config_set_bool(app->GetUserConfig(), "BasicWindow", "StudioPortraitLayout", true);
	window->SetPreviewProgramMode(true);
	EXPECT_EQ(window->Form()->previewLayout->direction(), QBoxLayout::BottomToTop);
	window->SetPreviewProgramMode(false);
	config_set_bool(app->GetUserConfig(), "BasicWindow", "StudioPortraitLayout", false);
	window->SetPreviewProgramMode(true);
	EXPECT_EQ(window->Form()->previewLayout->direction(), QBoxLayout::LeftToRight);
}
