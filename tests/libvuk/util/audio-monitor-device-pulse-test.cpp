// The PulseAudio playback device against a private server this test starts and stops: its own
// socket, null sinks only. Skipped when the server cannot start here.
#include <gtest/gtest.h>

#include "libvuk/log-capture.hpp"
#include "libvuk/util/audio-device-internal.hpp"
#include "libvuk/util/audio-monitor-playback-internal.hpp"
#include "libvuk/util/audio-monitoring.h"
#include "libvuk/util/platform.h"
#include "support/private-pulse-server.hpp"
#include "support/wait-until.hpp"

#include <fstream>

namespace {

using namespace libvuk::audio;

// One private server with two null sinks serves the whole suite, while each test gets its own
// backend connected to that server's address. Most of the tests work directly on the backend and
// the devices it opens; the last goes through audio_monitor_play, to follow a sink that disappears
// and returns. If the server is not running or the backend cannot be made, SetUp skips the test,
// so the test bodies can use the backend without checking it.
class PulseAudioDevice : public ::testing::Test {
      protected:
	static void SetUpTestSuite()
	{
		// The order matters: the listing test expects the sinks in this order, and the first one
		// is expected to be the server's default.
		server = new vuk_test::private_pulse_server(
			{"module-null-sink sink_name=vuk_test_sink sink_properties=device.description=VukTestSink",
			 "module-null-sink sink_name=vuk_surround rate=48000 channels=6 "
			 "channel_map=front-left,front-right,front-center,lfe,rear-left,rear-right "
			 "sink_properties=device.description=Surround"});
		// The outcome is not checked here; SetUp asks running() before each test and skips if the
		// start failed.
		server->start();
	}

	static void TearDownTestSuite()
	{
		delete server;
		server = nullptr;
	}

	void SetUp() override
	{
		backend = server->running() ? create_pulse_backend(server->address().c_str()) : nullptr;
		if (!backend)
			GTEST_SKIP() << "pulseaudio could not start a private server here";
	}

	static monitor_facts facts(const char *device)
	{
		return {"Mic", device, {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO}, 1.0f, false, false, 0,
			0,     0};
	}

	// Created and deleted by the suite hooks, so sinks loaded during one test are still there for
	// the next.
	static inline vuk_test::private_pulse_server *server = nullptr;
	std::unique_ptr<device_backend> backend;
};

TEST_F(PulseAudioDevice, ListsSinksByDescriptionAndName)
{
	std::vector<device_entry> devices;
	ASSERT_EQ(backend->enumerate(devices), 0);
	std::vector<std::pair<std::string, std::string>> listed;
	for (const device_entry &d : devices)
		listed.emplace_back(d.name, d.id);
	EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"VukTestSink", "vuk_test_sink"},
									    {"Surround", "vuk_surround"}}));

	// The public listing goes to the same server and can be stopped after the first.
	std::vector<std::string> ids;
	vuk_enum_audio_monitoring_devices(
		[](void *param, const char *, const char *id) {
			// The vector travels through param because a lambda used as a plain callback cannot
			// capture.
			static_cast<std::vector<std::string> *>(param)->push_back(id);
			return false;
		},
		&ids);
	EXPECT_EQ(ids, std::vector<std::string>{"vuk_test_sink"});
}

TEST_F(PulseAudioDevice, OpensDefaultAsTheServersDefaultSink)
{
	std::string id;
	ASSERT_EQ(backend->default_id(id), 0);
	EXPECT_EQ(id, "vuk_test_sink");
	// "default" is resolved on either side of the comparison, so swapping the arguments gives the
	// same answer.
	EXPECT_TRUE(audio_device_ids_match("default", "vuk_test_sink"));
	EXPECT_TRUE(audio_device_ids_match("vuk_test_sink", "default"));
	EXPECT_FALSE(audio_device_ids_match("default", "vuk_surround"));

	std::unique_ptr<playback_device> device;
	ASSERT_EQ(backend->open("default", device), 0);
	mix_format format;
	ASSERT_EQ(device->get_mix_format(format), 0);
	EXPECT_EQ(format.channels, 2u);
	EXPECT_EQ(format.channel_mask, uint32_t(front_left | front_right));
	EXPECT_EQ(backend->open("vuk_no_such_sink", device), ENODEV);
}

