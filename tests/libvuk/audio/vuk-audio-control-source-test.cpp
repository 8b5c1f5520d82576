// Faders and meters on a source: following its volume, the fader's own setting swallowed only
// while attached, meters fed by the capture callbacks, and detaches that race the source's destroy.
#include "libvuk/vuk-core-test-support.hpp"

#include "support/fake-source-type.hpp"

#include "libvuk/vuk-audio-controls.h"
#include "libvuk/vuk-video.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace {

struct fader_seen {
	std::vector<float> db;
};

void on_fader(void *param, float db)
{
	static_cast<fader_seen *>(param)->db.push_back(db);
}

struct meter_seen {
	int blocks = 0;
	float peak = 0;
	float input_peak = 0;
};

void on_meter(void *param, const float *, const float *peak, const float *input_peak)
{
	meter_seen *seen = static_cast<meter_seen *>(param);
	seen->blocks++;
	seen->peak = peak[0];
	seen->input_peak = input_peak[0];
}

class audio_control_source_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_test::register_fake_source_type(audio, "fake_audio", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_AUDIO);
	}
	static void drain_destroy_queue()
	{
		// An empty task that the caller waits for: when it has run, the destroys queued ahead of
		// it have run too.
		vuk_queue_task(
			VUK_TASK_DESTROY, [](void *) {}, nullptr, true);
	}
	vuk_test::fake_source_type audio;
};

TEST_F(audio_control_source_test, AFaderFollowsItsSourceAndSwallowsOnlyItsOwnSetting)
{
	vuk_source *source = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	vuk_source_set_volume(source, 0.5f);
	vuk_fader_t *fader = vuk_fader_create(VUK_FADER_CUBIC);
	fader_seen seen;
	vuk_fader_add_callback(fader, on_fader, &seen);

	// Set before the attach: nothing to swallow afterwards.
	vuk_fader_set_db(fader, -6.0f);
	// The attach takes the source's volume over the fader's own: 0.5 is about -6.02 dB, which the
	// float comparison tells apart from the -6.0 set before.
	ASSERT_TRUE(vuk_fader_attach_source(fader, source));
	EXPECT_FLOAT_EQ(vuk_fader_get_db(fader), vuk_mul_to_db(0.5f));
	vuk_source_set_volume(source, 0.25f);
	ASSERT_EQ(seen.db.size(), 1u) << "the first outside change after an attach is reported";
	// A multiplier of 0.25 is about -12.04 dB.
	EXPECT_FLOAT_EQ(seen.db[0], vuk_mul_to_db(0.25f));

	vuk_fader_set_db(fader, -20.0f);
	EXPECT_EQ(seen.db.size(), 1u) << "the fader's own setting is not reported back";
	// The setting reaches the source although no callback reports it: 10 to the power of -20/20 is
	// 0.1.
	EXPECT_NEAR(vuk_source_get_volume(source), 0.1f, 1e-6);
	vuk_source_set_volume(source, 1.0f);
	ASSERT_EQ(seen.db.size(), 2u);
	// Full volume, a multiplier of 1.0, is 0 dB. The count of two shows that swallowing the
	// fader's own change did not also swallow this later outside one.
	EXPECT_FLOAT_EQ(seen.db[1], 0.0f);

	vuk_fader_detach_source(fader);
	vuk_fader_set_db(fader, -40.0f);
	// After the detach the fader moves alone: -40 dB would have made the source's volume 0.01.
	EXPECT_FLOAT_EQ(vuk_source_get_volume(source), 1.0f);
	EXPECT_FALSE(vuk_fader_attach_source(fader, nullptr));
	vuk_fader_destroy(fader);
	vuk_source_release(source);
}

TEST_F(audio_control_source_test, AMeterMeasuresTheSourcesBlocksAtItsVolume)
{
	vuk_source *source = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	vuk_volmeter_t *meter = vuk_volmeter_create(VUK_FADER_LOG);
	meter_seen seen;
	vuk_volmeter_add_callback(meter, on_meter, &seen);
	ASSERT_TRUE(vuk_volmeter_attach_source(meter, source));
	vuk_source_set_volume(source, 0.5f);

	// The largest magnitude is the negative sample, so the peak must come from absolute values:
	// 1.0, or 0 dB.
	alignas(16) float samples[8] = {0.5f, -1.0f, 0.25f, 0, 0, 0, 0, 0};
	audio_data block = {};
	block.data[0] = reinterpret_cast<uint8_t *>(samples);
	block.frames = 8;
	source_call_audio_capture_callbacks(source, &block, false);
	EXPECT_EQ(seen.blocks, 1);
	// The input peak is measured before the volume and stays at 0 dB, while the peak has the
	// volume of 0.5 applied and reads about -6.02 dB.
	EXPECT_FLOAT_EQ(seen.input_peak, 0.0f);
	EXPECT_NEAR(seen.peak, vuk_mul_to_db(0.5f), 1e-4);

	vuk_source_set_muted(source, true);
	// The last argument marks the block as muted. Here the source's own mute is set as well, which
	// the meter disregards; further down the same flag without that mute gives minus infinity.
	source_call_audio_capture_callbacks(source, &block, true);
	EXPECT_NEAR(seen.peak, vuk_mul_to_db(0.5f), 1e-4) << "the user's own mute still shows the level";
	vuk_source_set_muted(source, false);
	source_call_audio_capture_callbacks(source, &block, true);
	EXPECT_TRUE(std::isinf(seen.peak)) << "a block silenced by a key shows nothing";

	vuk_volmeter_detach_source(meter);
	// The detach takes the meter's callback out of the source's list, so the block sent next
	// leaves the count at the three measured so far.
	EXPECT_EQ(source->audio_cb_list.num, 0u);
	source_call_audio_capture_callbacks(source, &block, false);
	EXPECT_EQ(seen.blocks, 3);
	vuk_volmeter_destroy(meter);
	vuk_source_release(source);
}

