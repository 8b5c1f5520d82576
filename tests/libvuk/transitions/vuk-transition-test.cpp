// A transition's state: placement of its sides by fit mode and alignment, starting, setting and
// clearing runs with their signals, manual runs, the fixed duration, the side it presents, the
// swap, the saved keys with their warnings, and refused or null transitions.
#include "libvuk/vuk-core-test-support.hpp"

#include "support/signal-recorder.hpp"
#include "support/transition-types.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

#include "libvuk/util/platform.h"

namespace {

using vuk_test::create_sized;
using vuk_test::transition_calls;

// Fixture for state tests that draw nothing. It registers one input and one transition type, and
// keeps a reference to each source a test creates until TearDown. Where a test needs the clock, it
// writes video_time directly.
class transition_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		const vuk_source_info input = vuk_test::sized_input_type("transition_test_input");
		vuk_register_source(&input);
		const vuk_source_info transition = vuk_test::noted_transition_type("transition_test_fade");
		vuk_register_source(&transition);
		// The log of the type's start and stop callbacks is shared between tests, so entries left
		// by an earlier one must go.
		transition_calls().clear();
	}

	void TearDown() override
	{
		for (auto source = made.rbegin(); source != made.rend(); ++source)
			vuk_source_release(*source);
		core_test::TearDown();
	}

	// The reference stays with made; callers must not release the result.
	vuk_source *input(const char *name, uint32_t cx = 640, uint32_t cy = 480)
	{
		made.push_back(create_sized("transition_test_input", name, cx, cy));
		return made.back();
	}

	// Created with vuk_source_create because a test loads saved data that refers to a transition
	// by name. The default name is the one quoted in the expected warnings.
	vuk_source *transition(const char *name = "Fade")
	{
		made.push_back(vuk_source_create("transition_test_fade", name, nullptr, nullptr));
		return made.back();
	}

	// Tests choose when to call this, which keeps signals of their preparation out of the record.
	// Both the transition's handler and the core's are followed, and the expected lists show the
	// core's signal arriving first.
	void listen(vuk_source *tr)
	{
		recorder.listen(vuk_source_get_signal_handler(tr), "tr",
				{"transition_start", "transition_video_stop", "transition_stop"});
		recorder.listen(vuk_get_signal_handler(), "core",
				{"source_transition_start", "source_transition_video_stop", "source_transition_stop"});
	}

	// Takes over the reference it is given and releases it, so it suits the results of the getters
	// but not a pointer held in made. The text lives in one static string that the next call
	// overwrites, so use a result before asking for another.
	static const char *name_of(vuk_source *source)
	{
		static std::string name;
		name = source ? vuk_source_get_name(source) : "(none)";
		vuk_source_release(source);
		return name.c_str();
	}

	std::vector<vuk_source *> made;
	vuk_test::signal_recorder recorder;
};

TEST_F(transition_test, PlacesASideByFitModeAndAlignment)
{
	// Fit modes are plain integers here so that the table can include 7, which is expected to
	// place a side just as 0 does.
	struct fit_case {
		int32_t fit_mode;
		uint32_t alignment;
		uint32_t cx, cy;
		float sx, sy, x, y;
	};
	// The target is 1280x720. Mode 0 only shrinks: 1920x1080 is scaled by 2/3, while 640x480 keeps
	// its size and is centred at (1280 - 640) / 2 = 320 and (720 - 480) / 2 = 120. Mode 1 takes
	// the smaller ratio, 1.5, giving a width of 960 and an offset of 160. Mode 2 scales each axis
	// by itself, 2 and 1.5. A width of 1179 leaves 101 spare, and half of that is cut from 50.5 to
	// 50.
	const fit_case cases[] = {
		{0, 5, 1920, 1080, 2.0f / 3.0f, 2.0f / 3.0f, 0, 0},
		{0, 0, 640, 480, 1, 1, 320, 120},
		{0, 5, 640, 480, 1, 1, 0, 0},
		{0, 10, 640, 480, 1, 1, 640, 240},
		{1, 0, 640, 480, 1.5f, 1.5f, 160, 0},
		{2, 0, 640, 480, 2, 1.5f, 0, 0},
		{0, 0, 1179, 720, 1, 1, 50, 0},
		{7, 0, 640, 480, 1, 1, 320, 120},
		{7, 0, 1920, 1080, 2.0f / 3.0f, 2.0f / 3.0f, 0, 0},
	};
	for (const fit_case &c : cases) {
		vuk_source *tr = transition();
		vuk_source *side = input("side", c.cx, c.cy);
		vuk_transition_set_size(tr, 1280, 720);
		vuk_transition_set_scale_type(tr, static_cast<vuk_transition_fit_mode>(c.fit_mode));
		vuk_transition_set_alignment(tr, c.alignment);
		vuk_transition_set(tr, side);
		// The matrix is read only after a tick, once size, fit mode, alignment and side have all
		// been set. Index 0 is side A.
		vuk_source_video_tick(tr, 0.016f);
		const matrix4 &m = tr->transition.matrices[0];
		const std::string label = std::to_string(c.fit_mode) + "/" + std::to_string(c.alignment) + " " +
					  std::to_string(c.cx) + "x" + std::to_string(c.cy);
		EXPECT_FLOAT_EQ(m.x.x, c.sx) << label;
		EXPECT_FLOAT_EQ(m.y.y, c.sy) << label;
		EXPECT_FLOAT_EQ(m.z.z, 1.0f) << label;
		EXPECT_FLOAT_EQ(m.t.x, c.x) << label;
		EXPECT_FLOAT_EQ(m.t.y, c.y) << label;
		EXPECT_FLOAT_EQ(m.t.w, 1.0f) << label;
	}
}

