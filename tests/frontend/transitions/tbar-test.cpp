// The studio-mode T-bar: which transition it drives, the positions its steps set, and finishing,
// cancelling or pausing the manual transition on release.
#include "transitions-fixture.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"
#include "support/wait-until.hpp"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <QSlider>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The tests start in studio mode with "First" on program, "Second" in the preview and the fade as
// current transition, so a drag of the T-bar leads from "First" to "Second".
class TBar : public TransitionsTest {
      protected:
	void SetUp() override
	{
		TransitionsTest::SetUp();
		AddFirstAndSecondScenes();
		// With duplication off, the program holds the scenes themselves, and the tests can compare
		// what is shown with first and second by pointer.
		window->sceneDuplicationMode = false;
		window->swapScenesMode = false;
		window->SetPreviewProgramMode(true);
		window->SetCurrentScene(VUKSource(second));
	}
	void TearDown() override
	{
		window->SetPreviewProgramMode(false);
		TransitionsTest::TearDown();
	}
	// Moves the T-bar as a drag does: the value, then the release.
	void Drag(int value)
	{
		// Setting the value already begins or moves the manual transition through the slider's own
		// signal. The release then decides whether it finishes, is cancelled or stays.
		window->tBar->setValue(value);
		QMetaObject::invokeMethod(window.get(), "TBarReleased");
	}
	// The manual transition reaches the position it was given once the video thread has ticked.
	static bool ReachesPosition(vuk_source *transition, float position)
	{
		// The exact comparison of floats works because the expected value is the same float that
		// was set, not the result of a running clock.
		return vuk_test::wait_until([&] { return vuk_transition_get_time(transition) == position; });
	}
	static bool Logged(const log_capture &log, const std::string &line)
	{
		const std::vector<std::string> lines = log.texts(LOG_INFO);
		return std::find(lines.begin(), lines.end(), line) != lines.end();
	}
};

} // namespace

TEST_F(TBar, ItsStepsSetPositionsWithinTheEnds)
{
	struct StepCase {
		int value;
		float position;
	};
	// The position is the value divided by 1024: 512 gives 0.5 and 256 gives 0.25. Near the ends
	// it is held back: 5 would give about 0.005 and becomes 0.01, while 1020 would give about
	// 0.996 and becomes 0.99.
	const StepCase cases[] = {{512, 0.5f}, {5, 0.01f}, {1020, 0.99f}, {256, 0.25f}};
	VUKSourceAutoRelease fade = vuk_get_output_source(0);
	for (const StepCase &c : cases) {
		window->tBar->setValue(c.value);
		EXPECT_TRUE(ReachesPosition(fade, c.position)) << c.value;
	}
	EXPECT_TRUE(window->tBarActive);
	EXPECT_EQ(std::count(events.begin(), events.end(), 33), 4) << "one T-bar event a step";
}

TEST_F(TBar, AReleaseNearTheEndFinishesTheTransition)
{
	log_capture log;
	VUKSourceAutoRelease fade = vuk_get_output_source(0);
	TransitionEndWatch end(fade);
	// 921 / 1024 is about 0.9, far enough for the release to run the transition to its end.
	Drag(921);
	ASSERT_TRUE(end.Wait());
	EXPECT_FALSE(window->tBarActive);
	EXPECT_EQ(window->tBar->value(), 0);
	VUKSourceAutoRelease shown = vuk_transition_get_active_source(fade);
	EXPECT_EQ(shown.Get(), second);
	EXPECT_TRUE(Logged(log, "User started manual transition to scene 'Second'"));
	EXPECT_TRUE(Logged(log, "Manual transition to scene 'Second' finished"));
}

TEST_F(TBar, AReleaseNearTheStartCancelsAndKeepsTheProgram)
{
	log_capture log;
	// 102 / 1024 is about 0.1, still close enough to the start for the release to cancel. No wait
	// is needed, as the bar and the program record are reset within the call.
	Drag(102);
	EXPECT_FALSE(window->tBarActive);
	EXPECT_EQ(window->tBar->value(), 0);
	VUKSourceAutoRelease program = window->programScene.Source();
	EXPECT_EQ(program.Get(), first) << "the program scene record is restored";
	EXPECT_TRUE(Logged(log, "Manual transition cancelled"));
}

TEST_F(TBar, AReleaseInTheMiddleLeavesTheTransitionPaused)
{
	VUKSourceAutoRelease fade = vuk_get_output_source(0);
	// 500 / 1024 is about 0.49, between the two ends, so the release changes neither the bar nor
	// the active flag.
	Drag(500);
	EXPECT_TRUE(window->tBarActive);
	EXPECT_EQ(window->tBar->value(), 500);
	EXPECT_TRUE(ReachesPosition(fade, 500.0f / 1024.0f));
	Drag(1023);
	EXPECT_FALSE(window->tBarActive) << "the next drag finished the same transition";
}

TEST_F(TBar, ACutIsReplacedByTheFadeForTheDragAndComesBackAfter)
{
	window->SetCurrentTransition(QString::fromUtf8(vuk_source_get_uuid(window->FindTransition("Cut"))));
	// The fade is watched, not the cut, since it is the one that runs. It is named here because
	// the channel still carries the cut.
	TransitionEndWatch end(window->FindTransition("Fade"));
	// The first step makes the exchange. The checks before the release show that it belongs to the
	// drag itself, not to its end.
	window->tBar->setValue(300);
	EXPECT_EQ(OutputTransitionName(), "Fade");
	EXPECT_TRUE(window->overridingTransition);
	Drag(1000);
	ASSERT_TRUE(end.Wait());
	// The cut returns to the channel once the borrowed fade has ended, hence the wait above.
	EXPECT_EQ(OutputTransitionName(), "Cut");
	EXPECT_FALSE(window->overridingTransition);
}

TEST_F(TBar, OnlyCutsStingersAndNothingCannotBeDriven)
{
	EXPECT_FALSE(TransitionSupportsTBar(nullptr));
	EXPECT_FALSE(TransitionSupportsTBar(window->FindTransition("Cut")));
	EXPECT_TRUE(TransitionSupportsTBar(window->FindTransition("Fade")));
	// The wipe shows that a configurable type can be driven as well as the built-in fade.
	vuk_source *wipe = AddWipe("Wipe");
	ASSERT_NE(wipe, nullptr);
	EXPECT_TRUE(TransitionSupportsTBar(wipe));
}
