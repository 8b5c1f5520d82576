// Drawing and mixing a transition through the recording back-end: both sides rendered once a
// frame and blended, the end of the video part and of the whole run in the tick with their
// signals, direct drawing while a swap holds the targets, the colour space of the blend, and the
// sound of both sides weighted sample by sample.
#include "libvuk/vuk-video-test-support.hpp"

#include "support/signal-recorder.hpp"
#include "support/transition-types.hpp"
#include "support/video-source-types.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

#include "libvuk/util/platform.h"

#include <cmath>

namespace {

using vuk_test::video_calls;

// One invocation of the blend callback that render_fade passes on. The textures are kept only to
// compare their pointers with null and with each other; nothing reads through them.
struct blend_call {
	gs_texture *a;
	gs_texture *b;
	float t;
	uint32_t cx, cy;
};

// The blend callback is a lambda without captures and cannot reach the fixture, so its log is a
// function static. It outlives each test, which is why SetUp clears it.
std::vector<blend_call> &blends()
{
	static std::vector<blend_call> calls;
	return calls;
}

// The colour space render_tinted_side reports. Returned by reference so that a test can change the
// answer in the middle of a run without registering the type again.
gs_color_space &side_space_answer()
{
	static gs_color_space space = GS_CS_SRGB;
	return space;
}

class transition_render_test : public video_test {
      protected:
	void SetUp() override
	{
		video_test::SetUp();
		// A failed reset leaves SetUp here, before any type is registered. GoogleTest then skips
		// the test body but still runs TearDown, which finds made empty.
		ASSERT_EQ(reset(video_info()), 0);
		video_calls().clear();
		blends().clear();
		vuk_test::transition_calls().clear();
		side_space_answer() = GS_CS_SRGB;
		vuk_source_info side = vuk_test::sized_input_type("render_side");
		side.video_render = [](void *, gs_effect *) { video_calls().push_back("side"); };
		vuk_register_source(&side);
		vuk_source_info tinted = vuk_test::sized_input_type("render_tinted_side");
		tinted.video_get_color_space = [](void *, size_t, const gs_color_space *) {
			return side_space_answer();
		};
		vuk_register_source(&tinted);
		vuk_source_info fade = vuk_test::noted_transition_type("render_fade");
		// The callback casts its data straight to vuk_source, so it depends on the type's instance
		// being the source pointer itself.
		fade.video_render = [](void *data, gs_effect *) {
			vuk_transition_video_render(
				static_cast<vuk_source *>(data),
				[](void *, gs_texture *a, gs_texture *b, float t, uint32_t cx, uint32_t cy) {
					blends().push_back({a, b, t, cx, cy});
				});
		};
		vuk_register_source(&fade);
	}

	void TearDown() override
	{
		// Releases the fixture's references newest first, and before the base class tears down
		// what the sources were created in.
		for (auto source = made.rbegin(); source != made.rend(); ++source)
			vuk_source_release(*source);
		video_test::TearDown();
	}

	// The reference belongs to made, so callers must not release the result. The 640x360 size
	// differs from the 1280x720 that the blend test sets on its transition.
	vuk_source *side(const char *name, const char *id = "render_side")
	{
		made.push_back(vuk_test::create_sized(id, name, 640, 360));
		return made.back();
	}

	// The recorder is attached before any run can start, so a test sees the run's signals from the
	// first one on, each prefixed with "tr:".
	vuk_source *fade()
	{
		made.push_back(vuk_source_create_private("render_fade", "Fade", nullptr));
		vuk_source *tr = made.back();
		recorder.listen(vuk_source_get_signal_handler(tr), "tr",
				{"transition_start", "transition_video_stop", "transition_stop"});
		return tr;
	}

	void render(vuk_source *source)
	{
		vuk_enter_graphics();
		vuk_source_video_render(source);
		vuk_leave_graphics();
	}

	// The 0.016 seconds do not move an automatic run: its position comes from video_time, which
	// at() sets.
	void tick(vuk_source *source)
	{
		vuk_enter_graphics();
		vuk_source_video_tick(source, 0.016f);
		vuk_leave_graphics();
	}

	// The name of the side the transition presents between runs.
	static std::string presented(vuk_source *tr)
	{
		// vuk_transition_get_source hands over a reference. The name is copied into a string
		// before that reference is given back.
		vuk_source *a = vuk_transition_get_source(tr, VUK_TRANSITION_SOURCE_A);
		const std::string name = a ? vuk_source_get_name(a) : "";
		vuk_source_release(a);
		return name;
	}

