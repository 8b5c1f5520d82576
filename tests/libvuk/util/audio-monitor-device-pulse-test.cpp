// The PulseAudio playback device against a private server this test starts and stops: its own
// socket, null sinks only. Skipped when the server cannot start here.
#include <gtest/gtest.h>

#include "libvuk/log-capture.hpp"
#include "libvuk/util/audio-device-internal.hpp"
#include "libvuk/util/audio-monitor-playback-internal.hpp"
#include "libvuk/util/audio-monitoring.h"
#include "libvuk/util/platform.h"
#include "libvuk/util/temp-folder.hpp"
#include "support/wait-until.hpp"

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace libvuk::audio;

// Runs a program with the test's environment; answers its pid, or -1. The program ends with the
// test process, also when the test crashes.
pid_t spawn(const std::vector<std::string> &args)
{
	std::vector<char *> argv;
	for (const std::string &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);
	const pid_t parent = getpid();
	const pid_t pid = fork();
	if (pid == 0) {
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		if (getppid() != parent)
			_exit(127);
		execvp(argv[0], argv.data());
		_exit(127);
	}
	return pid;
}

bool run(const std::vector<std::string> &args)
{
	const pid_t pid = spawn(args);
	int status = 0;
	return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class PulseAudioDevice : public ::testing::Test {
      protected:
	static void SetUpTestSuite()
	{
		folder = new temp_folder;
		socket = "unix:" + folder->path("native");
		setenv("HOME", folder->path().c_str(), 1);
		setenv("XDG_RUNTIME_DIR", folder->path().c_str(), 1);
		setenv("PULSE_RUNTIME_PATH", folder->path("run").c_str(), 1);
		setenv("PULSE_STATE_PATH", folder->path("state").c_str(), 1);
		setenv("PULSE_SERVER", socket.c_str(), 1);
		server = spawn(
			{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
			 "--disable-shm=yes", "--log-target=file:" + folder->path("server.log"), "-L",
			 "module-native-protocol-unix socket=" + folder->path("native") + " auth-anonymous=1", "-L",
			 "module-null-sink sink_name=vuk_test_sink sink_properties=device.description=VukTestSink",
			 "-L",
			 "module-null-sink sink_name=vuk_surround rate=48000 channels=6 "
			 "channel_map=front-left,front-right,front-center,lfe,rear-left,rear-right "
			 "sink_properties=device.description=Surround"});
		if (server > 0)
			vuk_test::wait_until(
				[] { return create_pulse_backend(socket.c_str()) != nullptr || exited(); });
	}

	static bool exited()
	{
		int status;
		if (server > 0 && waitpid(server, &status, WNOHANG) == server)
			server = -1;
		return server <= 0;
	}

	static void TearDownTestSuite()
	{
		if (server > 0) {
			kill(server, SIGTERM);
			waitpid(server, nullptr, 0);
		}
		unsetenv("PULSE_SERVER");
		delete folder;
	}

	void SetUp() override
	{
		backend = server > 0 ? create_pulse_backend(socket.c_str()) : nullptr;
		if (!backend)
			GTEST_SKIP() << "pulseaudio could not start a private server here";
	}

	static monitor_facts facts(const char *device)
	{
		return {"Mic", device, {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO}, 1.0f, false, false, 0,
			0,     0};
	}

	static inline temp_folder *folder = nullptr;
	static inline std::string socket;
	static inline pid_t server = -1;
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
	EXPECT_EQ(buffer, 48000u);
	ASSERT_EQ(device->get_render_client(), 0);
	ASSERT_EQ(device->start(), 0);

	float *data = nullptr;
	ASSERT_EQ(device->get_buffer(24000, data), 0);
	ASSERT_EQ(device->release_buffer(24000, true), 0);
	uint32_t queued = 0;
	EXPECT_TRUE(vuk_test::wait_until([&] { return device->get_queued_frames(queued) == 0 && queued > 0; }));
	EXPECT_LE(queued, 24000u + 4800u);
	EXPECT_TRUE(vuk_test::wait_until([&] { return device->get_queued_frames(queued) == 0 && queued < 4800; }));
	EXPECT_EQ(device->stop(), 0);
}

// A sink that goes away fails the stream; each later block tries the device once, and monitoring
// plays again when the sink is back.
TEST_F(PulseAudioDevice, RecoversASinkThatWasRemoved)
{
	std::string module;
	const std::string output = folder->path("module-index");
	const auto load = [&] {
		return run({"sh", "-c",
			    "pactl load-module module-null-sink sink_name=vuk_gone rate=48000 > '" + output + "'"});
	};
	if (!load())
		GTEST_SKIP() << "pactl is not available to remove a sink";
	module = folder->read("module-index");
	module.erase(module.find_last_not_of("\n") + 1);

	log_capture log;
	monitor_playback playback;
	std::vector<float> left(1024, 0.1f), right(1024, 0.1f);
	audio_data block = {};
	block.data[0] = reinterpret_cast<uint8_t *>(left.data());
	block.data[1] = reinterpret_cast<uint8_t *>(right.data());
	block.frames = 1024;
	audio_monitor_play(playback, facts("vuk_gone"), block, false);
	ASSERT_NE(playback.client, nullptr);

	ASSERT_TRUE(run({"pactl", "unload-module", module}));
	ASSERT_TRUE(vuk_test::wait_until([&] {
		audio_monitor_play(playback, facts("vuk_gone"), block, false);
		return playback.client == nullptr;
	}));
	const size_t before = log.lines.size();
	audio_monitor_play(playback, facts("vuk_gone"), block, false);
	audio_monitor_play(playback, facts("vuk_gone"), block, false);
	const std::string line = "[audio monitoring: 'Mic'] audio_monitor_init_device: Failed to get device: 00000013";
	ASSERT_EQ(log.lines.size(), before + 2);
	EXPECT_EQ(log.lines[before].text, line);
	EXPECT_EQ(log.lines[before + 1].text, line);

	ASSERT_TRUE(load());
	audio_monitor_play(playback, facts("vuk_gone"), block, false);
	EXPECT_NE(playback.client, nullptr);
	EXPECT_EQ(log.lines.size(), before + 2);
}

} // namespace
