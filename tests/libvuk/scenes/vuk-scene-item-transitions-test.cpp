// Show and hide transitions of scene items: the run a visibility change starts, its default
// length and sizing, the stop clean-up, the item drawn and enumerated through a running
// transition, and the saved form of each direction.
#include "libvuk/vuk-scene-test-support.hpp"

#include "support/signal-recorder.hpp"
#include "libvuk/vuk-transition.h"
#include "support/ns-units.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using scene_test_support::video_input_size;
using vuk_test::video_calls;

using vuk_test::ms;

// Drives scene items through hides and shows with a registered fade type whose callbacks note each
// start, stop and render, then checks what each visibility change did to the transitions. SetUp
// registers the type, makes the holder scene active and adds one camera item. fade() creates
// transitions, and runs(), drawn(), side() and enumerated() read the results back. The notes go to
// one shared call list, so a test calls runs() to drop what its preparation caused before the step
// it checks, and render() clears the list before it draws.
class item_transition_test : public scene_test {
      protected:
	void SetUp() override
	{
		scene_test::SetUp();
		vuk_source_info fade =
			vuk_test::video_source_type("item_test_fade", VUK_SOURCE_TYPE_TRANSITION, VUK_SOURCE_VIDEO);
		fade.transition_start = [](void *data) { vuk_test::note_call("start", data); };
		fade.transition_stop = [](void *data) { vuk_test::note_call("stop", data); };
		fade.video_render = [](void *data, gs_effect *) { vuk_test::note_call("render", data); };
		// Returns false, so the fade yields no sound of its own; the audio test fills the output
		// buffer by hand instead.
		fade.audio_render = [](void *, uint64_t *, vuk_source_audio_mix *, uint32_t, size_t, size_t) {
			return false;
		};
		vuk_register_source(&fade);

		holder = scene("Holder");
		// An active scene makes the active-child bookkeeping visible on the transitions.
		vuk_source_inc_active(vuk_scene_get_source(holder));
		camera = input("Camera");
		// A video item starts out visible, which is why tests of the show direction hide it first.
		item = vuk_scene_add(holder, camera);
	}

	void TearDown() override
	{
		// Balances the activation in SetUp, and does it before the base tear-down, while the test
		// still holds the scene.
		vuk_source_dec_active(vuk_scene_get_source(holder));
		scene_test::TearDown();
	}

	vuk_source *fade(const char *name)
	{
		// The new reference stays in sources and the caller gets a borrowed pointer, so tests hand
		// the transition to an item without releasing it themselves.
		sources.push_back(vuk_source_create_private("item_test_fade", name, nullptr));
		return sources.back();
	}

	// The transition starts and stops noted since the last call, in order.
	static std::vector<std::string> runs()
	{
		std::vector<std::string> out;
		// rfind with position 0 matches only at the start of the string, so this is a prefix test
		// and render notes are passed over.
		for (const std::string &call : video_calls())
			if (call.rfind("start ", 0) == 0 || call.rfind("stop ", 0) == 0)
				out.push_back(call);
		// Empties the whole shared list, render notes included. A bare runs() therefore discards
		// everything noted while a test was preparing.
		video_calls().clear();
		return out;
	}

	// Reads the raw count from the control block. Tests compare it with an earlier reading or with
	// a fresh source, so they need not know what value stands for one holder.
	static int32_t strong(const vuk_source *source) { return source->context.control->strong.load(); }

	// Names the source on one side of a transition, or gives "(none)" for an empty side. The
	// getter hands out a reference, so the name is copied into a string before the release that
	// may free the source.
	static std::string side(vuk_source *transition, vuk_transition_target target)
	{
		vuk_source *source = vuk_transition_get_source(transition, target);
		const std::string name = source ? vuk_source_get_name(source) : "(none)";
		vuk_source_release(source);
		return name;
	}

	// Clears the earlier notes and draws the scene once inside the graphics context, so a
	// following drawn() sees this frame alone.
	void render()
	{
		video_calls().clear();
		vuk_enter_graphics();
		vuk_source_video_render(vuk_scene_get_source(holder));
		vuk_leave_graphics();
	}

