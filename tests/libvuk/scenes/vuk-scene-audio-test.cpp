// Scene audio at 48 kHz: the block starts at the earliest child, visibility changes become 0/1
// masks at their exact frame, later actions wait for their block, and a scene without audio still
// catches up with what the user asked for.
#include "libvuk/vuk-scene-test-support.hpp"

#include "libvuk/util/platform.h"

#include <vector>

namespace {

constexpr size_t rate = 48000;
constexpr uint64_t block_start = 1000000000ull;

// The time of frame `frames` of the block at 48 kHz, rounded up so that it converts back exactly.
constexpr uint64_t at_frame(uint64_t frames)
{
	// For frame 100 the exact offset is 2083333.33 ns. Rounded up to 2083334 it converts back to
	// frame 100; cut to 2083333 it would give 99, and the edges checked below would be one frame
	// off.
	return block_start + (frames * 1000000000ull + rate - 1) / rate;
}

// Calls the scene's audio_render directly with buffers of its own, so a test can set the times of
// the children and read single frames of the result.
class scene_audio_test : public scene_test {
      protected:
	void SetUp() override
	{
		scene_test::SetUp();
		holder = scene("Holder");
		// The buffers start silent, so a mix that the render leaves alone reads 0.
		for (auto &bus : output)
			for (auto &channel : bus)
				channel.assign(AUDIO_OUTPUT_FRAMES, 0.0f);
		for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
			for (size_t channel = 0; channel < 2; channel++)
				mix_record.output[mix].data[channel] = output[mix][channel].data();
	}

	// An audio input whose block of `level` starts at `ts` and is ready to mix, applied-visible.
	vuk_sceneitem *add_ready_audio(const char *name, uint64_t ts, float level = 1.0f)
	{
		vuk_source *source = input(name, "scene_audio");
		for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
			for (size_t channel = 0; channel < 2; channel++)
				std::fill(source->audio_output_buf[mix][channel],
					  source->audio_output_buf[mix][channel] + AUDIO_OUTPUT_FRAMES, level);
		// The start time and the cleared pending flag make the child ready to mix without any
		// audio having been sent through it.
		source->audio_ts = ts;
		source->audio_pending = false;
		vuk_sceneitem *item = vuk_scene_add(holder, source);
		// Adding the item queued its first show. It is dropped and the visibility set by hand, so
		// that a test's own actions are the only ones.
		item->audio_actions.clear();
		item->visible = true;
		return item;
	}

	// A silent child that dates the block: hidden children do not.
	void add_block_start() { add_ready_audio("Clock", block_start, 0.0f); }

	// Renders two channels for the mixes in the mask, by default mix 0 alone. The time is handed
	// out even when the render answers false.
	bool mix(uint32_t mixers = 1, uint64_t *ts = nullptr)
	{
		uint64_t out = 0;
		const bool rendered = scene_info.audio_render(holder, &out, &mix_record, mixers, 2, rate);
		if (ts)
			*ts = out;
		return rendered;
	}