TEST_F(transition_test, ReportsTheLargerSideAsItsSizeUnlessDisabled)
{
	vuk_source *tr = transition();
	vuk_transition_set(tr, input("A", 640, 720));
	// Each dimension takes its own maximum: the width 1280 comes from B and the height 720 from A,
	// so the result matches neither side.
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 300, input("B", 1280, 480)));
	EXPECT_EQ(vuk_source_get_width(tr), 1280u);
	EXPECT_EQ(vuk_source_get_height(tr), 720u);
	// vuk_transition_get_size reports the size that was set, not the one derived from the sides.
	// None was set here, and starting from 1 proves that the zeros are written.
	uint32_t cx = 1, cy = 1;
	vuk_transition_get_size(tr, &cx, &cy);
	EXPECT_EQ(cx, 0u);
	EXPECT_EQ(cy, 0u);
	vuk_source_set_enabled(tr, false);
	EXPECT_EQ(vuk_source_get_width(tr), 0u);
}

TEST_F(transition_test, StartingTowardTheSourceShownWhileIdleDoesNothing)
{
	vuk_source *tr = transition();
	vuk_source *a = input("A");
	vuk_transition_set(tr, a);
	listen(tr);
	// A is already shown and no run is active, so the start is refused before any signal or type
	// callback.
	EXPECT_FALSE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 300, a));
	EXPECT_TRUE(recorder.names().empty());
	EXPECT_TRUE(transition_calls().empty());
	EXPECT_FALSE(vuk_transition_is_active(tr));
}

TEST_F(transition_test, StartingDuringARunEndsItAtItsDestination)
{
	vuk_source *tr = transition();
	vuk_source *a = input("A");
	vuk_source *b = input("B");
	vuk_source *c = input("C");
	vuk_transition_set(tr, a);
	listen(tr);
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 300, b));
	EXPECT_TRUE(vuk_transition_is_active(tr));
	// During a run the active source is already the destination, while side A still holds the
	// source being left.
	EXPECT_STREQ(name_of(vuk_transition_get_active_source(tr)), "B");
	EXPECT_STREQ(name_of(vuk_transition_get_source(tr, VUK_TRANSITION_SOURCE_A)), "A");

	// The running transition is first settled on B, which emits the stop signals, and then a new
	// run from B to C begins. No video stop is signalled for the run that was cut short.
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 300, c));
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"core:source_transition_start", "tr:transition_start",
							      "core:source_transition_stop", "tr:transition_stop",
							      "core:source_transition_start", "tr:transition_start"}));
	EXPECT_EQ(transition_calls(), (std::vector<std::string>{"start", "start"})) << "a set calls no stop";
	EXPECT_STREQ(name_of(vuk_transition_get_source(tr, VUK_TRANSITION_SOURCE_A)), "B");
	EXPECT_STREQ(name_of(vuk_transition_get_source(tr, VUK_TRANSITION_SOURCE_B)), "C");

	// Setting C ends the second run. The transition is then idle on C, so a start toward C is
	// refused as in the test above.
	vuk_transition_set(tr, c);
	EXPECT_FALSE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 300, c));
	EXPECT_STREQ(name_of(vuk_transition_get_active_source(tr)), "C");
}