	// Leaves the list as it is, unlike runs(), so one frame can be read more than once. The prefix
	// also takes longer notes such as "render centered Camera".
	static std::vector<std::string> drawn()
	{
		std::vector<std::string> out;
		for (const std::string &call : video_calls())
			if (call.rfind("render", 0) == 0)
				out.push_back(call);
		return out;
	}

	// The names a scene enumeration hands out, in order.
	std::vector<std::string> enumerated(void (*enumerate)(void *, vuk_source_enum_proc_t, void *))
	{
		std::vector<std::string> names;
		// The callback is a plain function pointer, so the lambda can capture nothing and the
		// vector travels through the void pointer.
		enumerate(
			holder,
			[](vuk_source *, vuk_source *child, void *param) {
				static_cast<std::vector<std::string> *>(param)->push_back(vuk_source_get_name(child));
			},
			&names);
		return names;
	}

	std::vector<std::string> active_sources() { return enumerated(scene_info.enum_active_sources); }

	vuk_scene *holder = nullptr;
	vuk_source *camera = nullptr;
	vuk_sceneitem *item = nullptr;
};

TEST_F(item_transition_test, ShowingWithNoDurationRunsTheShowTransitionFor300Milliseconds)
{
	vuk_source *in = fade("In");
	vuk_sceneitem_set_transition(item, true, in);
	// Only the show direction has a transition, so this hide starts no run; it just makes the next
	// call a real change.
	ASSERT_TRUE(vuk_sceneitem_set_visible(item, false));
	runs();

	ASSERT_TRUE(vuk_sceneitem_set_visible(item, true));
	EXPECT_EQ(runs(), std::vector<std::string>{"start In"});
	EXPECT_TRUE(vuk_transition_is_active(in));
	// No duration was set for the direction, so it holds 0 and the run falls back to 300 ms.
	EXPECT_EQ(in->transition.duration, 300 * ms);
	// A show goes from nothing on side A to the item's source on side B. A hide has the two the
	// other way round.
	EXPECT_EQ(side(in, VUK_TRANSITION_SOURCE_A), "(none)");
	EXPECT_EQ(side(in, VUK_TRANSITION_SOURCE_B), "Camera");
	EXPECT_GT(in->activate_refs.load(), 0);
}

TEST_F(item_transition_test, AStoredDurationIsUsedAsGiven)
{
	vuk_source *out = fade("Out");
	vuk_sceneitem_set_transition(item, false, out);
	// The item takes milliseconds, while the transition's own field is compared as 750 * ms.
	vuk_sceneitem_set_transition_duration(item, false, 750);
	ASSERT_TRUE(vuk_sceneitem_set_visible(item, false));
	EXPECT_EQ(out->transition.duration, 750 * ms);
	EXPECT_EQ(vuk_sceneitem_get_transition_duration(item, false), 750u);
	// Each direction keeps its own duration, and 0 is what a direction reads when none was set.
	EXPECT_EQ(vuk_sceneitem_get_transition_duration(item, true), 0u);
}

TEST_F(item_transition_test, HidingDuringTheShowRunStopsItOnceAndHidesFromTheSource)
{
	vuk_source *in = fade("In");
	vuk_source *out = fade("Out");
	vuk_sceneitem_set_transition(item, true, in);
	// With no hide transition set yet, this hide starts nothing, and the show after it leaves In
	// running. Out is set only afterwards, so the checked hide is the first that can start it.
	vuk_sceneitem_set_visible(item, false);
	vuk_sceneitem_set_visible(item, true);
	vuk_sceneitem_set_transition(item, false, out);
	runs();
	// Counts the stop signals next to the callback notes, so a second transition_stop for the same
	// run would appear as an extra entry.
	vuk_test::signal_recorder recorder;
	recorder.listen(vuk_source_get_signal_handler(in), "in", {"transition_stop"});

	ASSERT_TRUE(vuk_sceneitem_set_visible(item, false));
	// The order matters: the show run is stopped before the hide run starts.
	EXPECT_EQ(runs(), (std::vector<std::string>{"stop In", "start Out"}));
	EXPECT_EQ(recorder.names(), std::vector<std::string>{"in:transition_stop"});
	EXPECT_EQ(in->activate_refs.load(), 0) << "the stop handler removed the show run as active child";
	EXPECT_TRUE(vuk_transition_is_active(out));
	EXPECT_EQ(side(out, VUK_TRANSITION_SOURCE_A), "Camera");
	EXPECT_EQ(side(out, VUK_TRANSITION_SOURCE_B), "(none)");
	EXPECT_GT(out->activate_refs.load(), 0);

	// The handler disconnected itself: a later stop leaves the active children alone.
	vuk_source_add_active_child(vuk_scene_get_source(holder), in);
	// If the handler were still connected, this stop would take away the child just added and the
	// count would fall to 0.
	vuk_transition_force_stop(in);
	EXPECT_GT(in->activate_refs.load(), 0);
	// Undoes the add made by hand above, as no handler is left to do it.
	vuk_source_remove_active_child(vuk_scene_get_source(holder), in);
}