	// Call this only after vuk_transition_start, which sets start_time; earlier, the offset would
	// be added to a time that the start replaces.
	void at(vuk_source *tr, uint64_t after_start_ns)
	{
		vuk->video.state.video_time = tr->transition.start_time + after_start_ns;
	}

	std::vector<vuk_source *> made;
	vuk_test::signal_recorder recorder;
};

TEST_F(transition_render_test, BlendsBothSidesRenderedOnceAFrame)
{
	vuk_source *tr = fade();
	// A size unlike that of either side shows that the callback receives the transition's own
	// size.
	vuk_transition_set_size(tr, 1280, 720);
	vuk_transition_set(tr, side("A"));
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 1000, side("B")));
	// 250,000,000 ns into a run of 1000 ms is a quarter of the way, hence the expected t of 0.25.
	at(tr, 250000000);
	render(tr);
	ASSERT_EQ(blends().size(), 1u);
	EXPECT_NE(blends()[0].a, nullptr);
	EXPECT_NE(blends()[0].b, nullptr);
	EXPECT_NE(blends()[0].a, blends()[0].b);
	EXPECT_FLOAT_EQ(blends()[0].t, 0.25f);
	EXPECT_EQ(blends()[0].cx, 1280u);
	EXPECT_EQ(blends()[0].cy, 720u);
	EXPECT_EQ(video_calls(), (std::vector<std::string>{"side", "side"}));

	render(tr);
	ASSERT_EQ(blends().size(), 2u);
	EXPECT_EQ(blends()[1].a, blends()[0].a);
	EXPECT_EQ(video_calls().size(), 2u) << "a second view in the frame reuses the targets";

	// The tick opens a new frame, so the next render draws both sides again and the count goes
	// from 2 to 4.
	tick(tr);
	render(tr);
	EXPECT_EQ(video_calls().size(), 4u);
}

// An output holds the transition, so its sound is mixed and the audio render ends that part.
TEST_F(transition_render_test, AZeroDurationEndsThePictureInTheTickAndTheSoundInTheNextAudioRender)
{
	vuk_source *tr = fade();
	// Being active is what makes the tick leave the end of the sound to the audio render; in the
	// next test, without it, the tick ends everything. It is balanced by the vuk_source_dec_active
	// at the end.
	vuk_source_inc_active(tr);
	vuk_transition_set(tr, side("A"));
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 0, side("B")));
	// The first frame after the start.
	at(tr, 1);
	tick(tr);
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"tr:transition_start", "tr:transition_video_stop"}));
	EXPECT_TRUE(vuk_transition_is_active(tr));
	render(tr);
	EXPECT_TRUE(blends().empty()) << "the picture part is over: B is drawn directly";
	EXPECT_EQ(video_calls(), (std::vector<std::string>{"side"}));

	// Starts at 1 so that the 0 expected below can only have been written by the call.
	uint64_t ts = 1;
	vuk_source_audio_mix mix = {};
	EXPECT_FALSE(vuk_transition_audio_render(tr, &ts, &mix, 0x3F, 2, 48000, nullptr, nullptr));
	EXPECT_EQ(ts, 0u);
	EXPECT_EQ(recorder.names(),
		  (std::vector<std::string>{"tr:transition_start", "tr:transition_video_stop", "tr:transition_stop"}));
	EXPECT_EQ(vuk_test::transition_calls(), (std::vector<std::string>{"start", "stop"}));
	EXPECT_FALSE(vuk_transition_is_active(tr));
	EXPECT_EQ(presented(tr), "B");
	vuk_source_dec_active(tr);
}

// Nothing draws it and nothing mixes its sound: the tick alone ends the whole run on time.
TEST_F(transition_render_test, ATickEndsTheWholeRunOfATransitionNothingDrawsOrMixes)
{
	vuk_source *tr = fade();
	vuk_transition_set(tr, side("A"));
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 1000, side("B")));
	// One millisecond short of the end; the later tick at exactly 1,000,000,000 ns shows that the
	// end itself already counts as over.
	at(tr, 999000000);
	tick(tr);
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"tr:transition_start"})) << "not yet at its end";
	EXPECT_TRUE(vuk_transition_is_active(tr));

	at(tr, 1000000000);
	tick(tr);
	EXPECT_EQ(recorder.names(),
		  (std::vector<std::string>{"tr:transition_start", "tr:transition_video_stop", "tr:transition_stop"}));
	EXPECT_FALSE(vuk_transition_is_active(tr));
	EXPECT_EQ(presented(tr), "B");
	tick(tr);
	EXPECT_EQ(recorder.names().size(), 3u) << "ended once";
	EXPECT_TRUE(video_calls().empty());
}

