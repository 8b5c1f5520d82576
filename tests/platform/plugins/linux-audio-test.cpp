// The linux-audio module's capture types: registered under every saved id, a "device_id" list with
// "default" and the server's devices by description, silence in real time while no sound server
// answers, and a connection made when a server appears and again after it restarts.
#include "plugins-fixture.hpp"
#include "support/private-pulse-server.hpp"
#include "support/wait-until.hpp"

#include "libvuk/vuk-properties.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

namespace {

// Runs capture sources against two states of the sound server: a socket path where nothing can
// listen, and a private server that the cases stop and start themselves. A source is watched from
// three sides: an audio callback that counts frames and notes any non-zero sample, the state line
// in its properties, and the lines it logs. Sources connect and retry on their own time, so the
// cases wait for a state with a time limit before they check what follows from it. This first
// fixture changes the process environment, so it puts the old value back afterwards.
class linux_audio : public plugin_test::plugin_core {
      protected:
	// No server can answer at this address, whatever runs on the machine.
	void SetUp() override
	{
		const char *previous = getenv("PULSE_SERVER");
		// The text is copied because the setenv below may invalidate the storage getenv returned.
		saved_server = previous ? previous : "";
		// An unset variable and an empty one both leave saved_server empty; this flag lets
		// TearDown unset the one and restore the other.
		had_server = previous != nullptr;
		setenv("PULSE_SERVER", "unix:/nonexistent/vuk-linux-audio-test", 1);
		plugin_core::SetUp();
	}
	void TearDown() override
	{
		// The core goes down while the variable still names the dead address, so no source of this
		// case can turn to the machine's own server on the way out.
		plugin_core::TearDown();
		if (had_server)
			setenv("PULSE_SERVER", saved_server.c_str(), 1);
		else
			unsetenv("PULSE_SERVER");
	}

	std::string saved_server;
	bool had_server = false;
};

// Written by the audio callback while the test body polls it, hence the atomics. Neither field is
// ever reset: loud covers every block since the callback was added.
struct linux_audio_blocks {
	std::atomic<uint64_t> frames{0};
	std::atomic<bool> loud{false};
};

void count_linux_audio_block(void *param, vuk_source *, const audio_data *audio, bool)
{
	auto *blocks = static_cast<linux_audio_blocks *>(param);
	const auto *samples = reinterpret_cast<const float *>(audio->data[0]);
	// Only the first plane is scanned, as floats. A block without one is not loud, but its frames
	// still count.
	for (uint32_t i = 0; samples && i < audio->frames; i++)
		if (samples[i] != 0.0f)
			blocks->loud = true;
	// Added after the scan, so a waiter that sees these frames also sees whether they were loud.
	blocks->frames += audio->frames;
}

TEST_F(linux_audio, RegistersEveryCaptureIdWithADefaultDevice)
{
	struct capture_case {
		const char *id;
		bool output;
		bool offered; // the ids of older collections load but are not offered for new sources
	};
	for (const capture_case &type :
	     {capture_case{"wasapi_output_capture", true, true}, capture_case{"wasapi_input_capture", false, true},
	      capture_case{"pulse_output_capture", true, false}, capture_case{"pulse_input_capture", false, false}}) {
		SCOPED_TRACE(type.id);
		const uint32_t flags = vuk_get_source_output_flags(type.id);
		EXPECT_TRUE(flags & VUK_SOURCE_AUDIO);
		EXPECT_EQ(bool(flags & VUK_SOURCE_AUDIO_OUTPUT_CAPTURE), type.output);
		// The flag means the opposite of offered: the two pulse ids must carry it and still answer
		// with flags, defaults and properties.
		EXPECT_EQ(!(flags & VUK_SOURCE_CAP_DISABLED), type.offered);
		vuk_data *defaults = vuk_get_source_defaults(type.id);
		EXPECT_STREQ(vuk_data_get_string(defaults, "device_id"), "default");
		vuk_data_release(defaults);
		vuk_properties *props = vuk_get_source_properties(type.id);
		vuk_property *devices = vuk_properties_get(props, "device_id");
		ASSERT_NE(devices, nullptr);
		// With no server to ask, the list is exactly the one fixed entry.
		ASSERT_EQ(vuk_property_list_item_count(devices), 1u);
		EXPECT_STREQ(vuk_property_list_item_string(devices, 0), "default");
		vuk_properties_destroy(props);
	}
}

TEST_F(linux_audio, WithoutAServerThePropertiesSayTheSourceIsSilent)
{
	for (const char *id : {"wasapi_output_capture", "wasapi_input_capture"}) {
		SCOPED_TRACE(id);
		vuk_properties *props = vuk_get_source_properties(id);
		plugin_test::expect_warning_text(
			props, "no_server",
			"No sound server answers; retrying. The source captures silence until one does.");
		vuk_properties_destroy(props);
	}
}

TEST_F(linux_audio, WithoutAServerACaptureSourcePlaysSilenceAndFollowsItsDevice)
{
	ASSERT_EQ(reset_video(64, 64, 64, 64, VIDEO_FORMAT_BGRA), VIDEO_OUTPUT_SUCCESS);
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "device_id", "default");
	// Uses one of the ids that are no longer offered, so this also shows that such an id still
	// creates a working source.
	vuk_source *desktop = create_source("pulse_output_capture", "Desktop Audio", settings);
	ASSERT_NE(desktop, nullptr);
	linux_audio_blocks blocks;
	vuk_source_add_audio_capture_callback(desktop, count_linux_audio_block, &blocks);
	vuk_set_output_source(1, desktop);
	// Silence has to arrive as blocks, not as an absence of them: 4800 frames would be a tenth of
	// a second at 48 kHz.
	EXPECT_TRUE(vuk_test::wait_until([&] { return blocks.frames.load() >= 4800; }));