// A forced stop leaves the running flags, so the hide transition of a quick hide, show and hide
// still counts as running when it starts again.
TEST_F(item_transition_test, ARunStartedAgainAfterAForcedStopKeepsItsCleanUp)
{
	vuk_source *in = fade("In");
	vuk_source *out = fade("Out");
	vuk_sceneitem_set_transition(item, true, in);
	vuk_sceneitem_set_transition(item, false, out);
	// The hide starts Out. The show then stops it and starts In, and Out's stop handler takes it
	// off the active children, hence the 0 below.
	vuk_sceneitem_set_visible(item, false);
	vuk_sceneitem_set_visible(item, true);
	EXPECT_EQ(out->activate_refs.load(), 0);

	ASSERT_TRUE(vuk_sceneitem_set_visible(item, false));
	EXPECT_TRUE(vuk_transition_is_active(out));
	EXPECT_EQ(side(out, VUK_TRANSITION_SOURCE_A), "Camera");
	EXPECT_GT(out->activate_refs.load(), 0) << "the new run stays an active child of the scene";
	// Shows that the second run has a handler of its own; without one the count would stay above 0
	// after this stop.
	vuk_transition_force_stop(out);
	EXPECT_EQ(out->activate_refs.load(), 0) << "and its stop handler still removes it";
}

TEST_F(item_transition_test, TheRunIsSizedToTheSourceCentredWithAspectFit)
{
	struct size_case {
		uint32_t width, height;
	};
	// Two sizes, so a run with a fixed size cannot pass. Each fade first gets 100 by 100, top left
	// and stretched, and the start of the run must overwrite all three settings.
	for (const size_case &c : {size_case{1920, 1080}, size_case{640, 480}}) {
		// Inputs report this shared size, so the camera made in SetUp changes size without being
		// created again.
		video_input_size() = {c.width, c.height};
		vuk_source *out = fade("Out");
		vuk_transition_set_size(out, 100, 100);
		vuk_transition_set_alignment(out, VUK_ALIGN_LEFT | VUK_ALIGN_TOP);
		vuk_transition_set_scale_type(out, VUK_TRANSITION_SCALE_STRETCH);
		vuk_sceneitem_set_transition(item, false, out);
		vuk_sceneitem_set_visible(item, false);

		uint32_t cx = 0, cy = 0;
		vuk_transition_get_size(out, &cx, &cy);
		EXPECT_EQ(cx, c.width);
		EXPECT_EQ(cy, c.height);
		EXPECT_EQ(vuk_transition_get_alignment(out), uint32_t(VUK_ALIGN_CENTER));
		EXPECT_EQ(vuk_transition_get_scale_type(out), VUK_TRANSITION_SCALE_ASPECT);
		// Makes the item visible again; otherwise the next pass would hide a hidden item and no
		// run would start.
		vuk_sceneitem_set_visible(item, true);
	}
}

TEST_F(item_transition_test, AChangeWithoutATransitionStartsNothing)
{
	vuk_source *in = fade("In");
	vuk_sceneitem_set_transition(item, true, in);
	ASSERT_TRUE(vuk_sceneitem_set_visible(item, false));
	EXPECT_TRUE(runs().empty());
	EXPECT_FALSE(vuk_sceneitem_visible(item));
	EXPECT_FALSE(vuk_transition_is_active(in));
}

