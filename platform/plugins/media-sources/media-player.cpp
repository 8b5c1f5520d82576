// Playback of the media source on its own thread: commands from any thread are queued and taken
// between frames, and the thread sleeps until the next frame is due or a command comes.
#include "media-player.hpp"

#include "libvuk/vuk-source-frame.h"
#include "libvuk/util/base.h"
#include "libvuk/util/platform.h"
#include "libvuk/util/threading.h"
#include "libvuk/util/url-for-log.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int64_t ns_per_ms = 1000000;
constexpr uint64_t ns_per_s = 1000000000;
// Long enough for a slow server's answer, short enough that a dead link does not look alive.
constexpr std::chrono::seconds stream_stall_limit{10};

} // namespace

media_player::media_player(vuk_source *source) : source(source)
{
	thread = std::thread(&media_player::run, this);
}

media_player::~media_player()
{
	{
		std::lock_guard lock(mutex);
		quitting = true;
		cancel = true;
		wake.notify_all();
	}
	thread.join();
}

void media_player::post(command kind, int64_t milliseconds)
{
	commands.emplace_back(kind, milliseconds);
	// These close the input, so an open or read waiting on the network is given up at once.
	if (kind == command::open || kind == command::stop)
		cancel = true;
	wake.notify_all();
}

// A stream cannot seek back: it starts again by being opened anew.
media_player::command media_player::restart_command() const
{
	return settings.is_local_file ? command::restart : command::open;
}

void media_player::configure(const media_settings &changed)
{
	std::lock_guard lock(mutex);
	// An input that could not be opened is tried again, as the user may have mended it.
	const vuk_media_state now_state = state();
	const bool reopen = !changed.same_input(settings) || now_state == VUK_MEDIA_STATE_NONE ||
			    now_state == VUK_MEDIA_STATE_ERROR;
	// Only an address the user changed the input to may listen: never one the source was made with.
	const bool may_listen = changed.same_input(settings) ? settings.may_listen : changed.may_listen;
	settings = changed;
	settings.may_listen = may_listen;
	if (reopen && (active || !settings.close_when_inactive))
		post(command::open);
}

std::string media_player::missing_local_file()
{
	std::lock_guard lock(mutex);
	if (!settings.is_local_file || settings.path.empty() || os_file_exists(settings.path.c_str()))
		return {};
	return settings.path;
}

std::string media_player::playback_error()
{
	std::lock_guard lock(mutex);
	return error_text;
}

bool media_player::plays_a_stream()
{
	std::lock_guard lock(mutex);
	return !settings.is_local_file;
}

void media_player::set_error(const std::string &error)
{
	std::lock_guard lock(mutex);
	error_text = error;
}

void media_player::activate()
{
	std::lock_guard lock(mutex);
	active = true;
	if (settings.restart_on_activate)
		post(restart_command());
	else if (settings.close_when_inactive)
		post(command::open);
}

void media_player::deactivate()
{
	std::lock_guard lock(mutex);
	active = false;
	if (settings.close_when_inactive)
		post(command::stop);
}

void media_player::play_pause(bool pause)
{
	std::lock_guard lock(mutex);
	post(pause ? command::pause : command::play);
}

void media_player::restart()
{
	std::lock_guard lock(mutex);
	post(restart_command());
}

void media_player::stop()
{
	std::lock_guard lock(mutex);
	post(command::stop);
}

void media_player::set_time(int64_t milliseconds)
{
	std::lock_guard lock(mutex);
	post(command::seek, milliseconds);
}

uint64_t media_player::due_time(int64_t position_ns) const
{
	return base_ns + uint64_t(std::max<int64_t>(position_ns, 0) * 100 / speed_percent);
}

int64_t media_player::position_at(uint64_t now) const
{
	return now > base_ns ? int64_t(now - base_ns) * speed_percent / 100 : 0;
}

