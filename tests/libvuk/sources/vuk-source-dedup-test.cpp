// Deduplication of audio-output captures: "default" compared through the playback devices' own
// default id, the core told once per change, and the "activate" re-check connected once.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/core/vuk-core-internal.hpp"
#include "libvuk/audio/monitoring-devices-fixture.hpp"
#include "support/signal-recorder.hpp"
#include "support/wait-until.hpp"

namespace {

class source_dedup_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		monitoring_test::serve_null_device("desk");
		const vuk_audio_info2 info = {48000, SPEAKERS_STEREO, 0, false};
		ASSERT_TRUE(vuk_reset_audio2(&info));
		ASSERT_TRUE(vuk_set_audio_monitoring_device("Desk", "desk"));
		vuk_source_info type =
			test_input_type("dedup_capture", VUK_SOURCE_AUDIO | VUK_SOURCE_AUDIO_OUTPUT_CAPTURE);
		vuk_register_source(&type);
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "device_id", "default");
		capture = vuk_source_create("dedup_capture", "Loopback", settings, nullptr);
		vuk_data_release(settings);
	}

	void TearDown() override
	{
		vuk_source_release(capture);
		core_test::TearDown();
		monitoring_test::restore_devices();
	}

	std::vector<void *> announced() const
	{
		std::vector<void *> sources;
		for (const vuk_test::recorded_signal &signal : recorder.signals())
			sources.push_back(signal.source);
		return sources;
	}

	vuk_source *capture = nullptr;
	vuk_test::signal_recorder recorder;
};

const char *const applied = "Device for 'Audio Output Capture' source Loopback is also used for audio monitoring.\n"
			    "Deduplication logic is being applied to all monitored sources.";

TEST_F(source_dedup_test, TheDefaultDeviceIsComparedByItsCurrentId)
{
	recorder.listen(vuk_get_signal_handler(), "core", {"deduplication_changed"});
	vuk_source_audio_output_capture_device_changed(capture, "default");
	vuk_source_audio_output_capture_device_changed(capture, "default");
	EXPECT_EQ(announced(), (std::vector<void *>{capture, capture}));
	EXPECT_EQ(count_logged(LOG_INFO, applied), 2u);
	ASSERT_TRUE(vuk_test::wait_until([&] { return vuk->audio.state.dedup_source == capture; }));

	// Shown again, the source looks at its device once, however often it was set.
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)));
	calldata_set_ptr(&pack.data, "source", capture);
	signal_handler_signal(vuk_source_get_signal_handler(capture), "activate", &pack.data);
	EXPECT_EQ(announced().size(), 3u);

	// The system's default moved elsewhere: the capture no longer hears the monitor.
	monitoring_test::serve_null_device("speakers");
	vuk_source_audio_output_capture_device_changed(capture, "default");
	EXPECT_EQ(announced().back(), nullptr);
	EXPECT_EQ(count_logged(LOG_INFO, "Deduplication logic stopped."), 1u);
	ASSERT_TRUE(vuk_test::wait_until([&] { return vuk->audio.state.dedup_source == nullptr; }));
	// Disconnected: another activation changes nothing.
	signal_handler_signal(vuk_source_get_signal_handler(capture), "activate", &pack.data);
	EXPECT_EQ(announced().size(), 4u);
}

TEST_F(source_dedup_test, OnlyAudioOutputCapturesWithAMonitoringDeviceTakePart)
{
	recorder.listen(vuk_get_signal_handler(), "core", {"deduplication_changed"});
	vuk_source_info type = test_input_type("dedup_plain", VUK_SOURCE_AUDIO);
	vuk_register_source(&type);
	vuk_source *plain = vuk_source_create("dedup_plain", "Microphone", nullptr, nullptr);
	vuk_source_audio_output_capture_device_changed(plain, "desk");
	// A device that is not the monitoring one, with no deduplication running: nothing.
	vuk_source_audio_output_capture_device_changed(capture, "other");
	EXPECT_TRUE(announced().empty());
	EXPECT_EQ(count_logged(LOG_INFO, applied), 0u);
	vuk_source_release(plain);
}

} // namespace