TEST_F(item_transition_test, AHiddenItemIsDrawnAndEnumeratedThroughItsRunningHideTransition)
{
	vuk_source *out = fade("Out");
	vuk_sceneitem_set_transition(item, false, out);
	render();
	EXPECT_EQ(drawn(), std::vector<std::string>{"render centered Camera"});

	vuk_sceneitem_set_visible(item, false);
	render();
	// The scene draws the transition in place of the item. The camera leaves no note because the
	// test's render callback does not draw the sides.
	EXPECT_EQ(drawn(), std::vector<std::string>{"render Out"});
	// The hidden item still counts as active while its run lasts, but what is handed out is the
	// transition and not the camera.
	EXPECT_EQ(active_sources(), std::vector<std::string>{"Out"});
}

TEST_F(item_transition_test, EverySourceEnumerationNamesBothTransitionsBeforeTheSource)
{
	vuk_sceneitem_set_transition(item, true, fade("In"));
	vuk_sceneitem_set_transition(item, false, fade("Out"));
	// Neither transition runs here, yet both are named: show first, then hide, then the source.
	EXPECT_EQ(enumerated(scene_info.enum_all_sources), (std::vector<std::string>{"In", "Out", "Camera"}));
	EXPECT_EQ(active_sources(), std::vector<std::string>{"Camera"}) << "transitions that do not run";
}

TEST_F(item_transition_test, ShowingAGroupRunsTheShowTransitionsOfItsVisibleItems)
{
	vuk_source *group_source = input("Group", "group");
	vuk_scene *group = vuk_group_from_source(group_source);
	vuk_sceneitem *group_item = vuk_scene_add(holder, group_source);
	ASSERT_NE(group_item, nullptr);
	vuk_sceneitem *shown = vuk_scene_add(group, input("Shown"));
	vuk_sceneitem *hidden = vuk_scene_add(group, input("Hidden"));
	vuk_sceneitem_set_transition(shown, true, fade("Shown in"));
	vuk_sceneitem_set_transition(hidden, true, fade("Hidden in"));
	vuk_sceneitem_set_transition(group_item, true, fade("Group in"));
	// Hidden has a show transition too, but its item is hidden before the group is shown, so that
	// transition must not start. No hide transitions are set, so these two hides start no run.
	vuk_sceneitem_set_visible(hidden, false);
	vuk_sceneitem_set_visible(group_item, false);
	runs();

	vuk_sceneitem_set_visible(group_item, true);
	// The group's own run is started before those of the items inside it.
	EXPECT_EQ(runs(), (std::vector<std::string>{"start Group in", "start Shown in"}));
}

// The run outlives the scene only when someone else holds the transition: the scene's going
// ends the run while the scene is still there for its clean-up.
TEST_F(item_transition_test, AScenesGoingEndsTheRunsOfItsItems)
{
	// The fixture holds this transition as well, so it outlives the scene and can still be
	// examined at the end.
	vuk_source *in = fade("In");
	vuk_scene *passing = vuk_scene_create_private("Passing");
	// Its last holder lets go of the scene while it is still active.
	vuk_source_inc_active(vuk_scene_get_source(passing));
	vuk_sceneitem *passing_item = vuk_scene_add(passing, camera);
	vuk_sceneitem_set_transition(passing_item, true, in);
	// Hiding and showing again is what starts the run; a freshly added item is already visible.
	vuk_sceneitem_set_visible(passing_item, false);
	vuk_sceneitem_set_visible(passing_item, true);
	ASSERT_TRUE(vuk_transition_is_active(in));
	ASSERT_GT(in->activate_refs.load(), 0);
	runs();

	vuk_scene_release(passing);
	// An empty task queued with waiting on returns after the destruction queued ahead of it, so
	// the checks below do not run too early.
	vuk_queue_task(
		VUK_TASK_DESTROY, [](void *) {}, nullptr, true);
	EXPECT_EQ(runs(), std::vector<std::string>{"stop In"});
	EXPECT_EQ(in->activate_refs.load(), 0) << "the run's clean-up ran while the scene was there";
	// No clean-up naming the freed scene is left connected to the transition.
	vuk_transition_force_stop(in);
	EXPECT_EQ(in->activate_refs.load(), 0);
}

