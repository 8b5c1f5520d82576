// The media source's playback: a thread of its own opens and decodes the input and hands each
// frame to the core when its time comes on the core's clock, follows the media controls, and
// opens a lost network stream again.
#pragma once

#include "audio-conversion.hpp"
#include "media-file.hpp"
#include "video-conversion.hpp"

#include "libvuk/vuk-source.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct media_settings {
	bool is_local_file = true;
	// The local file, or the address of a stream with its input format.
	std::string path;
	std::string format;
	bool looping = false;
	bool restart_on_activate = true;
	bool close_when_inactive = false;
	bool clear_on_media_end = true;
	bool hw_decode = false;
	int speed_percent = 100;
	// A lost stream is opened again after this many seconds.
	int reconnect_delay_sec = 10;
	// Set by an update (the properties), not when the source is made (a loaded collection).
	bool may_listen = false;

	bool same_input(const media_settings &other) const
	{
		return is_local_file == other.is_local_file && path == other.path && format == other.format;
	}
};

class media_player {
      public:
	explicit media_player(vuk_source *source);
	~media_player();
	media_player(const media_player &) = delete;
	media_player &operator=(const media_player &) = delete;

	// A changed input is opened again; the other settings apply from the next frame on.
	void configure(const media_settings &settings);
	// The local file it is set to play when that file does not exist, else empty.
	std::string missing_local_file();
	// Why the input is not playing, while it cannot be opened or a lost stream waits to reconnect.
	std::string playback_error();
	bool plays_a_stream();
	vuk_source *owner() const { return source; }
	void activate();
	void deactivate();

	void play_pause(bool pause);
	void restart();
	void stop();
	void set_time(int64_t milliseconds);

	int64_t duration_ms() const { return duration.load(); }
	int64_t time_ms() const { return position.load(); }
	vuk_media_state state() const { return vuk_media_state(current_state.load()); }

      private:
	enum class command { open, play, pause, restart, stop, seek };

	void post(command kind, int64_t milliseconds = 0);
	command restart_command() const;
	void run();
	void apply(command kind, int64_t milliseconds);
	void open_input();
	void restart_playback();
	void close_input();
	void release_input();
	void input_ended();
	void lose_stream(const std::string &reason);
	void retry_later(const std::string &error);
	void set_error(const std::string &error);
	void seek_to(int64_t milliseconds);
	void end_of_media();
	void show_paused_frame();
	void output(const decoded_frame &item, uint64_t timestamp);
	uint64_t due_time(int64_t position_ns) const;
	int64_t position_at(uint64_t now) const;
	void set_state(vuk_media_state state) { current_state = state; }

	vuk_source *source;

	// Shared with the callers' threads.
	std::mutex mutex;
	std::condition_variable wake;
	std::deque<std::pair<command, int64_t>> commands;
	media_settings settings;
	bool active = false;
	bool quitting = false;
	std::atomic<bool> cancel{false};
	std::atomic<int64_t> duration{0};
	std::atomic<int64_t> position{0};
	std::atomic<int> current_state{VUK_MEDIA_STATE_NONE};
	std::string error_text;

	// The playback thread's own.
	media_settings playing;
	std::unique_ptr<media_file> file;
	std::optional<decoded_frame> held;
	video_converter video;
	audio_converter audio;
	// Core time at which the media's position zero is due, at the speed in `speed_percent`.
	uint64_t base_ns = 0;
	int speed_percent = 100;
	int64_t paused_position_ns = 0;
	int64_t pass_end_ns = 0;
	// Core time of the next attempt to open a lost or unopened stream; zero when none is due.
	uint64_t reconnect_at_ns = 0;

	std::thread thread;
};