	vuk_data_set_string(settings, "device_id", "alsa_output.gone");
	vuk_source_update(desktop, settings);
	// Taken after the update, so the wait asks for new frames: with 6000 counted by now, it ends
	// at 10800.
	const uint64_t before = blocks.frames.load();
	EXPECT_TRUE(vuk_test::wait_until([&] { return blocks.frames.load() >= before + 4800; }));
	vuk_data_release(settings);
	vuk_set_output_source(1, nullptr);
	// The callback holds the address of a local, so it must be gone before the function returns.
	vuk_source_remove_audio_capture_callback(desktop, count_linux_audio_block, &blocks);
	EXPECT_FALSE(blocks.loud);
}

// A private server with one sink and one source of known descriptions; the core is started after
// the server's address is in the environment.
class linux_audio_server : public plugin_test::plugin_core {
      protected:
	void SetUp() override
	{
		plugin_core::SetUp();
		// A skip in SetUp keeps GoogleTest from running the body, while TearDown still runs.
		if (!server.start())
			GTEST_SKIP() << "pulseaudio could not start a private server here";
	}

	// PulseAudio gives each sink a monitor source, so vuk_desk also brings vuk_desk.monitor, which
	// the cases capture from.
	vuk_test::private_pulse_server server{
		{"module-null-sink sink_name=vuk_desk sink_properties=device.description=DeskSpeakers",
		 "module-null-source source_name=vuk_mic description=StudioMic"}};
};

// Pairs of the text shown and the value saved, in list order; empty when there is no such
// property.
std::vector<std::pair<std::string, std::string>> listed_devices(vuk_properties *props)
{
	std::vector<std::pair<std::string, std::string>> items;
	vuk_property *devices = vuk_properties_get(props, "device_id");
	for (size_t i = 0; devices && i < vuk_property_list_item_count(devices); i++)
		items.emplace_back(vuk_property_list_item_name(devices, i), vuk_property_list_item_string(devices, i));
	return items;
}

// The description of the state line the properties show, or "" when there is none.
std::string state_line(vuk_properties *props)
{
	// The property's name goes in front of its text, so one comparison checks both which state is
	// shown and how it is worded.
	for (const char *name : {"no_server", "no_device", "connected"})
		if (vuk_property *line = vuk_properties_get(props, name))
			return std::string(name) + ": " + vuk_property_description(line);
	return "";
}

std::string source_state_line(vuk_source *source)
{
	vuk_properties *props = vuk_source_properties(source);
	// The line is copied into a string before the properties that own the description are
	// destroyed.
	std::string line = state_line(props);
	vuk_properties_destroy(props);
	return line;
}

// Counts whole lines equal to the text, at info and warning level; a longer line that merely
// contains it adds nothing.
size_t count_log_lines(const log_capture &log, const std::string &text)
{
	size_t count = 0;
	for (int level : {LOG_INFO, LOG_WARNING})
		for (const std::string &line : log.texts(level))
			count += line == text;
	return count;
}

TEST_F(linux_audio_server, ListsSourcesAndSinkMonitorsByTheirDescriptions)
{
	using devices = std::vector<std::pair<std::string, std::string>>;
	vuk_properties *output = vuk_get_source_properties("wasapi_output_capture");
	// The exact list also proves that the microphone is not offered as an output.
	EXPECT_EQ(listed_devices(output),
		  (devices{{"Default", "default"}, {"Monitor of DeskSpeakers", "vuk_desk.monitor"}}));
	EXPECT_EQ(vuk_properties_get(output, "no_server"), nullptr);
	vuk_properties_destroy(output);

	vuk_properties *input = vuk_get_source_properties("wasapi_input_capture");
	devices listed = listed_devices(input);
	// The order of the server's devices is not relied on, so only they are sorted; the default
	// entry must already be first.
	std::sort(listed.begin() + 1, listed.end());
	EXPECT_EQ(listed, (devices{{"Default", "default"},
				   {"Monitor of DeskSpeakers", "vuk_desk.monitor"},
				   {"StudioMic", "vuk_mic"}}));
	vuk_properties_destroy(input);
}