// A manual run ends in the tick that moves its position to the end.
TEST_F(transition_render_test, AManualRunEndsInTheTickThatBringsItToTheEnd)
{
	vuk_source *tr = fade();
	vuk_transition_set(tr, side("A"));
	// No at() is needed here: the position is given by vuk_transition_set_manual_time and not by
	// the video clock.
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_MANUAL, 1000, side("B")));
	vuk_transition_set_manual_time(tr, 0.5f);
	tick(tr);
	EXPECT_TRUE(vuk_transition_is_active(tr));
	vuk_transition_set_manual_time(tr, 1.0f);
	tick(tr);
	EXPECT_FALSE(vuk_transition_is_active(tr));
	EXPECT_EQ(recorder.names(),
		  (std::vector<std::string>{"tr:transition_start", "tr:transition_video_stop", "tr:transition_stop"}));
}

TEST_F(transition_render_test, DrawsTheDestinationDirectlyWhileASwapHoldsTheTargets)
{
	vuk_source *tr = fade();
	vuk_transition_set(tr, side("A"));
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 1000, side("B")));
	at(tr, 500000000);
	// The render below runs on the thread that already holds the mutex, so it must give up on a
	// busy lock; waiting for it would hang the test.
	pthread_mutex_lock(&tr->transition.texture_mutex);
	render(tr);
	pthread_mutex_unlock(&tr->transition.texture_mutex);
	EXPECT_TRUE(blends().empty());
	EXPECT_EQ(video_calls(), (std::vector<std::string>{"side"}));
	// With the mutex free again, the source side can also be drawn directly by request, in the
	// middle of the run.
	vuk_enter_graphics();
	EXPECT_TRUE(vuk_transition_video_render_direct(tr, VUK_TRANSITION_SOURCE_A));
	vuk_leave_graphics();
}

// Side A stays plain while B's answer changes from case to case within one run. Three answers come
// back unchanged, but GS_CS_709_SCRGB is blended in GS_CS_709_EXTENDED.
TEST_F(transition_render_test, BlendsInTheWidestSpaceOfItsSides)
{
	struct space_case {
		gs_color_space side;
		gs_color_space blend;
	};
	const space_case cases[] = {
		{GS_CS_SRGB, GS_CS_SRGB},
		{GS_CS_SRGB_16F, GS_CS_SRGB_16F},
		{GS_CS_709_EXTENDED, GS_CS_709_EXTENDED},
		{GS_CS_709_SCRGB, GS_CS_709_EXTENDED},
	};
	vuk_source *tr = fade();
	vuk_transition_set(tr, side("Plain"));
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 1000, side("Tinted", "render_tinted_side")));
	for (const space_case &c : cases) {
		side_space_answer() = c.side;
		EXPECT_EQ(vuk_transition_video_get_color_space(tr), c.blend) << c.side;
	}
}

// Two audio sides whose first mix holds constant blocks, and the output the transition adds into.
class transition_audio_test : public transition_render_test {
      protected:
	static constexpr size_t rate = 48000;

	// Fills 1024 samples in two channels of every mix, then sets the timestamp and clears the
	// pending flag by hand, so the side looks as if it had already mixed a block starting at ts.
	vuk_source *audio_side(const char *name, float value, uint64_t ts)
	{
		vuk_source *source = side(name, "render_audio_side");
		for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
			for (size_t channel = 0; channel < 2; channel++)
				std::fill_n(source->audio_output_buf[mix][channel], 1024, value);
		source->audio_ts = ts;
		source->audio_pending = false;
		return source;
	}

	void SetUp() override
	{
		transition_render_test::SetUp();
		vuk_source_info audio =
			vuk_test::sized_input_type("render_audio_side", VUK_SOURCE_VIDEO | VUK_SOURCE_AUDIO);
		vuk_register_source(&audio);
		// Each channel points at a vector of its own, so code that treats a mix or the whole
		// output as one contiguous buffer would miss its target.
		for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
			for (size_t channel = 0; channel < 2; channel++)
				out.output[mix].data[channel] = pieces[mix][channel].data();
	}