TEST_F(transition_test, AFixedDurationReplacesTheStartsOwn)
{
	vuk_source *tr = transition();
	vuk_transition_set(tr, input("A"));
	vuk_transition_enable_fixed(tr, true, 700);
	EXPECT_TRUE(vuk_transition_fixed(tr));
	const uint64_t before = os_gettime_ns();
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 300, input("B")));
	// The fixed 700 ms win over the 300 ms passed to the start; the field holds nanoseconds.
	EXPECT_EQ(tr->transition.duration, 700000000u);
	EXPECT_GE(tr->transition.start_time, before);

	// 350 ms of 700 ms is half way.
	vuk->video.state.video_time = tr->transition.start_time + 350000000u;
	EXPECT_FLOAT_EQ(vuk_transition_get_time(tr), 0.5f);
	vuk->video.state.video_time = tr->transition.start_time + 700000000u;
	EXPECT_FLOAT_EQ(vuk_transition_get_time(tr), 1.0f);
	// Moving the clock back gives 0 again after 1, so the time is worked out from video_time at
	// each call and not remembered.
	vuk->video.state.video_time = tr->transition.start_time;
	EXPECT_FLOAT_EQ(vuk_transition_get_time(tr), 0.0f);
}

TEST_F(transition_test, AManualPositionFollowsItsTargetByTorque)
{
	vuk_source *tr = transition();
	vuk_source *a = input("A");
	vuk_transition_set(tr, a);
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_MANUAL, 0, input("B")));
	vuk_transition_set_manual_torque(tr, 2.0f, 0.1f);
	vuk_transition_set_manual_time(tr, 1.0f);
	// The distance to the target is 1.0; times the torque 2.0 and the 0.016 seconds of the tick,
	// that makes a step of 0.032.
	vuk_source_video_tick(tr, 0.016f);
	EXPECT_NEAR(vuk_transition_get_time(tr), 0.032f, 1e-6);

	// Without torque the tick goes straight to the target.
	vuk_transition_set_manual_torque(tr, 0.0f, 0.0f);
	vuk_transition_set_manual_time(tr, 0.6f);
	vuk_source_video_tick(tr, 0.016f);
	EXPECT_FLOAT_EQ(vuk_transition_get_time(tr), 0.6f);

	// Returning to 0 cancels the run within the call itself, with no tick needed: A stays and the
	// destination is dropped.
	vuk_transition_set_manual_time(tr, 0.0f);
	EXPECT_FALSE(vuk_transition_is_active(tr));
	EXPECT_STREQ(name_of(vuk_transition_get_source(tr, VUK_TRANSITION_SOURCE_A)), "A");
	EXPECT_EQ(tr->transition.sources[1], nullptr);
}

TEST_F(transition_test, KeepsItsSidesActiveWhileItIsActive)
{
	vuk_source *tr = transition();
	vuk_source *a = input("A");
	vuk_source *b = input("B");
	// The transition is made active before it has any sides, so each side must be activated as it
	// is attached.
	vuk_source_inc_active(tr);
	vuk_transition_set(tr, a);
	EXPECT_EQ(a->activate_refs.load(), 1);
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 300, b));
	EXPECT_EQ(b->activate_refs.load(), 1);
	std::vector<std::string> children;
	// Both sides are reported during a run, A before B.
	vuk_source_enum_active_sources(
		tr,
		[](vuk_source *, vuk_source *child, void *param) {
			static_cast<std::vector<std::string> *>(param)->push_back(vuk_source_get_name(child));
		},
		&children);
	EXPECT_EQ(children, (std::vector<std::string>{"A", "B"}));
	// Clearing has to give back both activations even though the transition itself is still
	// active.
	vuk_transition_clear(tr);
	EXPECT_EQ(a->activate_refs.load(), 0);
	EXPECT_EQ(b->activate_refs.load(), 0);
	vuk_source_dec_active(tr);
}

