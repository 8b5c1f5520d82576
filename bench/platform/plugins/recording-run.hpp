// Shared by the recording benchmarks: an MP4 recording through "vuk_x264", "ffmpeg_aac" and
// "ffmpeg_muxer" of what the core shows, run in real time for a number of seconds, with what it
// cost: the frames lagged or skipped, the output's frames and the CPU time of the process and of
// its threads.
#pragma once

#include "bench/support/plugin-bench-core.hpp"

#include "util/calldata.h"
#include "util/profiler.h"
#include "util/signal.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace plugin_bench {

// The output's "activate" and "stop", waited for with a long deadline.
struct recording_signals {
	std::mutex mutex;
	std::condition_variable changed;
	bool active = false;
	bool stopped = false;
	long long stop_code = 0;

	static void on_activate(void *data, calldata *)
	{
		auto *self = static_cast<recording_signals *>(data);
		std::lock_guard lock(self->mutex);
		self->active = true;
		self->changed.notify_all();
	}
	static void on_stop(void *data, calldata *params)
	{
		auto *self = static_cast<recording_signals *>(data);
		std::lock_guard lock(self->mutex);
		self->stopped = true;
		self->stop_code = calldata_int(params, "code");
		self->changed.notify_all();
	}
	bool wait_for(const bool &flag)
	{
		std::unique_lock lock(mutex);
		return changed.wait_for(lock, std::chrono::seconds(60), [&] { return flag || stopped; }) && flag;
	}
};

inline double process_cpu_seconds()
{
	rusage usage = {};
	getrusage(RUSAGE_SELF, &usage);
	return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
	       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU seconds of the process's threads, summed by name with a trailing number and dash left
// out, so the renderer's worker threads ("llvmpipe-0".."llvmpipe-3") count as one; the encoder's
// own threads carry the program's name.
using thread_cpu = std::map<std::string, double>;

inline thread_cpu thread_cpu_seconds()
{
	thread_cpu seconds;
	const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
	std::error_code ignored;
	for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
		std::ifstream file(task.path() / "stat");
		std::string line;
		if (!std::getline(file, line))
			continue;
		// The name is between the first '(' and the last ')', and may hold spaces.
		const size_t open = line.find('('), close = line.rfind(')');
		if (open == std::string::npos || close == std::string::npos || close < open)
			continue;
		std::string name = line.substr(open + 1, close - open - 1);
		while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '-'))
			name.pop_back();
		std::istringstream fields(line.substr(close + 2));
		std::string field;
		// State is the third field of the line; utime and stime are the 14th and 15th.
		for (int index = 3; index < 14 && fields >> field; index++) {
		}
		unsigned long long user = 0, system = 0;
		if (fields >> user >> system)
			seconds[name] += static_cast<double>(user + system) / ticks;
	}
	return seconds;
}

// "name s/s" for each thread group that spent at least a hundredth of a second per second of video.
inline std::string thread_cpu_text(const thread_cpu &before, const thread_cpu &after, double video_seconds)
{
	std::string text;
	for (const auto &[name, seconds] : after) {
		const auto earlier = before.find(name);
		const double spent = (seconds - (earlier == before.end() ? 0.0 : earlier->second)) / video_seconds;
		if (spent < 0.01)
			continue;
		char figure[96];
		std::snprintf(figure, sizeof(figure), "%s'%s' %.3f", text.empty() ? "" : ", ", name.c_str(), spent);
		text += figure;
	}
	return text;
}

// "veryfast", CBR at the bitrate, a keyframe every 2 s.
inline vuk_encoder *recording_video_encoder(int kbps)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "rate_control", "CBR");
	vuk_data_set_int(settings, "bitrate", kbps);
	vuk_data_set_int(settings, "keyint_sec", 2);
	vuk_data_set_string(settings, "preset", "veryfast");
	vuk_encoder *encoder = vuk_video_encoder_create("vuk_x264", "video", settings, nullptr);
	vuk_data_release(settings);
	return encoder;
}

inline vuk_encoder *recording_audio_encoder()
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "bitrate", 160);
	vuk_encoder *encoder = vuk_audio_encoder_create("ffmpeg_aac", "audio", settings, 0, nullptr);
	vuk_data_release(settings);
	return encoder;
}

// The profiler over a core's life: the graphics thread's per-pass times (render_video,
// render_displays, output_frame...) are logged when the recording ends, as the program logs them
// at its exit. Made before the core, so it is freed after the core's threads are gone.
class pass_times {
      public:
	pass_times() { profiler_start(); }
	~pass_times() { profiler_free(); }
	pass_times(const pass_times &) = delete;
	pass_times &operator=(const pass_times &) = delete;