void media_player::run()
{
	os_set_thread_name("media source");
	for (;;) {
		std::unique_lock lock(mutex);
		if (quitting)
			return;
		if (!commands.empty()) {
			const auto [kind, milliseconds] = commands.front();
			commands.pop_front();
			cancel = std::any_of(commands.begin(), commands.end(), [](const auto &waiting) {
				return waiting.first == command::open || waiting.first == command::stop;
			});
			playing = settings;
			lock.unlock();
			apply(kind, milliseconds);
			continue;
		}
		playing = settings;
		const auto woken = [this] { return quitting || !commands.empty(); };
		if (state() != VUK_MEDIA_STATE_PLAYING || !file) {
			if (!reconnect_at_ns) {
				wake.wait(lock, woken);
				continue;
			}
			const uint64_t now = os_gettime_ns();
			if (reconnect_at_ns > now &&
			    wake.wait_for(lock, std::chrono::nanoseconds(reconnect_at_ns - now), woken))
				continue;
			lock.unlock();
			open_input();
			continue;
		}
		lock.unlock();

		// A new speed keeps the position reached.
		const int wanted_speed = std::clamp(playing.speed_percent, 1, 200);
		if (wanted_speed != speed_percent) {
			const uint64_t now = os_gettime_ns();
			const int64_t reached = position_at(now);
			speed_percent = wanted_speed;
			base_ns = now - uint64_t(reached * 100 / speed_percent);
		}
		if (!held) {
			decoded_frame item;
			if (!file->next(item)) {
				input_ended();
				continue;
			}
			held = std::move(item);
		}
		const uint64_t due = due_time(held->position_ns);
		lock.lock();
		const uint64_t now = os_gettime_ns();
		if (due > now && wake.wait_for(lock, std::chrono::nanoseconds(due - now), woken))
			continue;
		lock.unlock();
		output(*held, due);
		pass_end_ns = std::max(pass_end_ns, held->end_ns);
		held.reset();
	}
}

void media_player::apply(command kind, int64_t milliseconds)
{
	const vuk_media_state now_state = state();
	switch (kind) {
	case command::open:
		open_input();
		break;
	case command::play:
		if (now_state == VUK_MEDIA_STATE_PAUSED) {
			base_ns = os_gettime_ns() - uint64_t(paused_position_ns * 100 / speed_percent);
			set_state(VUK_MEDIA_STATE_PLAYING);
		} else if (now_state != VUK_MEDIA_STATE_PLAYING) {
			restart_playback();
		}
		break;
	case command::pause:
		if (now_state == VUK_MEDIA_STATE_PLAYING) {
			paused_position_ns = held ? held->position_ns : position_at(os_gettime_ns());
			set_state(VUK_MEDIA_STATE_PAUSED);
		}
		break;
	case command::restart:
		restart_playback();
		break;
	case command::stop:
		close_input();
		set_error({});
		set_state(VUK_MEDIA_STATE_STOPPED);
		break;
	case command::seek:
		seek_to(milliseconds);
		break;
	}
}

void media_player::open_input()
{
	close_input();
	if (playing.path.empty()) {
		set_error({});
		set_state(VUK_MEDIA_STATE_NONE);
		return;
	}
	set_state(VUK_MEDIA_STATE_OPENING);
	media_open_request request;
	request.input = {playing.is_local_file, playing.path, playing.may_listen};
	request.format = playing.is_local_file ? std::string() : playing.format;
	request.cancel = &cancel;
	if (!playing.is_local_file)
		request.stall_limit = stream_stall_limit;
	std::string error;
	file = media_file::open(request, error);
	if (!file) {
		// The command that gave it up comes next.
		if (cancel)
			return;
		set_state(VUK_MEDIA_STATE_ERROR);
		if (playing.is_local_file) {
			blog(LOG_WARNING, "[media-sources] Cannot open '%s': %s",
			     url_text_for_log(playing.path).c_str(), error.c_str());
			set_error(error);
			return;
		}
		// A stream that stays down fails the same way every few seconds: once in the log is enough.
		blog(error == playback_error() ? LOG_DEBUG : LOG_WARNING,
		     "[media-sources] Cannot open '%s': %s; trying again in %d s",
		     url_text_for_log(playing.path).c_str(), error.c_str(), playing.reconnect_delay_sec);
		retry_later(error);
		return;
	}
	if (!playing.is_local_file && !playback_error().empty())
		blog(LOG_INFO, "[media-sources] Reconnected to '%s'", url_text_for_log(playing.path).c_str());
	set_error({});
	if (playing.hw_decode)
		blog(LOG_INFO, "[media-sources] No hardware decoder here: '%s' is decoded in software",
		     url_text_for_log(playing.path).c_str());
	duration = file->duration_ns() / ns_per_ms;
	speed_percent = std::clamp(playing.speed_percent, 1, 200);
	base_ns = os_gettime_ns();
	pass_end_ns = 0;
	set_state(VUK_MEDIA_STATE_PLAYING);
	vuk_source_media_started(source);
}