TEST_F(transition_test, RefusesADestinationItCannotShow)
{
	vuk_source *tr = transition();
	vuk_source *outer = transition("Outer");
	vuk_transition_set(tr, input("A"));
	// With tr inside outer, a run of tr toward outer would make the two contain each other.
	vuk_transition_set(outer, tr);
	listen(tr);
	EXPECT_FALSE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 300, tr));
	EXPECT_FALSE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 300, outer));
	vuk_source *doomed = input("Doomed");
	// Sets the flag by hand to imitate a source being destroyed. It is reset after the check so
	// that TearDown can release the source normally.
	doomed->destroying = true;
	EXPECT_FALSE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 300, doomed));
	doomed->destroying = false;
	EXPECT_TRUE(recorder.names().empty());
	EXPECT_TRUE(transition_calls().empty());
	EXPECT_FALSE(vuk_transition_is_active(tr));
	EXPECT_EQ(tr->transition.sources[1], nullptr);
	// Takes tr out of outer before TearDown releases them both.
	vuk_transition_clear(outer);
}

TEST_F(transition_test, RunsFromASourceToNothing)
{
	vuk_source *tr = transition();
	vuk_transition_set(tr, input("A"));
	// A null destination is a valid run toward nothing: the run is active although its active
	// source is null.
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 300, nullptr));
	EXPECT_TRUE(vuk_transition_is_active(tr));
	EXPECT_EQ(vuk_transition_get_active_source(tr), nullptr);
}

TEST_F(transition_test, SwapHandsTheSidesAndTheRenderTargetsOver)
{
	vuk_source *from = transition("From");
	vuk_source *to = transition("To");
	vuk_source *a = input("A");
	vuk_transition_set(from, a);
	vuk_transition_set(to, input("Old"));
	// Noted before the swap, because afterwards these targets belong to the other transition.
	gs_texrender *from_targets[2] = {from->transition.texrender[0], from->transition.texrender[1]};
	vuk_transition_swap_begin(to, from);
	// The mutex stays locked from swap_begin to swap_end, which keeps rendering away from the
	// targets while they change hands. A failed trylock shows that it is held.
	EXPECT_NE(pthread_mutex_trylock(&to->transition.texture_mutex), 0);
	EXPECT_STREQ(name_of(vuk_transition_get_source(to, VUK_TRANSITION_SOURCE_A)), "A");
	vuk_transition_swap_end(to, from);
	EXPECT_EQ(from->transition.sources[0], nullptr);
	EXPECT_EQ(to->transition.texrender[0], from_targets[0]);
	EXPECT_EQ(to->transition.texrender[1], from_targets[1]);
	// A successful trylock takes the mutex, so it has to be unlocked again.
	ASSERT_EQ(pthread_mutex_trylock(&to->transition.texture_mutex), 0);
	pthread_mutex_unlock(&to->transition.texture_mutex);
}

TEST_F(transition_test, SavesTheDestinationDuringARun)
{
	vuk_source *tr = transition();
	vuk_transition_set(tr, input("A"));
	vuk_transition_set_alignment(tr, 9);
	// Only the width is set, which shows that the two dimensions are saved independently.
	vuk_transition_set_size(tr, 1280, 0);
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_MANUAL, 300, input("B")));
	vuk_data *saved = vuk_data_create();
	transition_save(tr, saved);
	// The destination is what gets saved, so a load presents B instead of returning to A.
	EXPECT_STREQ(vuk_data_get_string(saved, "transition_source_a"), "B");
	EXPECT_EQ(vuk_data_get_int(saved, "transition_alignment"), 9);
	EXPECT_EQ(vuk_data_get_int(saved, "transition_mode"), 1);
	EXPECT_EQ(vuk_data_get_int(saved, "transition_scale_type"), 0);
	EXPECT_EQ(vuk_data_get_int(saved, "transition_cx"), 1280);
	EXPECT_EQ(vuk_data_get_int(saved, "transition_cy"), 0);

	vuk_source *loaded = transition("Loaded");
	// The load restores an idle transition showing B; the run in progress is not resumed, though
	// its manual mode is kept.
	transition_load(loaded, saved);
	EXPECT_STREQ(name_of(vuk_transition_get_source(loaded, VUK_TRANSITION_SOURCE_A)), "B");
	EXPECT_FALSE(vuk_transition_is_active(loaded));
	EXPECT_EQ(vuk_transition_get_alignment(loaded), 9u);
	EXPECT_EQ(loaded->transition.mode, 1);
	vuk_data_release(saved);
}

