// The volume a source plays at in the core mix: snapped ends, changes dated inside a block
// applied from their own sample, mute inside a block, a volume handler that changes only what is
// reported, push-to-talk with its delay, routing by the mixer mask and the submix path; and one
// block through the core mix from the input road of a fake audio input.
#include "support/audio-input-core.hpp"
#include "support/audio-tick.hpp"

#include "libvuk/util/platform.h"

namespace {

constexpr size_t volume_channels = 2;

// A test puts one dated block in the input with hold_block, dates actions against it with queue,
// renders one block and reads single samples with out. Dates matter only relative to the block's
// own, so whole seconds of delay can be tested without waiting.
class source_audio_volume_test : public vuk_test::audio_input_core {
      protected:
	// The source holds one block of `value` dated `ts`, and nothing else.
	static void hold_block(vuk_source *source, uint64_t ts, float value = 0.5f)
	{
		{
			// The inner braces drop this lock before vuk_source_buffer_audio is called.
			mutex_lock lock(&source->audio_buf_mutex);
			// Rendering leaves its block in the input, so without this reset a second block would
			// queue up behind the first and the old one would be rendered again.
			source_reset_audio_data(source, ts);
		}
		std::vector<float> plane(1024, value);
		const float *planes[2] = {plane.data(), plane.data()};
		vuk_source_buffer_audio(source, planes, volume_channels, 1024, ts);
	}

	static void queue(vuk_source *source, uint64_t timestamp, audio_action_type type, float volume,
			  bool set = false)
	{
		audio_timed_action action = {};
		action.timestamp = timestamp;
		action.type = type;
		// Only the field that belongs to the type is set: volume is ignored for the key and mute
		// actions, set for a volume action.
		if (type == AUDIO_ACTION_VOL)
			action.vol = volume;
		else
			action.set = set;
		// The action list has a mutex of its own, apart from the one for the buffers.
		mutex_lock lock(&source->audio_actions_mutex);
		da_push_back(source->audio_actions, &action);
	}

	static void render(vuk_source *source, uint32_t mixers = 0x3F)
	{
		render_source_audio(source, mixers, volume_channels, rate);
	}

	static float out(const vuk_source *source, size_t frame, size_t mix = 0, size_t channel = 1)
	{
		return source->audio_output_buf[mix][channel][frame];
	}

	// The first nanosecond that counts as the frame of the block dated `ts`.
	static uint64_t at_frame(uint64_t ts, uint64_t frame) { return ts + (frame * 1000000000ull + rate - 1) / rate; }

