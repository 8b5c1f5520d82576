// Monitoring against a sound server that appears after the monitor started and later restarts:
// it plays to the stand-in meanwhile, logs one line each way, and plays to the server once back.
#include <gtest/gtest.h>

#include "libvuk/log-capture.hpp"
#include "libvuk/util/audio-monitor-playback-internal.hpp"
#include "support/private-pulse-server.hpp"
#include "support/wait-until.hpp"

#include <cstdio>

namespace {

using namespace libvuk::audio;

// The number of playback streams the server holds, from its own tool; -1 when it cannot tell.
int server_playback_streams()
{
	FILE *pipe = popen("pactl list short sink-inputs 2>/dev/null", "r");
	if (!pipe)
		return -1;
	int lines = 0;
	for (int c; (c = fgetc(pipe)) != EOF;)
		lines += c == '\n';
	return pclose(pipe) == 0 ? lines : -1;
}

size_t count_lines(const log_capture &log, const std::string &text)
{
	size_t count = 0;
	for (const std::string &line : log.texts(LOG_INFO))
		count += line == text;
	for (const std::string &line : log.texts(LOG_WARNING))
		count += line == text;
	return count;
}

TEST(AudioMonitorServer, ConnectsWhenTheServerAppearsAndAgainAfterItRestarts)
{
	vuk_test::private_pulse_server server({"module-null-sink sink_name=vuk_monitor_sink"});
	log_capture log;
	monitor_playback playback;
	const monitor_facts facts = {
		"Mic", "default", {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO}, 1.0f, false, false, 0, 0, 0};
	std::vector<float> left(480, 0.1f), right(480, 0.1f);
	audio_data block = {};
	block.data[0] = reinterpret_cast<uint8_t *>(left.data());
	block.data[1] = reinterpret_cast<uint8_t *>(right.data());
	block.frames = 480;
	const std::string gone = "[audio monitoring: 'Mic'] No sound server answers; retrying";
	const std::string back = "[audio monitoring: 'Mic'] Connected to the sound server";

	// No server yet: the stand-in plays, and the log says so once.
	for (int i = 0; i < 3; i++)
		audio_monitor_play(playback, facts, block, false);
	ASSERT_NE(playback.client, nullptr);
	EXPECT_EQ(count_lines(log, gone), 1u);
	EXPECT_EQ(count_lines(log, back), 0u);

	if (!server.start())
		GTEST_SKIP() << "pulseaudio could not start a private server here";
	for (int round = 1; round <= 2; round++) {
		SCOPED_TRACE(round);
		ASSERT_TRUE(vuk_test::wait_until([&] {
			audio_monitor_play(playback, facts, block, false);
			return count_lines(log, back) == size_t(round);
		}));
		EXPECT_TRUE(vuk_test::wait_until([&] { return server_playback_streams() == 1; }));
		EXPECT_EQ(count_lines(log, gone), size_t(round));

		server.stop();
		ASSERT_TRUE(vuk_test::wait_until([&] {
			audio_monitor_play(playback, facts, block, false);
			return count_lines(log, gone) == size_t(round) + 1;
		}));
		ASSERT_TRUE(server.start());
	}
	EXPECT_TRUE(vuk_test::wait_until([&] {
		audio_monitor_play(playback, facts, block, false);
		return count_lines(log, back) == 3u;
	}));
}

} // namespace