	// While the core runs: its threads' root names are the core's until it shuts down.
	static void print()
	{
		profiler_stop();
		profiler_print(nullptr);
		profiler_print_time_between_calls(nullptr);
	}
};

struct recording_figures {
	uint32_t video_frames = 0;
	uint32_t skipped_for_encoding_lag = 0;
	int output_frames = 0;
	int output_dropped = 0;
	uint32_t mix_lagged = 0;
	double video_seconds = 0;
	double cpu_seconds = 0;
	double wall_seconds = 0;
	double stop_seconds = 0;
	double file_mib = 0;
	// CPU seconds per second of video by thread group, taken while the recording still ran.
	std::string thread_cpu;
};

// Records what the core shows for `seconds` into a temporary MP4, or into `kept_file` when given
// (left for the caller to read); false (with the case skipped and why) when a module is missing or
// the recording did not start or stop cleanly.
inline bool record(benchmark::State &state, started_core &core, const vuk_video_info &ovi, int video_kbps,
		   unsigned seconds, recording_figures &figures, const std::filesystem::path *kept_file = nullptr)
{
	vuk_encoder *video = recording_video_encoder(video_kbps);
	vuk_encoder *audio = recording_audio_encoder();
	const std::filesystem::path file =
		kept_file ? *kept_file
			  : std::filesystem::temp_directory_path() /
				    ("vuk-recording-bench-" + std::to_string(getpid()) + ".mp4");
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "path", file.c_str());
	vuk_output *output = vuk_output_create("ffmpeg_muxer", "recording", settings, nullptr);
	vuk_data_release(settings);
	for (vuk_encoder *encoder : {video, audio})
		if (encoder)
			core.encoders.push_back(encoder);
	if (output)
		core.outputs.push_back(output);
	if (!video || !audio || !output) {
		state.SkipWithError("the encoder or output modules did not load");
		return false;
	}
	vuk_encoder_set_video(video, vuk_get_video());
	vuk_encoder_set_audio(audio, vuk_get_audio());
	vuk_output_set_video_encoder(output, video);
	vuk_output_set_audio_encoder(output, audio, 0);
	recording_signals signals;
	signal_handler *handler = vuk_output_get_signal_handler(output);
	signal_handler_connect(handler, "activate", recording_signals::on_activate, &signals);
	signal_handler_connect(handler, "stop", recording_signals::on_stop, &signals);

	// Counted from the start, so the encoders' opening is in the CPU time.
	const uint32_t lagged_before = vuk_get_lagged_frames();
	const double cpu_before = process_cpu_seconds();
	const thread_cpu threads_before = thread_cpu_seconds();
	const auto wall_before = std::chrono::steady_clock::now();
	if (!vuk_output_start(output) || !signals.wait_for(signals.active)) {
		state.SkipWithError("the recording did not start");
		return false;
	}
	for (auto _ : state)
		sleep(seconds);
	// Before the stop, while the encoders' threads are still there to be read.
	const thread_cpu threads_running = thread_cpu_seconds();
	const auto stop_called = std::chrono::steady_clock::now();
	vuk_output_stop(output);
	const bool stopped = signals.wait_for(signals.stopped);
	const auto stop_ended = std::chrono::steady_clock::now();
	figures.wall_seconds = std::chrono::duration<double>(stop_ended - wall_before).count();
	figures.cpu_seconds = process_cpu_seconds() - cpu_before;
	figures.skipped_for_encoding_lag = video_output_get_skipped_frames(vuk_get_video());
	figures.video_frames = video_output_get_total_frames(vuk_get_video());
	figures.mix_lagged = vuk_get_lagged_frames() - lagged_before;
	signal_handler_disconnect(handler, "activate", recording_signals::on_activate, &signals);
	signal_handler_disconnect(handler, "stop", recording_signals::on_stop, &signals);
	figures.output_frames = vuk_output_get_total_frames(output);
	figures.output_dropped = vuk_output_get_frames_dropped(output);
	figures.video_seconds =
		figures.output_frames > 0 ? figures.output_frames * double(ovi.fps_den) / ovi.fps_num : 1.0;
	figures.thread_cpu = thread_cpu_text(threads_before, threads_running, figures.video_seconds);
	std::printf("CPU per second of video by thread: %s\n", figures.thread_cpu.c_str());
	// Long when the encoders fell behind and the output drains what they still hold.
	figures.stop_seconds = std::chrono::duration<double>(stop_ended - stop_called).count();
	figures.file_mib = static_cast<double>(vuk_output_get_total_bytes(output)) / (1024.0 * 1024.0);
	std::error_code ignored;
	if (!kept_file)
		std::filesystem::remove(file, ignored);
	pass_times::print();
	if (!stopped || signals.stop_code != 0) {
		state.SkipWithError("the recording did not stop cleanly");
		return false;
	}
	return true;
}

} // namespace plugin_bench