	const uint64_t start = 5000000000000ull;
};

TEST_F(source_audio_volume_test, SnapsVolumesNearItsEnds)
{
	struct volume_case {
		float volume;
		float factor; // what each sample is multiplied by
	};
	// Values very close to 0 or 1 are taken as exactly that, so 0.99995 leaves 0.3 unchanged to
	// the last bit. Others multiply as they are, and 1.5 shows that levels above 1 are not cut.
	const volume_case cases[] = {{0.00005f, 0.0f}, {0.99995f, 1.0f}, {1.5f, 1.5f}, {0.5f, 0.5f}};
	vuk_source *source = create("fader");
	for (const volume_case &c : cases) {
		hold_block(source, start, 0.3f);
		// Set directly, so no action is queued and the volume holds from the first sample.
		source->volume = c.volume;
		render(source);
		EXPECT_EQ(out(source, 0), 0.3f * c.factor) << "volume " << c.volume;
		EXPECT_EQ(out(source, 1023, 5, 0), 0.3f * c.factor) << "volume " << c.volume;
	}
}

TEST_F(source_audio_volume_test, AppliesAChangeFromItsOwnSample)
{
	struct change_case {
		uint64_t timestamp;
		float first;
		float from_300;
	};
	// In turn: a change inside the block, one dated before it, which covers all of it, and one at
	// frame 1024, the first frame of the next block. at_frame rounds up, because a date rounded
	// down would fall in the frame before: at 48000 Hz frame 100 begins at 2083333.3 ns and the
	// result is 2083334.
	const change_case cases[] = {
		{at_frame(start, 300), 0.5f, 0.25f},
		{start - 1000000, 0.25f, 0.25f},
		{at_frame(start, 1024), 0.5f, 0.5f},
	};
	for (const change_case &c : cases) {
		// A new source for each case, as an applied change would stay in the volume for the next
		// one.
		vuk_source *source = create("changed");
		hold_block(source, start);
		queue(source, c.timestamp, AUDIO_ACTION_VOL, 0.5f);
		render(source);
		EXPECT_EQ(out(source, 0), c.first);
		EXPECT_EQ(out(source, 299), c.first);
		EXPECT_EQ(out(source, 300), c.from_300);
		EXPECT_EQ(out(source, 1023, 3, 0), c.from_300);
		// An action that has been applied leaves the queue. The one at frame 1024 stays in it for
		// a later block.
		EXPECT_EQ(source->audio_actions.num, c.timestamp >= at_frame(start, 1024) ? 1u : 0u);
	}
}

TEST_F(source_audio_volume_test, SilencesOnlyBetweenAMuteAndItsEndInsideABlock)
{
	vuk_source *source = create("muted briefly");
	hold_block(source, start);
	queue(source, at_frame(start, 100), AUDIO_ACTION_MUTE, 0, true);
	queue(source, at_frame(start, 200), AUDIO_ACTION_MUTE, 0, false);
	render(source);
	// The mute takes in its own sample but not that of its end: 100 to 199 are silent, 99 and 200
	// sound.
	EXPECT_EQ(out(source, 99), 0.5f);
	EXPECT_EQ(out(source, 100), 0.0f);
	EXPECT_EQ(out(source, 199), 0.0f);
	EXPECT_EQ(out(source, 200), 0.5f);
	EXPECT_FALSE(source->muted);
}

TEST_F(source_audio_volume_test, PlaysTheVolumePassedWhateverAHandlerReports)
{
	vuk_source *source = create("reported");
	signal_handler_connect(
		vuk_source_get_signal_handler(source), "volume",
		[](void *, calldata *data) { calldata_set_float(data, "volume", 0.5); }, nullptr);
	// The queued action carries the 0.25 passed in, while the handler's 0.5 reaches only the
	// getter. Rendering gives 0.5 * 0.25 = 0.125, and source->volume is then 0.25.
	vuk_source_set_volume(source, 0.25f);
	EXPECT_FLOAT_EQ(vuk_source_get_volume(source), 0.5f);
	// The action is dated now, before any block the mix will render from here on.
	hold_block(source, os_gettime_ns() + 1000 * ms);
	render(source);
	EXPECT_EQ(out(source, 10), 0.125f);
	EXPECT_FLOAT_EQ(source->volume, 0.25f);
}

TEST_F(source_audio_volume_test, PushToTalkSoundsWhileHeldAndForItsDelayAfter)
{
	vuk_source *source = create("talker");
	vuk_source_enable_push_to_talk(source, true);
	// In milliseconds, unlike the nanosecond dates of the blocks.
	vuk_source_set_push_to_talk_delay(source, 500);

	hold_block(source, start);
	render(source);
	// The delay needs an earlier press to run from; enabling the key does not start it.
	EXPECT_EQ(out(source, 512), 0.0f) << "never pressed";

	hold_block(source, start + block_ns);
	queue(source, start + block_ns, AUDIO_ACTION_PTT, 0, true);
	render(source);
	EXPECT_EQ(out(source, 0), 0.5f) << "pressed";

	// The delay runs from this date. The block at 450 ms lies within the 500 and sounds, the one
	// at 550 ms lies past it and is silent.
	const uint64_t released = start + 2 * block_ns;
	hold_block(source, released);
	queue(source, released, AUDIO_ACTION_PTT, 0, false);
	render(source);
	EXPECT_EQ(out(source, 512), 0.5f) << "just released";
	hold_block(source, released + 450 * ms);
	render(source);
	EXPECT_EQ(out(source, 512), 0.5f) << "within the delay";
	hold_block(source, released + 550 * ms);
	render(source);
	EXPECT_EQ(out(source, 512), 0.0f) << "after the delay";
}

TEST_F(source_audio_volume_test, PushToMuteAndPushToTalkBothHeldAreSilent)
{
	vuk_source *source = create("both keys");
	vuk_source_enable_push_to_talk(source, true);
	vuk_source_enable_push_to_mute(source, true);
	hold_block(source, start);
	// Both presses are dated at the block's first sample, so both keys count for the whole block.
	// Push-to-mute wins, yet both pressed states are recorded.
	queue(source, start, AUDIO_ACTION_PTT, 0, true);
	queue(source, start, AUDIO_ACTION_PTM, 0, true);
	render(source);
	EXPECT_EQ(out(source, 512), 0.0f);
	EXPECT_TRUE(source->push_to_talk_pressed);
	EXPECT_TRUE(source->push_to_mute_pressed);
}

TEST_F(source_audio_volume_test, ADisabledSourceIsSilent)
{
	vuk_source *source = create("disabled");
	vuk_source_set_enabled(source, false);
	// The block is whole and dated to match, so silence here is not for want of input.
	hold_block(source, start);
	render(source);
	EXPECT_EQ(out(source, 512), 0.0f);
}

TEST_F(source_audio_volume_test, ASubmixHandsItsFirstMixOnAtFullLevel)
{
	vuk_source_info info = test_input_type("volume_test_submix", VUK_SOURCE_AUDIO | VUK_SOURCE_SUBMIX);
	vuk_register_source(&info);
	sources.push_back(vuk_source_create("volume_test_submix", "submix", nullptr, nullptr));
	vuk_source *submix = sources.back();
	// Bit 0 is what lets a submix copy its first mix to the second.
	vuk_source_set_audio_mixers(submix, 0x01);
	submix->volume = 0.5f;
	// A marker in the third mix, which the submix path must leave alone.
	std::fill_n(submix->audio_output_buf[2][1], 1024, -3.0f);
	hold_block(submix, start);
	render(submix);
	// The volume of 0.5 is not applied on this path; otherwise the sample would be 0.25.
	EXPECT_EQ(out(submix, 512, 0), 0.5f);
	EXPECT_EQ(out(submix, 512, 1), 0.5f);
	EXPECT_EQ(out(submix, 512, 2), -3.0f);
}

TEST_F(source_audio_volume_test, AFakeInputIsMixedThroughTheCoreMix)
{
	vuk_source_info info = test_input_type("volume_test_input", VUK_SOURCE_AUDIO);
	vuk_register_source(&info);
	sources.push_back(vuk_source_create("volume_test_input", "fake input", nullptr, nullptr));
	vuk_source *source = sources.back();
	// Routes the source to the first mix alone, so mixes 1 and 5 can be checked for silence below.
	vuk_source_set_audio_mixers(source, 0x01);
	vuk_test::audio_view_mix view;
	vuk_set_output_source(0, source);
	vuk_audio_mix_prepare_for_tests(rate, 45, false);

	const uint64_t now = os_gettime_ns();
	// Four blocks dated end to end from the tick's own time, so the tick finds a full block at its
	// start and more behind it.
	for (uint64_t i = 0; i < 4; i++)
		output_block(source, now + i * block_ns, 1024, 0.75f, 0.75f);
	vuk_test::audio_tick tick;
	ASSERT_TRUE(tick.run(now));
	EXPECT_EQ(tick.sample(0, 0, 100), 0.75f);
	EXPECT_EQ(tick.sample(0, 1, 1023), 0.75f);
	EXPECT_EQ(tick.sample(1, 0, 100), 0.0f);
	EXPECT_EQ(tick.sample(5, 1, 100), 0.0f);
	// Takes the source off the output channel, so the core mix no longer holds it when the fixture
	// tears down.
	vuk_set_output_source(0, nullptr);
}

} // namespace