TEST_F(transition_test, WarnsOfASavedSourceItCannotShow)
{
	vuk_source *tr = transition();
	vuk_source *outer = transition("Outer");
	vuk_transition_set(outer, tr);
	vuk_data *saved = vuk_data_create();
	vuk_data_set_string(saved, "transition_source_a", "Missing");
	// A fractional alignment is read as an integer, so 4.7 becomes 4.
	vuk_data_set_double(saved, "transition_alignment", 4.7);
	transition_load(tr, saved);
	EXPECT_TRUE(logged(LOG_WARNING, "Failed to find source 'Missing' for transition 'Fade'"));
	EXPECT_EQ(vuk_transition_get_alignment(tr), 4u);

	// Outer exists but already shows tr, so this load fails on the recursion check and not on the
	// lookup.
	vuk_data_set_string(saved, "transition_source_a", "Outer");
	transition_load(tr, saved);
	EXPECT_TRUE(logged(LOG_WARNING, "Cannot set transition 'Fade' to source 'Outer' due to infinite recursion"));
	EXPECT_EQ(tr->transition.sources[0], nullptr);
	vuk_data_release(saved);
	vuk_transition_clear(outer);
}

TEST_F(transition_test, NullAndOtherSourcesGetTheNeutralAnswer)
{
	vuk_source *plain = input("Plain");
	EXPECT_FALSE(vuk_transition_start(plain, VUK_TRANSITION_MODE_AUTO, 300, nullptr));
	EXPECT_FALSE(vuk_transition_is_active(plain));
	EXPECT_FLOAT_EQ(vuk_transition_get_time(plain), 0.0f);
	// These calls return nothing; on a source that is no transition they only have to come back
	// without harm.
	vuk_transition_set_manual_time(plain, 0.5f);
	vuk_transition_force_stop(plain);
	vuk_transition_swap_begin(plain, plain);
	vuk_transition_swap_end(plain, plain);
	EXPECT_EQ(vuk_transition_get_active_source(plain), nullptr);
	EXPECT_EQ(vuk_transition_video_get_color_space(plain), GS_CS_SRGB);

	struct null_case {
		const char *function;
		bool (*call)();
	};
	// Lambdas without captures convert to plain function pointers. Those wrapping a call without a
	// result return false, so one loop can check every entry.
	const null_case cases[] = {
		{"vuk_transition_start",
		 [] { return vuk_transition_start(nullptr, VUK_TRANSITION_MODE_AUTO, 1, nullptr); }},
		{"vuk_transition_is_active", [] { return vuk_transition_is_active(nullptr); }},
		{"vuk_transition_force_stop",
		 [] {
			 vuk_transition_force_stop(nullptr);
			 return false;
		 }},
		{"vuk_transition_set_manual_torque",
		 [] {
			 vuk_transition_set_manual_torque(nullptr, 1, 1);
			 return false;
		 }},
		{"vuk_transition_audio_render",
		 [] { return vuk_transition_audio_render(nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr); }},
	};
	for (const null_case &c : cases) {
		EXPECT_FALSE(c.call()) << c.function;
		// The message has to carry the name of the function that was called, so each entry is
		// checked against its own text.
		EXPECT_TRUE(logged(LOG_DEBUG, std::string(c.function) + ": Null 'transition' parameter")) << c.function;
	}
	// Non-zero starting values show that the sizes are written as 0 even for a null transition.
	uint32_t cx = 5, cy = 5;
	vuk_transition_get_size(nullptr, &cx, &cy);
	EXPECT_EQ(cx, 0u);
	EXPECT_EQ(cy, 0u);
}

TEST_F(transition_test, ForceStopCallsTheTypeAndSignalsButKeepsTheRun)
{
	vuk_source *tr = transition();
	vuk_transition_set(tr, input("A"));
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 300, input("B")));
	// Attached after the start, so the recorder holds only the stop signals, while the callback
	// log still includes the start.
	listen(tr);
	vuk_transition_force_stop(tr);
	EXPECT_EQ(transition_calls(), (std::vector<std::string>{"start", "stop"}));
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"core:source_transition_stop", "tr:transition_stop"}));
	// The forced stop notifies the type and the listeners but leaves the run active.
	EXPECT_TRUE(vuk_transition_is_active(tr));
}

} // namespace