TEST_F(item_transition_test, SettingADirectionHoldsAReferenceUntilReplaced)
{
	vuk_source *in = fade("In");
	const int32_t before = strong(in);
	vuk_sceneitem_set_transition(item, true, in);
	EXPECT_EQ(vuk_sceneitem_get_transition(item, true), in);
	EXPECT_EQ(vuk_sceneitem_get_transition(item, false), nullptr);
	// Only the item's own reference was added. The getter calls above left the count alone, so
	// what they return is borrowed and must not be released.
	EXPECT_EQ(strong(in), before + 1);
	vuk_sceneitem_set_transition(item, true, nullptr);
	EXPECT_EQ(vuk_sceneitem_get_transition(item, true), nullptr);
	EXPECT_EQ(strong(in), before);
}

TEST_F(item_transition_test, NullItemsDoNothing)
{
	vuk_sceneitem_set_transition(nullptr, true, fade("In"));
	vuk_sceneitem_set_transition_duration(nullptr, true, 5);
	vuk_sceneitem_do_transition(nullptr, true);
	vuk_sceneitem_transition_load(nullptr, nullptr, true);
	// Here the item is real and only the saved data is null.
	vuk_sceneitem_transition_load(item, nullptr, true);
	EXPECT_EQ(vuk_sceneitem_get_transition(nullptr, true), nullptr);
	EXPECT_EQ(vuk_sceneitem_get_transition_duration(nullptr, true), 0u);
	EXPECT_EQ(vuk_sceneitem_transition_save(nullptr, true), nullptr);
}

TEST_F(item_transition_test, TheSavedFormWithoutATransitionHoldsOnlyTheDuration)
{
	vuk_sceneitem_set_transition(item, false, fade("Out"));
	vuk_sceneitem_set_transition_duration(item, true, 500);
	// The show direction has no transition, so its saved form has no id, name or settings; the
	// fade set on the hide side does not leak in.
	vuk_data *saved = vuk_sceneitem_transition_save(item, true);
	ASSERT_NE(saved, nullptr);
	EXPECT_STREQ(vuk_data_get_json(saved), "{\"duration\":500}");

	// Gives the load something to overwrite: the old transition must go, since the data names
	// none, and the duration must return from 0 to 500.
	vuk_sceneitem_set_transition(item, true, fade("Old"));
	vuk_sceneitem_set_transition_duration(item, true, 0);
	vuk_sceneitem_transition_load(item, saved, true);
	EXPECT_EQ(vuk_sceneitem_get_transition(item, true), nullptr);
	EXPECT_EQ(vuk_sceneitem_get_transition_duration(item, true), 500u);
	EXPECT_NE(vuk_sceneitem_get_transition(item, false), nullptr) << "the other direction stays";
	vuk_data_release(saved);
}

TEST_F(item_transition_test, ASavedTransitionLoadsAsAPrivateCopyReplacingTheLastOne)
{
	vuk_source *out = fade("Out");
	// The settings come with a reference, which is released once the level is changed.
	vuk_data *settings = vuk_source_get_settings(out);
	vuk_data_set_int(settings, "level", 7);
	vuk_data_release(settings);
	vuk_sceneitem_set_transition(item, false, out);
	vuk_sceneitem_set_transition_duration(item, false, 900);
	vuk_data *saved = vuk_sceneitem_transition_save(item, false);
	EXPECT_STREQ(vuk_data_get_string(saved, "id"), "item_test_fade");
	EXPECT_STREQ(vuk_data_get_string(saved, "versioned_id"), "item_test_fade");
	EXPECT_STREQ(vuk_data_get_string(saved, "name"), "Out");
	vuk_data *saved_settings = vuk_data_get_obj(saved, "transition");
	EXPECT_EQ(vuk_data_get_int(saved_settings, "level"), 7);
	vuk_data_release(saved_settings);
	EXPECT_EQ(vuk_data_get_int(saved, "duration"), 900);

	// Saved from the hide direction and loaded into the show one; the saved form does not say
	// which direction it came from.
	vuk_sceneitem_transition_load(item, saved, true);
	vuk_source *first = vuk_sceneitem_get_transition(item, true);
	ASSERT_NE(first, nullptr);
	// A weak reference can tell whether the first copy is gone without keeping it alive. The plain
	// pointer must not be used after the next load.
	vuk_weak_source *first_weak = vuk_source_get_weak_source(first);
	vuk_sceneitem_transition_load(item, saved, true);
	vuk_source *second = vuk_sceneitem_get_transition(item, true);
	ASSERT_NE(second, nullptr);
	EXPECT_NE(second, out);
	EXPECT_EQ(vuk_weak_source_get_source(first_weak), nullptr) << "the first load was released";
	vuk_weak_source_release(first_weak);
	// A source just created and held once gives the count to compare with.
	EXPECT_EQ(strong(second), strong(fade("Held once"))) << "the item holds the only reference";
	EXPECT_TRUE(second->context.is_private);
	EXPECT_STREQ(vuk_source_get_name(second), "Out");
	settings = vuk_source_get_settings(second);
	EXPECT_EQ(vuk_data_get_int(settings, "level"), 7);
	vuk_data_release(settings);
	EXPECT_EQ(vuk_sceneitem_get_transition_duration(item, true), 900u);
	vuk_data_release(saved);
}