	std::vector<float> pieces[MAX_AUDIO_MIXES][2] = {};
	vuk_source_audio_mix out = {};

      public:
	// Gives the vectors their full length before SetUp stores their data pointers; resizing one
	// later could leave out pointing at freed memory.
	transition_audio_test()
	{
		for (auto &mix : pieces)
			for (auto &channel : mix)
				channel.assign(1024, 0.0f);
	}
};

std::vector<float> &weights_seen()
{
	static std::vector<float> seen;
	return seen;
}

TEST_F(transition_audio_test, WeightsEachSideAtEverySamplesOwnTime)
{
	vuk_source *tr = fade();
	const uint64_t start = os_gettime_ns() + 1000000000ull;
	vuk_transition_set(tr, audio_side("A", 1.0f, start));
	// B begins 10,666,667 ns after A, which is 512 samples at 48000 Hz.
	ASSERT_TRUE(vuk_transition_start(tr, VUK_TRANSITION_MODE_AUTO, 0, audio_side("B", 0.5f, start + 10666667)));
	// A run of one block's length starting at the block.
	tr->transition.start_time = start;
	// Replaces the zero duration given to the start with 21,333,333 ns, so sample n of A's block
	// has t close to n / 1024.
	tr->transition.duration = 1024ull * 1000000000ull / rate;
	weights_seen().clear();
	uint64_t ts = 0;
	ASSERT_TRUE(vuk_transition_audio_render(
		tr, &ts, &out, 0x01, 2, rate,
		[](void *, float t) {
			weights_seen().push_back(t);
			return 1.0f - t;
		},
		[](void *, float t) { return t; }));
	// The block is stamped with the earlier of the two sides' times, which is A's.
	EXPECT_EQ(ts, start);
	const float t_0 = 0.0f;
	const float t_700 = static_cast<float>(700.0 / 1024.0);
	EXPECT_FLOAT_EQ(pieces[0][0][0], 1.0f - t_0);
	// B starts 512 frames into the block, with its own sample times.
	const float t_b = static_cast<float>(static_cast<double>(10666667 + (700 - 512) * 1000000000ull / rate) /
					     static_cast<double>(tr->transition.duration));
	// A gives 1 - 700/1024 = 0.3164. B's sample 188 lies at 14,583,333 ns, so t is 0.6836 and its
	// 0.5 adds 0.3418, about 0.6582 in all.
	EXPECT_NEAR(pieces[0][1][700], (1.0f - t_700) + 0.5f * t_b, 1e-4);
	// Sample 511 is the last one before B sets in, so A's weight alone decides it.
	EXPECT_NEAR(pieces[0][1][511], 1.0f - static_cast<float>(511.0 / 1024.0), 1e-5);
	EXPECT_EQ(pieces[1][0][0], 0.0f) << "mixes outside the mask are left alone";
	// Only the callback for A logs its weights, so two channels of 1024 samples make 2048 entries.
	EXPECT_EQ(weights_seen().size(), 2u * 1024u) << "once per sample and channel of the routed mix";
	EXPECT_TRUE(std::is_sorted(weights_seen().begin(), weights_seen().begin() + 1024));
}

TEST_F(transition_audio_test, CopiesAIntoAnOutputLaidOutInPiecesWhenIdle)
{
	vuk_source *tr = fade();
	vuk_source *a = audio_side("A", 0.25f, os_gettime_ns());
	// One odd sample at the very end of a late mix shows that the copy covers the full length and
	// keeps mixes and channels apart.
	a->audio_output_buf[4][1][1023] = 0.75f;
	vuk_transition_set(tr, a);
	uint64_t ts = 0;
	// An idle transition has nothing to weight, so both mix callbacks may be null.
	ASSERT_TRUE(vuk_transition_audio_render(tr, &ts, &out, 0x3F, 2, rate, nullptr, nullptr));
	EXPECT_EQ(ts, a->audio_ts);
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
		for (size_t channel = 0; channel < 2; channel++)
			EXPECT_EQ(pieces[mix][channel][0], 0.25f) << mix << "/" << channel;
	EXPECT_EQ(pieces[4][1][1023], 0.75f);
}

} // namespace