TEST_F(linux_audio_server, CapturesASinksMonitorAndKeepsTheChosenDeviceWhileTheServerIsAway)
{
	ASSERT_EQ(reset_video(64, 64, 64, 64, VIDEO_FORMAT_BGRA), VIDEO_OUTPUT_SUCCESS);
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "device_id", "vuk_desk.monitor");
	vuk_source *desktop = create_source("wasapi_output_capture", "Desktop Audio", settings);
	vuk_data_release(settings);
	ASSERT_NE(desktop, nullptr);
	linux_audio_blocks blocks;
	vuk_source_add_audio_capture_callback(desktop, count_linux_audio_block, &blocks);
	vuk_set_output_source(1, desktop);
	ASSERT_TRUE(vuk_test::wait_until(
		[&] { return source_state_line(desktop) == "connected: Connected to the sound server."; }));

	// Noise played into the sink comes back through its monitor.
	const pid_t player = vuk_test::spawn_program({"sh", "-c",
						      "exec pacat --playback --raw --device=vuk_desk --format=s16le "
						      "--rate=48000 --channels=2 < /dev/urandom"});
	ASSERT_GT(player, 0);
	EXPECT_TRUE(vuk_test::wait_until([&] { return blocks.loud.load(); }));
	// The shell was replaced through exec, so this pid is the player itself and the signal ends
	// the noise.
	kill(player, SIGTERM);
	// Reaps the child, which would otherwise stay as a zombie.
	waitpid(player, nullptr, 0);

	server.stop();
	ASSERT_TRUE(vuk_test::wait_until([&] {
		return source_state_line(desktop) ==
		       "no_server: No sound server answers; retrying. The source captures silence until one does.";
	}));
	vuk_properties *props = vuk_source_properties(desktop);
	const auto listed = listed_devices(props);
	vuk_properties_destroy(props);
	// The server can no longer describe the device, so its saved name stands in as the text shown
	// too.
	EXPECT_NE(std::find(listed.begin(), listed.end(),
			    std::pair<std::string, std::string>{"vuk_desk.monitor", "vuk_desk.monitor"}),
		  listed.end());
	vuk_data *kept = vuk_source_get_settings(desktop);
	EXPECT_STREQ(vuk_data_get_string(kept, "device_id"), "vuk_desk.monitor");
	vuk_data_release(kept);
	// Silence goes on in real time while the server is away.
	const uint64_t before = blocks.frames.load();
	EXPECT_TRUE(vuk_test::wait_until([&] { return blocks.frames.load() >= before + 4800; }));
	vuk_set_output_source(1, nullptr);
	vuk_source_remove_audio_capture_callback(desktop, count_linux_audio_block, &blocks);
}

TEST_F(linux_audio_server, ConnectsWhenTheServerAppearsAndAgainAfterItRestarts)
{
	// The fixture has already started the server, and this case must begin without one.
	server.stop();
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "device_id", "vuk_mic");
	vuk_source *mic = create_source("wasapi_input_capture", "Mic", settings);
	vuk_data_release(settings);
	ASSERT_NE(mic, nullptr);
	const std::string gone = "[audio capture: 'Mic'] No sound server answers; retrying";
	const std::string back = "[audio capture: 'Mic'] Connected to the sound server, capturing 'vuk_mic'";
	ASSERT_TRUE(vuk_test::wait_until([&] { return count_log_lines(log, gone) == 1; }));
	EXPECT_EQ(source_state_line(mic),
		  "no_server: No sound server answers; retrying. The source captures silence until one does.");

	for (size_t round = 1; round <= 2; round++) {
		SCOPED_TRACE(round);
		ASSERT_TRUE(server.start());
		// Round 1 waits for one connected line and then a second line of loss, round 2 for two and
		// three. A line logged at every retry would overshoot these exact counts.
		ASSERT_TRUE(vuk_test::wait_until([&] { return count_log_lines(log, back) == round; }));
		// Read once without waiting, so the state must already have changed when the line is
		// logged.
		EXPECT_EQ(source_state_line(mic), "connected: Connected to the sound server.");
		server.stop();
		ASSERT_TRUE(vuk_test::wait_until([&] { return count_log_lines(log, gone) == round + 1; }));
	}
	// One line each way: a server that stays away is not logged again at every try.
	EXPECT_EQ(count_log_lines(log, gone), 3u);
	EXPECT_EQ(count_log_lines(log, back), 2u);
}

TEST_F(linux_audio_server, SaysWhenTheServerHasNoSuchDevice)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "device_id", "vuk_unplugged");
	vuk_source *mic = create_source("wasapi_input_capture", "Mic", settings);
	vuk_data_release(settings);
	// Here a server does answer, so the source must report the missing device and not a missing
	// server.
	ASSERT_TRUE(vuk_test::wait_until([&] {
		return count_log_lines(log, "[audio capture: 'Mic'] The sound server has no device 'vuk_unplugged'; "
					    "retrying") == 1;
	}));
	EXPECT_EQ(source_state_line(mic), "no_device: The sound server has no such device now; retrying. The "
					  "source captures silence until it is back.");
	// Plugged in later, it is captured.
	ASSERT_TRUE(vuk_test::run_program({"pactl", "load-module", "module-null-source", "source_name=vuk_unplugged"}));
	// Nothing updates the source after the device is loaded; its own retry has to find it.
	EXPECT_TRUE(vuk_test::wait_until(
		[&] { return source_state_line(mic) == "connected: Connected to the sound server."; }));
}

} // namespace