TEST_F(item_transition_test, AHiddenItemIsHeardThroughItsRunningHideTransition)
{
	vuk_source *out = fade("Out");
	vuk_source *microphone = input("Microphone", "scene_audio");
	vuk_sceneitem *heard = vuk_scene_add(holder, microphone);
	vuk_sceneitem_set_transition(heard, false, out);
	// An audio item's change waits for the audio timeline, so the test applies the shown and the
	// hidden state itself, on either side of the hide.
	set_item_visibility(heard, true);
	vuk_sceneitem_set_visible(heard, false);
	set_item_visibility(heard, false);
	ASSERT_TRUE(vuk_transition_is_active(out));

	constexpr uint64_t block_start = 1000000000ull;
	// Different levels tell the two sources apart: 0.5 in the mix means the transition took the
	// microphone's place, 1.0 would be the microphone alone and 1.5 both added together.
	for (vuk_source *source : {microphone, out}) {
		ASSERT_NE(source->audio_output_buf[0][0], nullptr);
		std::fill(source->audio_output_buf[0][0], source->audio_output_buf[0][0] + AUDIO_OUTPUT_FRAMES,
			  source == out ? 0.5f : 1.0f);
		// Both sources are given the same timestamp and marked as not pending, so either would be
		// ready for this block.
		source->audio_ts = block_start;
		source->audio_pending = false;
	}
	std::vector<float> left(AUDIO_OUTPUT_FRAMES, 0.0f);
	vuk_source_audio_mix mix = {};
	// Only the first channel of the first mix has a buffer, and the render call below asks for no
	// more.
	mix.output[0].data[0] = left.data();
	uint64_t ts = 0;
	ASSERT_TRUE(scene_info.audio_render(holder, &ts, &mix, 1, 1, 48000));
	EXPECT_EQ(ts, block_start);
	EXPECT_EQ(left[0], 0.5f);
	// The last frame is checked as well as the first, so a block mixed only in part would fail.
	EXPECT_EQ(left[AUDIO_OUTPUT_FRAMES - 1], 0.5f);
}

TEST_F(item_transition_test, ALoadedSourceThatIsNoTransitionStartsNothingAndStaysInactive)
{
	vuk_data *saved = vuk_data_create();
	// The id names a plain video input. The load accepts and stores it all the same, so the check
	// has to come when the item is hidden.
	vuk_data_set_string(saved, "id", "scene_video");
	vuk_data_set_string(saved, "name", "Not a fade");
	vuk_sceneitem_transition_load(item, saved, false);
	vuk_data_release(saved);
	vuk_source *stored = vuk_sceneitem_get_transition(item, false);
	ASSERT_NE(stored, nullptr);
	EXPECT_STREQ(vuk_source_get_id(stored), "scene_video");

	ASSERT_TRUE(vuk_sceneitem_set_visible(item, false));
	EXPECT_FALSE(vuk_sceneitem_visible(item));
	// The stored source was never made an active child, and with no run going the hidden item
	// drops out of the active list.
	EXPECT_EQ(stored->activate_refs.load(), 0);
	EXPECT_TRUE(active_sources().empty());
}

} // namespace
