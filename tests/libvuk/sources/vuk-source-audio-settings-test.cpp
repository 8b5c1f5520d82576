// The mixing settings of a source: the mixer mask stored as its handlers leave it and left alone
// when unchanged or without audio, push-to-mute and push-to-talk with their log lines and
// signals, audio active, the per-mix buffers handed out and the pending answer.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

#include "support/signal-recorder.hpp"

namespace {

// Registers one type with audio and one with video alone, so each setting can be tried on a source
// that has it and on one that doesn't. The tests call the public setters and compare the recorded
// signals, in order, with the whole expected list, so an extra signal fails as well as a lost one.
class source_audio_settings_test : public core_test {
      protected:
	void SetUp() override
	{
		// The base set-up comes first, as the types are registered in the core it prepares.
		core_test::SetUp();
		const vuk_source_info audio = test_input_type("settings_test_audio", VUK_SOURCE_AUDIO);
		vuk_register_source(&audio);
		const vuk_source_info video = test_input_type("settings_test_video", VUK_SOURCE_VIDEO);
		vuk_register_source(&video);
	}
	void TearDown() override
	{
		for (vuk_source *source : sources)
			vuk_source_release(source);
		core_test::TearDown();
	}
	vuk_source *create(const char *id, const char *name)
	{
		sources.push_back(vuk_source_create(id, name, nullptr, nullptr));
		return sources.back();
	}
	std::vector<vuk_source *> sources;
	// A member and not a local, so it still exists while TearDown releases the sources it listens
	// to.
	vuk_test::signal_recorder recorder;
};

TEST_F(source_audio_settings_test, StoresTheMixerMaskTheHandlersLeaveAndSkipsAnUnchangedOne)
{
	vuk_source *source = create("settings_test_audio", "Mic");
	recorder.listen(vuk_source_get_signal_handler(source), "source", {"audio_mixers"});
	// The handler changes the mask inside the signal's data, and the setter stores what it reads
	// back: 0x01 becomes 0x21.
	signal_handler_connect(
		vuk_source_get_signal_handler(source), "audio_mixers",
		[](void *, calldata *data) { calldata_set_int(data, "mixers", calldata_int(data, "mixers") | 0x20); },
		nullptr);
	vuk_source_set_audio_mixers(source, 0x01);
	EXPECT_EQ(vuk_source_get_audio_mixers(source), 0x21u);
	// Equal to the stored mask, so no signal goes out. If one did, the recorder would hold two
	// names.
	vuk_source_set_audio_mixers(source, 0x21);
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"source:audio_mixers"}));

	vuk_source *video = create("settings_test_video", "Camera");
	vuk_source_set_audio_mixers(video, 0x01);
	// The field keeps its initial 0xFF, while the getter answers 0 for a source without audio.
	// Code that reads the field directly must check for audio itself.
	EXPECT_EQ(video->audio_mixers, 0xFFu);
	EXPECT_EQ(vuk_source_get_audio_mixers(video), 0u);
}

// Switching a key on or off counts only when the state changes, so the second enable neither
// signals nor logs. A delay signals each time it is set, even to the same 300, which makes six
// signals from seven calls.
TEST_F(source_audio_settings_test, PushKeysLogTheirChangesAndSignalEveryDelay)
{
	vuk_source *source = create("settings_test_audio", "Mic");
	recorder.listen(vuk_source_get_signal_handler(source), "source",
			{"push_to_talk_changed", "push_to_talk_delay", "push_to_mute_changed", "push_to_mute_delay"});
	vuk_source_enable_push_to_talk(source, true);
	vuk_source_enable_push_to_talk(source, true);
	vuk_source_set_push_to_talk_delay(source, 300);
	vuk_source_set_push_to_talk_delay(source, 300);
	vuk_source_enable_push_to_mute(source, true);
	vuk_source_enable_push_to_mute(source, false);
	vuk_source_set_push_to_mute_delay(source, 20);
	EXPECT_EQ(recorder.names(),
		  (std::vector<std::string>{"source:push_to_talk_changed", "source:push_to_talk_delay",
					    "source:push_to_talk_delay", "source:push_to_mute_changed",
					    "source:push_to_mute_changed", "source:push_to_mute_delay"}));
	EXPECT_EQ(count_logged(LOG_INFO, "source 'Mic' enabled push-to-talk"), 1u);
	EXPECT_TRUE(logged(LOG_INFO, "source 'Mic' enabled push-to-mute"));
	EXPECT_TRUE(logged(LOG_INFO, "source 'Mic' disabled push-to-mute"));
	EXPECT_TRUE(vuk_source_push_to_talk_enabled(source));
	EXPECT_FALSE(vuk_source_push_to_mute_enabled(source));
	EXPECT_EQ(vuk_source_get_push_to_talk_delay(source), 300u);
	EXPECT_EQ(vuk_source_get_push_to_mute_delay(source), 20u);
	// A null source gives 0 and a debug line instead of a crash.
	EXPECT_EQ(vuk_source_get_push_to_talk_delay(nullptr), 0u);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_get_push_to_talk_delay: Null 'source' parameter"));
}

TEST_F(source_audio_settings_test, AudioActiveSignalsEachRealChange)
{
	vuk_source *source = create("settings_test_audio", "Mic");
	recorder.listen(vuk_source_get_signal_handler(source), "source", {"audio_activate", "audio_deactivate"});
	recorder.listen(vuk_get_signal_handler(), "core", {"source_audio_activate", "source_audio_deactivate"});
	// A source starts out active, so this call changes nothing. Of the four calls the second and
	// the fourth are real changes, and each signals on the core first and then on the source.
	vuk_source_set_audio_active(source, true);
	vuk_source_set_audio_active(source, false);
	vuk_source_set_audio_active(source, false);
	vuk_source_set_audio_active(source, true);
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"core:source_audio_deactivate", "source:audio_deactivate",
							      "core:source_audio_activate", "source:audio_activate"}));
	EXPECT_TRUE(vuk_source_audio_active(source));
}

TEST_F(source_audio_settings_test, HandsOutTheBuffersAndAnswersPending)
{
	vuk_source *audio = create("settings_test_audio", "Mic");
	vuk_source_audio_mix mix = {};
	vuk_source_get_audio_mix(audio, &mix);
	EXPECT_EQ(mix.output[3].data[5], audio->audio_output_buf[3][5]);
	// All mixes lie in one allocation with room for 8 channels of 1024 samples each. Mix 3,
	// channel 5 starts (3 * 8 + 5) * 1024 = 29696 floats after the beginning.
	EXPECT_EQ(mix.output[3].data[5], audio->audio_output_buf[0][0] + (3 * 8 + 5) * 1024);
	vuk_source_get_audio_mix(audio, nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_get_audio_mix: Null 'audio' parameter"));

	EXPECT_FALSE(vuk_source_audio_pending(audio));
	// Pending is the answer whenever there is nothing to mix: a source without audio, a null one
	// and, below, a removed one.
	EXPECT_TRUE(vuk_source_audio_pending(create("settings_test_video", "Camera")));
	EXPECT_TRUE(vuk_source_audio_pending(nullptr));
	// Removal does not free the source here, because the test's own reference lasts until
	// TearDown.
	vuk_source_remove(audio);
	EXPECT_TRUE(vuk_source_audio_pending(audio));
	// Written straight into the field; the getter returns it even though the source has been
	// removed.
	audio->audio_ts = 77;
	EXPECT_EQ(vuk_source_get_audio_timestamp(audio), 77u);
}

} // namespace
