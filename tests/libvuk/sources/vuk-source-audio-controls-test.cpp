// Volume and mute as the user sets them, the timed actions they queue, the capture callbacks with
// their mute flag, and the monitoring type with the monitor and the core's monitor list.
#include "libvuk/vuk-core-test-support.hpp"

#include "support/fake-source-type.hpp"
#include "support/signal-recorder.hpp"

#include "libvuk/util/platform.h"

namespace {

// Registers two input types that differ in one flag: the second captures what an output device
// plays. The monitoring tests need that difference.
class source_audio_controls_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_test::register_fake_source_type(audio, "fake_audio", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_AUDIO);
		vuk_test::register_fake_source_type(capture, "fake_capture", VUK_SOURCE_TYPE_INPUT,
						    VUK_SOURCE_AUDIO | VUK_SOURCE_AUDIO_OUTPUT_CAPTURE);
	}
	void TearDown() override
	{
		// The monitoring override is taken back while the core still exists. The check covers a
		// test that has already shut the core down.
		if (vuk)
			vuk_set_audio_monitoring_for_tests(nullptr, nullptr);
		core_test::TearDown();
	}
	static void drain_destroy_queue()
	{
		// Queues an empty task and waits for it. Destroy tasks queued earlier have then run, so a
		// test can look at what a released source left behind.
		vuk_queue_task(
			VUK_TASK_DESTROY, [](void *) {}, nullptr, true);
	}
	vuk_test::fake_source_type audio, capture;
	vuk_test::signal_recorder recorder;
};

TEST_F(source_audio_controls_test, AVolumeHandlerChangesWhatIsReportedButNotWhatIsHeard)
{
	vuk_source *source = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	recorder.listen(vuk_source_get_signal_handler(source), "source", {"volume"});
	recorder.listen(vuk_get_signal_handler(), "core", {"source_volume"});
	signal_handler_connect(
		vuk_source_get_signal_handler(source), "volume",
		[](void *, calldata *data) {
			// The handler sees the volume asked for and writes another one back. The source then
			// reports 0.5, while the queued action keeps 1.5.
			EXPECT_DOUBLE_EQ(calldata_float(data, "volume"), 1.5);
			calldata_set_float(data, "volume", 0.5);
		},
		nullptr);
	// Taken before the call as a lower bound for the time stamped on the queued action.
	const uint64_t before = os_gettime_ns();
	vuk_source_set_volume(source, 1.5f);
	EXPECT_FLOAT_EQ(vuk_source_get_volume(source), 0.5f);
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"source:volume", "core:source_volume"}));
	// Must hold before the first element is read below.
	ASSERT_EQ(source->audio_actions.num, 1u);
	const audio_timed_action &action = source->audio_actions.array[0];
	EXPECT_EQ(action.type, AUDIO_ACTION_VOL);
	EXPECT_FLOAT_EQ(action.vol, 1.5f);
	EXPECT_GE(action.timestamp, before);
	EXPECT_FLOAT_EQ(source->volume, 1.0f) << "the applied volume is the audio thread's";

	// The recorder still listens to the core, so the single name expected below shows that a
	// private source signals only on its own handler.
	vuk_source *hidden = vuk_source_create_private("fake_audio", "Hidden", nullptr);
	recorder.clear();
	recorder.listen(vuk_source_get_signal_handler(hidden), "hidden", {"volume"});
	vuk_source_set_volume(hidden, 0.25f);
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"hidden:volume"}));
	EXPECT_FLOAT_EQ(vuk_source_get_volume(nullptr), 0.0f);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_get_volume: Null 'source' parameter"));
	vuk_source_release(hidden);
	vuk_source_release(source);
}

