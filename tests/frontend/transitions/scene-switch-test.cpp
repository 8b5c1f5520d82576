// Switching scenes outside studio mode: a cut, a timed fade, a forced switch, a scene's own
// transition put back after the run, requests that are not scenes, and what plug-ins and the log see.
#include "transitions-fixture.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The tests share the state SetUp leaves: "First" on air, "Second" ready to be switched to, and an
// empty event list. Raised is static, so the events it searches are not tied to one test object
// and have to be cleared before a test starts.
class SceneSwitch : public TransitionsTest {
      protected:
	void SetUp() override
	{
		// The base class comes first because it provides the window that the scenes are added to.
		// The events are cleared last, so whatever adding the scenes raised cannot slip into a
		// test that compares the whole list.
		TransitionsTest::SetUp();
		AddFirstAndSecondScenes();
		events.clear();
	}
	void UseTransition(const char *name)
	{
		// The window takes the uuid, not the name, so the name is looked up first. The lookup
		// result is used unchecked: the name has to be that of a transition in the list.
		window->SetCurrentTransition(QString::fromUtf8(vuk_source_get_uuid(window->FindTransition(name))));
	}
	static bool Raised(int event) { return std::find(events.begin(), events.end(), event) != events.end(); }
};

// Stores the override where the scene's own menu also stores it, in the scene's private settings.
// The name is not checked here, which lets a test write an empty name or one that no transition
// has.
void set_scene_override(vuk_source *scene, const char *transition, int duration)
{
	VUKDataAutoRelease settings = vuk_source_get_private_settings(scene);
	vuk_data_set_string(settings, "transition", transition);
	vuk_data_set_int(settings, "transition_duration", duration);
}

} // namespace

TEST_F(SceneSwitch, AForcedSwitchShowsTheSceneAtOnce)
{
	// The second argument forces the switch, so the result is checked on the next line without
	// waiting for a transition to end.
	window->SetCurrentScene(VUKSource(second), true);
	EXPECT_EQ(OnAirSceneName(), "Second");
	EXPECT_EQ(std::string(vuk_source_get_name(vuk_scene_get_source(window->currentScene.load()))), "Second");
	// Comparing the whole list fixes the order, and also shows that no transition-stopped event,
	// 11, is raised on this path.
	EXPECT_EQ(events, (std::vector<int>{8, 24})) << "program then preview scene changed";
}

TEST_F(SceneSwitch, ACutEndsOnTheNextFrame)
{
	UseTransition("Cut");
	// The watch is set up before the switch. A cut is over within a frame, so a watch created
	// afterwards could miss its end.
	TransitionEndWatch end(window->FindTransition("Cut"));
	log_capture log;
	window->SetCurrentScene(VUKSource(second));
	ASSERT_TRUE(end.Wait());
	EXPECT_EQ(OnAirSceneName(), "Second");
	EXPECT_TRUE(Raised(11)) << "transition stopped";
	EXPECT_TRUE(window->Form()->transitions->isEnabled());
	const std::vector<std::string> lines = log.texts(LOG_INFO);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "User switched to scene 'Second'"), lines.end());
}

TEST_F(SceneSwitch, AFadeRunsForTheWindowsDurationAndFreesTheControlsAfter)
{
	window->SetTransitionDuration(300);
	// Channel 0 carries the current transition, not a scene. The call hands out a reference, which
	// the wrapper releases when the test ends.
	VUKSourceAutoRelease fade = vuk_get_output_source(0);
	ASSERT_STREQ(vuk_source_get_name(fade), "Fade");
	TransitionEndWatch end(fade);
	window->SetCurrentScene(VUKSource(second));
	// Either answer is accepted because the fade runs beside the test, and a slow machine may
	// reach this line after it has ended.
	EXPECT_TRUE(vuk_transition_is_active(fade) || Raised(11)) << "the fade runs or already ran";
	ASSERT_TRUE(end.Wait());
	EXPECT_EQ(OnAirSceneName(), "Second");
	EXPECT_FALSE(vuk_transition_is_active(fade));
	EXPECT_TRUE(window->Form()->transitions->isEnabled());
	EXPECT_TRUE(Raised(11));
	EXPECT_TRUE(Raised(8));
}

TEST_F(SceneSwitch, TheScenesOwnTransitionRunsAndTheCurrentOneComesBack)
{
	// "Fade" is current at this point, so an override naming "Cut" makes the borrowed transition
	// easy to tell from the one that must return.
	set_scene_override(second, "Cut", 1000);
	TransitionEndWatch end(window->FindTransition("Cut"));
	window->SetCurrentScene(VUKSource(second));
	// Read before the wait: the flag marks the time during which another transition is borrowed,
	// and the end of the run clears it again.
	EXPECT_TRUE(window->overridingTransition);
	ASSERT_TRUE(end.Wait());
	EXPECT_EQ(OnAirSceneName(), "Second");
	EXPECT_FALSE(window->overridingTransition);
	EXPECT_EQ(OutputTransitionName(), "Fade") << "the current transition is back on the channel";
	EXPECT_EQ(CurrentTransitionName(), "Fade");
}

TEST_F(SceneSwitch, AnOverrideNamingNoTransitionIsIgnored)
{
	// Four inputs are tried in turn: an unknown name, an empty name, a real name and a null scene.
	// The real name between the others shows that the empty results come from the input and not
	// from a lookup that fails for everything.
	set_scene_override(second, "Renamed Away", 1000);
	EXPECT_FALSE(window->GetSceneTransitionOverride(second));
	set_scene_override(second, "", 1000);
	EXPECT_FALSE(window->GetSceneTransitionOverride(second));
	set_scene_override(second, "Cut", 1000);
	EXPECT_EQ(window->GetSceneTransitionOverride(second).Get(), window->FindTransition("Cut"));
	EXPECT_FALSE(window->GetSceneTransitionOverride(nullptr));
}

TEST_F(SceneSwitch, ASourceThatIsNoSceneChangesNothing)
{
	// A colour source is a valid source but not a scene. The switch is forced, so if it were
	// accepted the change would show at once in the checks below.
	VUKSourceAutoRelease color = vuk_source_create("color_source", "Colour", nullptr, nullptr);
	ASSERT_TRUE(color);
	window->TransitionToScene(VUKSource(color), true);
	EXPECT_EQ(OnAirSceneName(), "First");
	EXPECT_TRUE(events.empty());
}

TEST_F(SceneSwitch, SettingATransitionWhileOneRunsIsDropped)
{
	// A long duration keeps the fade running through the checks that follow. 20000 is also the
	// highest value the window stores, as the transition list's tests show.
	window->SetTransitionDuration(20000);
	VUKSourceAutoRelease fade = vuk_get_output_source(0);
	window->SetCurrentScene(VUKSource(second));
	ASSERT_TRUE(vuk_transition_is_active(fade));
	window->SetTransition(VUKSource(window->FindTransition("Cut")));
	EXPECT_EQ(OutputTransitionName(), "Fade");
	// Ends the long run so the collection clears at once.
	window->TransitionToScene(VUKSource(second), true);
}