TEST_F(PulseAudioDevice, MapsChannelPositionsToMaskBits)
{
	std::unique_ptr<playback_device> device;
	ASSERT_EQ(backend->open("vuk_surround", device), 0);
	mix_format format;
	ASSERT_EQ(device->get_mix_format(format), 0);
	EXPECT_EQ(format.sample_rate, 48000u);
	EXPECT_EQ(format.channels, 6u);
	// The six positions in the sink's channel map set the six low bits, 0x3f; together with the
	// count of 6 this resolves to 5.1.
	EXPECT_EQ(format.channel_mask, 0x3fu);
	EXPECT_EQ(speaker_layout_from_mask(format.channel_mask, format.channels), SPEAKERS_5POINT1);
}

TEST_F(PulseAudioDevice, QueuesWrittenFramesAndPlaysThemOut)
{
	std::unique_ptr<playback_device> device;
	ASSERT_EQ(backend->open("vuk_surround", device), 0);
	const mix_format format = {48000, 6, 0x3f};
	ASSERT_EQ(device->initialize(1000000000, format), 0);
	uint32_t buffer = 0;
	ASSERT_EQ(device->get_buffer_size(buffer), 0);
	// The duration is in nanoseconds: 1000000000 is one second, so 48000 frames at 48 kHz.
	EXPECT_EQ(buffer, 48000u);
	ASSERT_EQ(device->get_render_client(), 0);
	ASSERT_EQ(device->start(), 0);

	float *data = nullptr;
	ASSERT_EQ(device->get_buffer(24000, data), 0);
	ASSERT_EQ(device->release_buffer(24000, true), 0);
	uint32_t queued = 0;
	// The server takes in the frames asynchronously, so the queue is polled until it reports
	// something.
	EXPECT_TRUE(vuk_test::wait_until([&] { return device->get_queued_frames(queued) == 0 && queued > 0; }));
	// The 4800 extra frames allow the reported queue to exceed the half second written by up to
	// 100 ms.
	EXPECT_LE(queued, 24000u + 4800u);
	// Falling below 4800 frames, or 100 ms, is enough to show that the sink is consuming the
	// stream; the test does not wait for exactly zero.
	EXPECT_TRUE(vuk_test::wait_until([&] { return device->get_queued_frames(queued) == 0 && queued < 4800; }));
	EXPECT_EQ(device->stop(), 0);
}

// A sink that goes away fails the stream; each later block tries the device once, and monitoring
// plays again when the sink is back.
TEST_F(PulseAudioDevice, RecoversASinkThatWasRemoved)
{
	std::string module;
	const std::string output = server->path() + "/module-index";
	// Used twice: to create the sink and, after its removal, to bring it back under the same name.
	// pactl prints the new module's index, which the shell redirects to the file.
	const auto load = [&] {
		return vuk_test::run_program(
			{"sh", "-c",
			 "pactl load-module module-null-sink sink_name=vuk_gone rate=48000 > '" + output + "'"});
	};
	if (!load())
		GTEST_SKIP() << "pactl is not available to remove a sink";
	std::ifstream index(output);
	// The index is what unload-module needs below to remove just this sink.
	std::getline(index, module);

	log_capture log;
	monitor_playback playback;
	std::vector<float> left(1024, 0.1f), right(1024, 0.1f);
	audio_data block = {};
	block.data[0] = reinterpret_cast<uint8_t *>(left.data());
	block.data[1] = reinterpret_cast<uint8_t *>(right.data());
	block.frames = 1024;
	audio_monitor_play(playback, facts("vuk_gone"), block, false);
	ASSERT_NE(playback.client, nullptr);

	ASSERT_TRUE(vuk_test::run_program({"pactl", "unload-module", module}));
	// The loss of the sink reaches the client with a delay, so blocks are played until one fails
	// and the client is reset.
	ASSERT_TRUE(vuk_test::wait_until([&] {
		audio_monitor_play(playback, facts("vuk_gone"), block, false);
		return playback.client == nullptr;
	}));
	// Counted after the reset, so that only lines from the two attempts below are compared.
	const size_t before = log.lines.size();
	audio_monitor_play(playback, facts("vuk_gone"), block, false);
	audio_monitor_play(playback, facts("vuk_gone"), block, false);
	// The code is the errno value in hexadecimal: 0x13 is 19, ENODEV on Linux.
	const std::string line = "[audio monitoring: 'Mic'] audio_monitor_init_device: Failed to get device: 00000013";
	ASSERT_EQ(log.lines.size(), before + 2);
	EXPECT_EQ(log.lines[before].text, line);
	EXPECT_EQ(log.lines[before + 1].text, line);

	ASSERT_TRUE(load());
	// A single block both reopens the device and plays, and success adds no line to the log.
	audio_monitor_play(playback, facts("vuk_gone"), block, false);
	EXPECT_NE(playback.client, nullptr);
	EXPECT_EQ(log.lines.size(), before + 2);
}

} // namespace