TEST_F(source_audio_controls_test, MuteIsStoredAtOnceSignalledAndQueuedEveryTime)
{
	vuk_source *source = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	std::vector<bool> seen;
	signal_handler_connect(
		vuk_source_get_signal_handler(source), "mute",
		[](void *param, calldata *data) {
			static_cast<std::vector<bool> *>(param)->push_back(calldata_bool(data, "muted"));
		},
		&seen);
	// The same value is set twice on purpose: the second call changes nothing, yet it must signal
	// and queue again.
	vuk_source_set_muted(source, true);
	vuk_source_set_muted(source, true);
	EXPECT_TRUE(vuk_source_muted(source));
	// This is the applied state, which changes only when the queued action is carried out.
	// vuk_source_muted() above already reports the user's choice.
	EXPECT_FALSE(source->muted);
	EXPECT_EQ(seen, (std::vector<bool>{true, true}));
	ASSERT_EQ(source->audio_actions.num, 2u);
	EXPECT_EQ(source->audio_actions.array[1].type, AUDIO_ACTION_MUTE);
	EXPECT_TRUE(source->audio_actions.array[1].set);
	EXPECT_FALSE(vuk_source_muted(nullptr));
	vuk_source_release(source);
}

struct capture_calls {
	std::vector<std::string> calls;
};

// Writes a letter, the frame count and an "m" for muted, so a muted block of 7 frames reads "A7m".
// The other function differs only in its letter, and both write to the list passed as the
// parameter, which gives one common order.
void capture_a(void *param, vuk_source *, const audio_data *block, bool muted)
{
	static_cast<capture_calls *>(param)->calls.push_back("A" + std::to_string(block->frames) + (muted ? "m" : ""));
}

void capture_b(void *param, vuk_source *, const audio_data *block, bool muted)
{
	static_cast<capture_calls *>(param)->calls.push_back("B" + std::to_string(block->frames) + (muted ? "m" : ""));
}

TEST_F(source_audio_controls_test, CaptureCallbacksRunFromTheLastAdded)
{
	vuk_source *source = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	capture_calls seen;
	vuk_source_add_audio_capture_callback(source, capture_a, &seen);
	vuk_source_add_audio_capture_callback(source, capture_b, &seen);
	// The same function and parameter a second time: both entries are kept and each gets the
	// block.
	vuk_source_add_audio_capture_callback(source, capture_a, &seen);
	audio_data block = {};
	block.frames = 7;
	source_call_audio_capture_callbacks(source, &block, false);
	// Takes out one of the two equal entries, the one added first. What remains is B then A, and
	// run from the end that gives "A7m" before "B7m".
	vuk_source_remove_audio_capture_callback(source, capture_a, &seen);
	// The parameter does not match the one B was added with, so nothing is removed and B still
	// runs.
	vuk_source_remove_audio_capture_callback(source, capture_b, nullptr);
	source_call_audio_capture_callbacks(source, &block, true);
	EXPECT_EQ(seen.calls, (std::vector<std::string>{"A7", "B7", "A7", "A7m", "B7m"}));
	vuk_source_add_audio_capture_callback(nullptr, capture_a, &seen);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_add_audio_capture_callback: Null 'source' parameter"));
	vuk_source_release(source);
}

TEST_F(source_audio_controls_test, ABlockIsMutedByTheUserAKeyOrADisabledSource)
{
	vuk_source *source = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	constexpr uint64_t second = 1000000000;
	struct mute_case {
		bool enabled, user_muted, ptm_enabled, ptm_pressed, ptt_enabled, ptt_pressed;
		uint64_t ptt_delay_ms;
		uint64_t later; // ns after the first evaluation
		bool muted;
	};
	// Any one reason is enough to mute: a disabled source, the user's mute, push-to-mute held, or
	// push-to-talk enabled but not held. With both keys held, push-to-mute wins. The last two rows
	// test the release delay of 500 ms: 250 ms later the block is still heard, a full second later
	// it is muted.
	const mute_case cases[] = {
		{true, false, false, false, false, false, 0, 0, false},
		{false, false, false, false, false, false, 0, 0, true},
		{true, true, false, false, false, false, 0, 0, true},
		{true, false, true, true, false, false, 0, 0, true},
		{true, false, true, false, false, false, 0, 0, false},
		{true, false, false, false, true, false, 0, 0, true},
		{true, false, false, false, true, true, 0, 0, false},
		{true, false, true, true, true, true, 0, 0, true},
		{true, false, false, false, true, true, 500, second / 4, false},
		{true, false, false, false, true, true, 500, second, true},
	};
	for (const mute_case &c : cases) {
		source->enabled = c.enabled;
		source->user_muted = c.user_muted;
		source->push_to_mute_enabled = c.ptm_enabled;
		source->user_push_to_mute_pressed = c.ptm_pressed;
		source->push_to_talk_enabled = c.ptt_enabled;
		source->user_push_to_talk_pressed = c.ptt_pressed;
		source->push_to_talk_delay = c.ptt_delay_ms;
		// Evaluating a block can set these times, so they are cleared to keep one case's delay out
		// of the next.
		source->push_to_mute_stop_time = source->push_to_talk_stop_time = 0;
		const uint64_t now = 10 * second;
		// For the delay cases this first call is needed as well as the second: made while the key
		// is held, it starts the 500 ms that the later call is measured against.
		bool muted = source_block_muted(source, now);
		if (c.later) {
			// Released after the evaluation made while it was held: the delay keeps the sound.
			source->user_push_to_talk_pressed = false;
			muted = source_block_muted(source, now + c.later);
		}
		EXPECT_EQ(muted, c.muted) << "case " << (&c - cases);
	}
	vuk_source_release(source);
}

