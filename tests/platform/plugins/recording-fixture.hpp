// A started core drawing a 640 x 360 NV12 test pattern at 30 frames a second with a tone beside
// it, and the encoders and outputs that record them, with the signals each output emits.
#pragma once

#include "plugins-fixture.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plugin_test {

// The signals of one output, in order, with the stop code and the changed file names.
struct output_signals {
	output_signals() = default;
	output_signals(const output_signals &) = delete;
	output_signals &operator=(const output_signals &) = delete;

	std::mutex mutex;
	std::vector<std::string> names;
	std::vector<long long> stop_codes;
	std::vector<std::string> next_files;

	size_t count(const std::string &name);
};

struct signal_listener {
	output_signals *signals;
	const char *name;
};

class recording_core : public plugin_core {
      protected:
	void SetUp() override;
	void TearDown() override;

	// "vuk_x264" CBR at 1000 kb/s with a keyframe every two seconds, or the given type.
	vuk_encoder *video_encoder(const char *id = "vuk_x264", const char *preset = "superfast", int keyint_sec = 2);
	vuk_encoder *audio_encoder(const char *id, size_t mixer, int bitrate = 160);
	// The output with the encoders set, listened to.
	vuk_output *output(const char *id, vuk_data *settings, vuk_encoder *video, std::vector<vuk_encoder *> audio);

	// Starts and waits for "activate" (true) or "stop" (false).
	bool start(vuk_output *output);
	// Waits for a "stop" after the given count of them and answers its code (1 when none came).
	long long wait_for_stop(vuk_output *output, size_t stops_before);
	// Starts and answers when the first picture sent to the output was drawn, in microseconds on
	// the core's clock (-1 when none came).
	int64_t start_dated(vuk_output *output);
	// Sleeps until the length of media after that first picture has been drawn; already past when
	// the first packet came late, so a recording may hold more: stop_asked_usec bounds it.
	static void sleep_until_media(int64_t first_usec, std::chrono::milliseconds length);
	// Waits until the output has been sent a picture drawn at or after the time, in microseconds on
	// the core's clock; what it received is then all there up to that time.
	bool wait_until_received(vuk_output *output, int64_t until_usec);
	// Starts, records the length of media from the first picture and stops; the stop code.
	long long record(vuk_output *output, std::chrono::milliseconds length);
	// Stops and waits for "stop"; its code.
	long long stop(vuk_output *output);
	// Microseconds on the core's clock, now.
	static int64_t now_usec();
	// When the last stop was asked for: the stop's own time lies before this.
	int64_t stop_asked_usec = -1;
	// When the last record() saw its first picture.
	int64_t recorded_first_usec = -1;
	// The count of "Total frames output" the output logged when its capture ended, or -1.
	int logged_total_frames(vuk_output *output);

	output_signals &signals_of(vuk_output *output);

	temporary_folder folder;
	std::vector<vuk_encoder *> encoders;
	std::vector<vuk_output *> outputs;
	std::map<vuk_output *, std::unique_ptr<output_signals>> signals;
	std::vector<std::unique_ptr<signal_listener>> listeners;
};

} // namespace plugin_test