TEST_F(audio_control_source_test, AMeterCountsTheFewerOfItsSourcesAndTheCoresChannels)
{
	vuk_volmeter_t *meter = vuk_volmeter_create(VUK_FADER_LOG);
	EXPECT_EQ(vuk_volmeter_get_nr_channels(meter), 0) << "no source";
	vuk_source *source = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	ASSERT_TRUE(vuk_volmeter_attach_source(meter, source));
	EXPECT_EQ(vuk_source_get_speaker_layout(source), SPEAKERS_UNKNOWN) << "no block yet";
	EXPECT_EQ(vuk_volmeter_get_nr_channels(meter), 0);

	// Written straight into the source, standing for a first block of six-channel audio.
	source->sample_info.speakers = SPEAKERS_5POINT1;
	EXPECT_EQ(vuk_source_get_speaker_layout(source), SPEAKERS_5POINT1);
	EXPECT_EQ(vuk_volmeter_get_nr_channels(meter), 2) << "without core audio, two channels";
	const vuk_audio_info surround = {48000, SPEAKERS_7POINT1};
	ASSERT_TRUE(vuk_reset_audio(&surround));
	// The core now has eight channels and the source six, so six count. Before the reset the
	// core's side counted as two, and two was the smaller.
	EXPECT_EQ(vuk_volmeter_get_nr_channels(meter), 6);
	source->sample_info.speakers = SPEAKERS_MONO;
	EXPECT_EQ(vuk_volmeter_get_nr_channels(meter), 1);
	EXPECT_EQ(vuk_source_get_speaker_layout(nullptr), SPEAKERS_UNKNOWN);

	vuk_volmeter_destroy(meter);
	vuk_source_release(source);
}

TEST_F(audio_control_source_test, TheSourcesDestroyDetachesFadersAndMeters)
{
	vuk_source *source = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	vuk_fader_t *fader = vuk_fader_create(VUK_FADER_IEC);
	vuk_volmeter_t *meter = vuk_volmeter_create(VUK_FADER_IEC);
	vuk_fader_attach_source(fader, source);
	vuk_volmeter_attach_source(meter, source);
	// Gives up the test's reference while both controls are still attached. The drain that follows
	// makes sure the destroy has run before the fader is used again.
	vuk_source_release(source);
	drain_destroy_queue();
	// Both were detached by "destroy": setting and destroying touch no freed source.
	EXPECT_TRUE(vuk_fader_set_db(fader, -3.0f));
	vuk_fader_destroy(fader);
	vuk_volmeter_destroy(meter);
}

TEST_F(audio_control_source_test, DetachesRacingTheSourcesReleaseTouchNoFreedSource)
{
	// Each round can interleave differently, so the race is run many times to reach more of the
	// possible orders.
	for (int round = 0; round < 100; round++) {
		vuk_source *source = vuk_source_create_private("fake_audio", nullptr, nullptr);
		vuk_fader_t *fader = vuk_fader_create(VUK_FADER_CUBIC);
		vuk_volmeter_t *meter = vuk_volmeter_create(VUK_FADER_CUBIC);
		vuk_fader_attach_source(fader, source);
		vuk_volmeter_attach_source(meter, source);
		// The release runs beside the fader's setting and the two destroys, so the controls may be
		// detached from either side first.
		std::thread releaser([source] { vuk_source_release(source); });
		vuk_fader_set_db(fader, -1.0f);
		vuk_fader_destroy(fader);
		vuk_volmeter_destroy(meter);
		// Joined within the round, so every release has returned before the queue is drained after
		// the loop.
		releaser.join();
	}
	drain_destroy_queue();
	// One destroy for each round: no source was kept alive by a control, and none was destroyed
	// twice.
	EXPECT_EQ(audio.count("destroy (none)"), 100u);
}

} // namespace