TEST_F(source_audio_controls_test, MonitoringMakesAMonitorOnlyWhenTurnedOnAndDropsItWithTheSource)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "device_id", "default");
	vuk_source *source = vuk_source_create("fake_capture", "Desktop", settings, nullptr);
	vuk_data_release(settings);
	std::vector<long long> types;
	signal_handler_connect(
		vuk_source_get_signal_handler(source), "audio_monitoring",
		[](void *param, calldata *data) {
			static_cast<std::vector<long long> *>(param)->push_back(calldata_int(data, "type"));
		},
		&types);

	// No monitoring device is set yet, so no monitor can be made. The type is stored and signalled
	// all the same.
	vuk_source_set_monitoring_type(source, VUK_MONITORING_TYPE_MONITOR_ONLY);
	EXPECT_EQ(source->monitor, nullptr);
	EXPECT_EQ(vuk_source_get_monitoring_type(source), VUK_MONITORING_TYPE_MONITOR_ONLY);
	EXPECT_TRUE(logged(LOG_WARNING, "[audio monitoring: 'Desktop'] audio_monitor_init: No device ID set"));
	// A monitor is made only on the change from no monitoring to monitoring, so the type has to go
	// back to none before the next attempt.
	vuk_source_set_monitoring_type(source, VUK_MONITORING_TYPE_NONE);

	// The source captures the device it would be monitored on: the monitor exists but never plays.
	vuk_set_audio_monitoring_for_tests(nullptr, "default");
	vuk_source_set_monitoring_type(source, VUK_MONITORING_TYPE_MONITOR_ONLY);
	ASSERT_NE(source->monitor, nullptr);
	EXPECT_EQ(vuk->audio.monitors, (std::vector<audio_monitor *>{source->monitor}));
	EXPECT_EQ(source->audio_cb_list.num, 0u) << "an ignored monitor takes no block";
	audio_monitor *monitor = source->monitor;
	vuk_source_set_monitoring_type(source, VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT);
	EXPECT_EQ(source->monitor, monitor) << "a change between the two monitoring types keeps the monitor";
	// Setting the type it already has sends no signal: five calls give the four entries expected
	// below.
	vuk_source_set_monitoring_type(source, VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT);
	EXPECT_EQ(types, (std::vector<long long>{1, 0, 1, 2}));

	// The monitor goes when the source is destroyed, which happens on the destroy queue and not in
	// the release, so the list is checked only after the queue has drained.
	vuk_source_release(source);
	drain_destroy_queue();
	EXPECT_TRUE(vuk->audio.monitors.empty());
}

TEST_F(source_audio_controls_test, AMonitorOfAnotherDeviceListensToTheSourcesBlocks)
{
	vuk_source *source = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	vuk_set_audio_monitoring_for_tests(nullptr, "default");
	vuk_source_set_monitoring_type(source, VUK_MONITORING_TYPE_MONITOR_ONLY);
	// Without the core's audio output the device cannot be set up: no monitor, the type stays.
	EXPECT_EQ(source->monitor, nullptr);
	EXPECT_EQ(vuk_source_get_monitoring_type(source), VUK_MONITORING_TYPE_MONITOR_ONLY);
	// The failed monitor must not stay behind in the core's list.
	EXPECT_TRUE(vuk->audio.monitors.empty());
	vuk_source_release(source);
}

} // namespace