void media_player::restart_playback()
{
	if (!file || !file->seek(0)) {
		open_input();
		return;
	}
	held.reset();
	position = 0;
	speed_percent = std::clamp(playing.speed_percent, 1, 200);
	base_ns = os_gettime_ns();
	pass_end_ns = 0;
	set_state(VUK_MEDIA_STATE_PLAYING);
	vuk_source_media_started(source);
}

void media_player::close_input()
{
	if (file)
		vuk_source_output_video2(source, nullptr);
	release_input();
}

// The picture shown stays as it is.
void media_player::release_input()
{
	held.reset();
	file.reset();
	position = 0;
	duration = 0;
	reconnect_at_ns = 0;
}

void media_player::seek_to(int64_t milliseconds)
{
	const vuk_media_state now_state = state();
	if (!file || now_state == VUK_MEDIA_STATE_STOPPED)
		return;
	int64_t target = std::max<int64_t>(milliseconds, 0) * ns_per_ms;
	if (file->duration_ns() > 0)
		target = std::min(target, file->duration_ns());
	if (!file->seek(target))
		return;
	held.reset();
	position = target / ns_per_ms;
	if (now_state == VUK_MEDIA_STATE_PAUSED) {
		show_paused_frame();
		return;
	}
	base_ns = os_gettime_ns() - uint64_t(target * 100 / speed_percent);
	pass_end_ns = target;
	set_state(VUK_MEDIA_STATE_PLAYING);
}

// A seek while paused shows the picture at the new position at once.
void media_player::show_paused_frame()
{
	decoded_frame item;
	while (file->next(item)) {
		if (item.kind == media_kind::video || !file->has_video()) {
			paused_position_ns = item.position_ns;
			if (item.kind == media_kind::video)
				output(item, os_gettime_ns());
			position = item.position_ns / ns_per_ms;
			return;
		}
	}
}

void media_player::input_ended()
{
	// The command that cancelled the read comes next.
	if (file->end_reason() == input_end::cancelled)
		return;
	// A live stream has no end of its own: however it ended, it is lost.
	if (playing.is_local_file)
		end_of_media();
	else
		lose_stream(file->end_reason() == input_end::finished ? "the stream ended" : file->end_text());
}

// The clear-at-end choice holds here too: to the viewer the stream has ended until it comes back.
void media_player::lose_stream(const std::string &reason)
{
	blog(LOG_WARNING, "[media-sources] Lost the stream '%s' (%s): reconnecting in %d s",
	     url_text_for_log(playing.path).c_str(), reason.c_str(), playing.reconnect_delay_sec);
	if (playing.clear_on_media_end)
		vuk_source_output_video2(source, nullptr);
	release_input();
	retry_later(reason);
}

void media_player::retry_later(const std::string &error)
{
	set_error(error);
	set_state(VUK_MEDIA_STATE_ERROR);
	reconnect_at_ns = os_gettime_ns() + uint64_t(playing.reconnect_delay_sec) * ns_per_s;
}

void media_player::end_of_media()
{
	// An input that gave no frame at all would loop without end.
	if (playing.looping && pass_end_ns > 0) {
		if (file->seek(0)) {
			base_ns = due_time(pass_end_ns);
			pass_end_ns = 0;
			return;
		}
	}
	set_state(VUK_MEDIA_STATE_ENDED);
	if (playing.clear_on_media_end)
		vuk_source_output_video2(source, nullptr);
	vuk_source_media_ended(source);
}

void media_player::output(const decoded_frame &item, uint64_t timestamp)
{
	if (item.kind == media_kind::video) {
		vuk_source_frame2 frame;
		if (!video.convert(item.frame.get(), frame))
			return;
		frame.timestamp = timestamp;
		vuk_source_output_video2(source, &frame);
		position = item.position_ns / ns_per_ms;
		return;
	}
	vuk_source_audio_input block;
	if (!audio.convert(item.frame.get(), block))
		return;
	block.timestamp = timestamp;
	// Faster or slower sound plays at a higher or lower pitch, as tape would.
	block.samples_per_sec = uint32_t(uint64_t(block.samples_per_sec) * speed_percent / 100);
	vuk_source_output_audio(source, &block);
	if (!file->has_video())
		position = item.position_ns / ns_per_ms;
}