	vuk_scene *holder = nullptr;
	std::vector<float> output[MAX_AUDIO_MIXES][2];
	vuk_source_audio_mix mix_record = {};
};

TEST_F(scene_audio_test, AShowTenMillisecondsIntoTheBlockStartsAtFrame480)
{
	add_block_start();
	vuk_sceneitem *item = add_ready_audio("Microphone", block_start);
	item->visible = false;
	// 10,000,000 ns at 48 kHz are 480 frames, so frame 479 is the last silent one.
	item->audio_actions.push_back({true, block_start + 10000000});

	uint64_t ts = 0;
	ASSERT_TRUE(mix(1, &ts));
	EXPECT_EQ(ts, block_start);
	for (size_t frame : {size_t(0), size_t(479)})
		EXPECT_EQ(output[0][0][frame], 0.0f) << frame;
	for (size_t frame : {size_t(480), size_t(1023)})
		EXPECT_EQ(output[0][1][frame], 1.0f) << frame;
	EXPECT_TRUE(item->visible);
	EXPECT_TRUE(item->audio_actions.empty());
	EXPECT_EQ(output[1][0][600], 0.0f) << "a mix outside the mask is left alone";
}

TEST_F(scene_audio_test, AShowAndAHideInOneBlockGiveTwoEdgesAndOneDeactivation)
{
	add_block_start();
	vuk_sceneitem *item = add_ready_audio("Microphone", block_start);
	item->visible = false;
	// The references are set by hand so that the change can be read off: the show and the hide
	// together take one away, 2 - 1 = 1.
	item->active_refs = 2;
	item->audio_actions.push_back({true, at_frame(100)});
	item->audio_actions.push_back({false, at_frame(300)});
	ASSERT_TRUE(mix());
	EXPECT_EQ(output[0][0][99], 0.0f);
	EXPECT_EQ(output[0][0][100], 1.0f);
	EXPECT_EQ(output[0][0][299], 1.0f);
	EXPECT_EQ(output[0][0][300], 0.0f);
	EXPECT_FALSE(item->visible);
	EXPECT_EQ(item->active_refs.load(), 1);
}

TEST_F(scene_audio_test, ActionsDatedBeforeTheBlockApplyAtItsStartAndThoseAfterItWait)
{
	vuk_sceneitem *early = add_ready_audio("Early", block_start);
	early->audio_actions.push_back({false, block_start - 5000000});
	vuk_sceneitem *late = add_ready_audio("Late", block_start);
	// The block holds frames 0 to 1023, so an action at frame 1024 belongs to the start of the
	// next block.
	late->audio_actions.push_back({false, at_frame(1024)});

	ASSERT_TRUE(mix());
	EXPECT_FALSE(early->visible);
	EXPECT_TRUE(late->visible);
	ASSERT_EQ(late->audio_actions.size(), 1u) << "left for the next block";
	// Both children are at level 1, so 2.0 here would mean that the early hide was not applied
	// from the first frame.
	EXPECT_EQ(output[0][0][0], 1.0f) << "only the late item is heard";
	EXPECT_EQ(output[0][0][1023], 1.0f);
}

TEST_F(scene_audio_test, AChildStartingLaterIsAddedFromItsFirstFrame)
{
	add_ready_audio("First", block_start);
	vuk_sceneitem *later = add_ready_audio("Later", at_frame(100));
	later->visible = false;
	// Two limits meet here: the input starts at frame 100, and the item is shown from frame 200
	// on.
	later->audio_actions.push_back({true, at_frame(200)});
	// The later child's input counts up so the read position shows.
	for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++)
		later->source->audio_output_buf[0][0][i] = float(i);

	uint64_t ts = 0;
	ASSERT_TRUE(mix(1, &ts));
	EXPECT_EQ(ts, block_start) << "the earliest child";
	EXPECT_EQ(output[0][0][99], 1.0f);
	EXPECT_EQ(output[0][0][150], 1.0f) << "masked out until frame 200";
	// The 1.0 is the first child. The later one is read from its own start, so block frame 200
	// takes its sample 200 - 100 = 100, and frame 1023 takes sample 923.
	EXPECT_EQ(output[0][0][200], 1.0f + 100.0f);
	EXPECT_EQ(output[0][0][1023], 1.0f + 923.0f);
}

TEST_F(scene_audio_test, ASceneWithoutAudioStillAppliesEveryPendingAction)
{
	vuk_sceneitem *item = vuk_scene_add(holder, input("Silent", "scene_audio"));
	item->source->audio_pending = true;
	ASSERT_EQ(item->audio_actions.size(), 1u) << "the add queued the first show";
	// The hide lies a minute ahead, yet it is applied as well: with no audio to date a block, an
	// action left waiting could hold the item in an old state.
	item->audio_actions.push_back({false, os_gettime_ns() + 60000000000ull});
	EXPECT_FALSE(mix());
	EXPECT_TRUE(item->audio_actions.empty());
	EXPECT_FALSE(item->visible);
	EXPECT_EQ(item->active_refs.load(), 0);
}

TEST_F(scene_audio_test, DuplicatedAndHiddenChildrenContributeNothing)
{
	vuk_sceneitem *duplicated = add_ready_audio("Duplicated", block_start);
	duplicated->source->audio_is_duplicated = true;
	vuk_sceneitem *hidden = add_ready_audio("Hidden", block_start);
	hidden->visible = false;
	add_ready_audio("Shown", block_start);
	ASSERT_TRUE(mix(0x3));
	// Three children at level 1 would add up to 3.0. Mask 0x3 selects mixes 0 and 1, so mix 2
	// stays silent.
	EXPECT_EQ(output[0][0][10], 1.0f);
	EXPECT_EQ(output[1][1][10], 1.0f);
	EXPECT_EQ(output[2][0][10], 0.0f);
}

TEST_F(scene_audio_test, ApplyingAVisibilityAtOnceDropsPendingActions)
{
	vuk_sceneitem *item = vuk_scene_add(holder, input("Microphone", "scene_audio"));
	// The show that the add queued must go, or it would later undo this hide. Its active reference
	// goes with it, which leaves 0.
	set_item_visibility(item, false);
	EXPECT_TRUE(item->audio_actions.empty());
	EXPECT_FALSE(item->user_visible);
	EXPECT_FALSE(item->visible);
	EXPECT_EQ(item->active_refs.load(), 0);
	set_item_visibility(item, true);
	EXPECT_EQ(item->active_refs.load(), 1);
	EXPECT_TRUE(item->visible);
}

} // namespace
