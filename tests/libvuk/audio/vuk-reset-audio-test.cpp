// The public audio reset: buffering limits and the settings text, a closed core without audio,
// refusals and the deduplication signal across resets.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/core/vuk-core-internal.hpp"

namespace {

// Resets the core's audio through both public calls and checks the result from three sides: the
// settings text in the log, the info getters and the core's own audio state. A reset with a record
// replaces the running audio, a null record given to `vuk_reset_audio2` closes it, and a refused
// reset must leave the earlier output in place. The tests therefore start audio with a good record
// first and then try the case they are about. The last one queues and runs a deduplication task by
// hand.
class reset_audio_test : public core_test {
      protected:
	// The log keeps the text of earlier resets, so the last match belongs to the newest one. The
	// result is empty when no settings were logged since the log was cleared.
	std::string last_settings() const
	{
		std::string found;
		for (const std::string &text : log.texts(LOG_INFO))
			if (text.rfind("audio settings reset:", 0) == 0)
				found = text;
		return found;
	}
};

TEST_F(reset_audio_test, SetsTheBufferingLimitAndLogsTheSettings)
{
	struct buffering_case {
		vuk_audio_info2 info;
		uint32_t max_ms;
		const char *type;
	};
	// The limit is a whole number of 1024-frame ticks. A request of 1000 ms at 48000 Hz needs 46.9
	// ticks, rounded up to 47, which last 1002 ms. A request of 0 gives 45 ticks: 960 ms at 48000
	// Hz, but 1044 ms at 44100 Hz, fractions dropped.
	const buffering_case cases[] = {
		{{48000, SPEAKERS_STEREO, 1000, false}, 1002, "dynamically increasing"},
		{{48000, SPEAKERS_5POINT1, 0, true}, 960, "fixed"},
		{{44100, SPEAKERS_MONO, 0, false}, 1044, "dynamically increasing"},
	};
	for (const buffering_case &c : cases) {
		ASSERT_TRUE(vuk_reset_audio2(&c.info)) << c.max_ms;
		EXPECT_EQ(last_settings(),
			  "audio settings reset:\n\tsamples per sec: " + std::to_string(c.info.samples_per_sec) +
				  "\n\tspeakers:        " + std::to_string(c.info.speakers) + "\n\tmax buffering:   " +
				  std::to_string(c.max_ms) + " milliseconds\n\tbuffering type:  " + c.type);
		vuk_audio_info2 now = {};
		ASSERT_TRUE(vuk_get_audio_info2(&now));
		EXPECT_EQ(now.samples_per_sec, c.info.samples_per_sec);
		EXPECT_EQ(now.speakers, c.info.speakers);
		EXPECT_EQ(now.max_buffering_ms, c.max_ms);
		EXPECT_EQ(now.fixed_buffering, c.info.fixed_buffering);
	}
	EXPECT_EQ(vuk->audio.state.max_buffering_ticks, 45);

	const vuk_audio_info info = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(vuk_reset_audio(&info));
	EXPECT_NE(
		last_settings().find("\tmax buffering:   960 milliseconds\n\tbuffering type:  dynamically increasing"),
		std::string::npos);
	// The plain call refuses a null record, while `vuk_reset_audio2` takes one as a request to
	// close audio.
	EXPECT_FALSE(vuk_reset_audio(nullptr));
}

TEST_F(reset_audio_test, ANullRecordLeavesTheCoreWithoutAudio)
{
	const vuk_audio_info2 info = {48000, SPEAKERS_STEREO, 0, false};
	ASSERT_TRUE(vuk_reset_audio2(&info));
	ASSERT_NE(vuk_get_audio(), nullptr);
	EXPECT_TRUE(vuk_reset_audio2(nullptr));
	EXPECT_EQ(vuk_get_audio(), nullptr);
	vuk_audio_info now = {};
	EXPECT_FALSE(vuk_get_audio_info(&now));
	EXPECT_FALSE(vuk_get_audio_info(nullptr));
}

TEST_F(reset_audio_test, RefusesAZeroRateBeforeClosingAnything)
{
	const vuk_audio_info2 info = {48000, SPEAKERS_STEREO, 0, false};
	ASSERT_TRUE(vuk_reset_audio2(&info));
	audio_t *output = vuk_get_audio();
	// Drops the settings text of the good reset, so that an empty `last_settings` below proves
	// that neither refused call got as far as logging its settings.
	log.clear();
	const vuk_audio_info2 zero = {0, SPEAKERS_STEREO, 1000, false};
	EXPECT_FALSE(vuk_reset_audio2(&zero));
	const vuk_audio_info zero_plain = {0, SPEAKERS_STEREO};
	EXPECT_FALSE(vuk_reset_audio(&zero_plain));
	EXPECT_EQ(count_logged(LOG_ERROR, "Invalid audio parameters specified"), 2u);
	EXPECT_EQ(last_settings(), "");
	EXPECT_EQ(vuk_get_audio(), output);
}

TEST_F(reset_audio_test, RefusesWhileAConsumerIsConnected)
{
	const vuk_audio_info2 info = {48000, SPEAKERS_STEREO, 0, false};
	ASSERT_TRUE(vuk_reset_audio2(&info));
	auto consumer = [](void *, size_t, audio_data *) {};
	ASSERT_TRUE(vuk_add_raw_audio_callback(0, nullptr, consumer, nullptr));
	const vuk_audio_info2 other = {44100, SPEAKERS_MONO, 0, false};
	EXPECT_FALSE(vuk_reset_audio2(&other));
	// Closing counts as a reset too, so a connected consumer also blocks the null record.
	EXPECT_FALSE(vuk_reset_audio2(nullptr));
	vuk_audio_info now = {};
	ASSERT_TRUE(vuk_get_audio_info(&now));
	EXPECT_EQ(now.samples_per_sec, 48000u);
	// The same function and parameter as in the add identify the consumer; once it is gone, the
	// reset refused above succeeds.
	vuk_remove_raw_audio_callback(0, consumer, nullptr);
	EXPECT_TRUE(vuk_reset_audio2(&other));
}

TEST_F(reset_audio_test, ASecondResetWarnsOfTheSignalAndConnectsOnce)
{
	const vuk_audio_info2 info = {48000, SPEAKERS_STEREO, 0, false};
	ASSERT_TRUE(vuk_reset_audio2(&info));
	EXPECT_EQ(count_logged(LOG_WARNING, "Signal declaration 'deduplication_changed' exists"), 0u);
	ASSERT_TRUE(vuk_reset_audio2(&info));
	EXPECT_EQ(count_logged(LOG_WARNING, "Signal declaration 'deduplication_changed' exists"), 1u);

	// Without the audio thread the change waits as a task: one connection queues one.
	ASSERT_TRUE(vuk_reset_audio2(nullptr));
	// Tasks left from before would spoil the count, which must show only what the signal queues.
	vuk->audio.tasks.clear();
	// Only the address of `marker` matters: it passes through the signal and the task as the
	// source pointer and is compared, not read as a source.
	int marker = 0;
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)));
	calldata_set_ptr(&pack.data, "source", &marker);
	signal_handler_signal(vuk_get_signal_handler(), "deduplication_changed", &pack.data);
	ASSERT_EQ(vuk->audio.tasks.size(), 1u);
	vuk->audio.tasks[0].function(vuk->audio.tasks[0].param);
	EXPECT_EQ(vuk->audio.state.dedup_source, reinterpret_cast<vuk_source *>(&marker));
	// Running the task by hand did not take it off the list. Clearing it keeps the marker's
	// address from staying queued after the test returns.
	vuk->audio.tasks.clear();
}

} // namespace
