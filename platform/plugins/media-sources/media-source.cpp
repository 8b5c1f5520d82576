// "ffmpeg_source": a local media file or a network stream, its video and audio to the core, with
// the media controls, looping, speed, what happens when it is shown or hidden, and reconnecting.
#include "media-player.hpp"
#include "media-sources.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The clamp in read_settings and the properties field share these bounds. The player turns the
// delay into unsigned nanoseconds, so a negative one would become an enormous wait.
constexpr int shortest_reconnect_delay_sec = 1;
constexpr int longest_reconnect_delay_sec = 3600;

// Leaves may_listen false, since only media_source_update may set it. Each other field is read
// from the data, so the initialisers in media_settings do not show through.
media_settings read_settings(vuk_data *data)
{
	media_settings settings;
	settings.is_local_file = vuk_data_get_bool(data, "is_local_file");
	// The file and the address have separate keys, so switching the kind of input does not
	// overwrite the other's value.
	settings.path = vuk_data_get_string(data, settings.is_local_file ? "local_file" : "input");
	settings.format = vuk_data_get_string(data, "input_format");
	settings.looping = vuk_data_get_bool(data, "looping");
	settings.restart_on_activate = vuk_data_get_bool(data, "restart_on_activate");
	settings.close_when_inactive = vuk_data_get_bool(data, "close_when_inactive");
	settings.clear_on_media_end = vuk_data_get_bool(data, "clear_on_media_end");
	settings.hw_decode = vuk_data_get_bool(data, "hw_decode");
	// Not limited here: the player clamps it to 1 to 200 before dividing by it, so a stored 0
	// plays at 1 %.
	settings.speed_percent = static_cast<int>(vuk_data_get_int(data, "speed_percent"));
	// Clamped while still a long long, so a huge value cannot be cut short by the cast: 5000
	// becomes 3600 and 0 becomes 1.
	settings.reconnect_delay_sec =
		static_cast<int>(std::clamp<long long>(vuk_data_get_int(data, "reconnect_delay_sec"),
						       shortest_reconnect_delay_sec, longest_reconnect_delay_sec));
	return settings;
}

// The data is the pointer that media_source_create released to the core.
media_player *player_of(void *data)
{
	return static_cast<media_player *>(data);
}

// The player's thread starts in its constructor. Its state is then NONE, so configure queues an
// open at once, unless the source is to be closed while inactive.
void *media_source_create(vuk_data *settings, vuk_source *source)
{
	// Held by a unique_ptr so that an exception in reading the settings or in configure still
	// destroys the player and joins its thread.
	auto player = std::make_unique<media_player>(source);
	player->configure(read_settings(settings));
	return player.release();
}

// Blocks until the playback thread has ended. The destructor sets the cancel flag first, so a read
// waiting on the network does not hold it up for long.
void media_source_destroy(void *data)
{
	delete player_of(data);
}

void media_source_update(void *data, vuk_data *settings)
{
	media_settings changed = read_settings(settings);
	// configure takes this up only when the input differs from the present one. Changing just the
	// looping of a loaded source therefore keeps its false, while a new address gets true.
	changed.may_listen = true;
	player_of(data)->configure(changed);
}

// The core hands the source's own data back, not the source.
void media_source_replace_file(void *data, const char *new_path, void *)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "local_file", new_path);
	vuk_source_update(player_of(data)->owner(), settings);
	vuk_data_release(settings);
}

vuk_missing_files_t *media_source_missing_files(void *data)
{
	vuk_missing_files_t *files = vuk_missing_files_create();
	// Empty for a stream, for an unset path and for a file that exists, and the list then stays
	// empty. It is a copy made under the player's lock.
	const std::string missing = player_of(data)->missing_local_file();
	if (!missing.empty())
		vuk_missing_files_add_file(files, vuk_missing_file_create(missing.c_str(), media_source_replace_file,
									  VUK_MISSING_FILE_SOURCE,
									  player_of(data)->owner(), nullptr));
	return files;
}

// These decide what a new source plays with, as read_settings overwrites the initialisers in
// media_settings.
void media_source_defaults(vuk_data *settings)
{
	vuk_data_set_default_bool(settings, "is_local_file", true);
	vuk_data_set_default_bool(settings, "looping", false);
	vuk_data_set_default_bool(settings, "restart_on_activate", true);
	vuk_data_set_default_bool(settings, "close_when_inactive", false);
	vuk_data_set_default_bool(settings, "clear_on_media_end", true);
	vuk_data_set_default_bool(settings, "hw_decode", false);
	vuk_data_set_default_int(settings, "speed_percent", 100);
	vuk_data_set_default_int(settings, "reconnect_delay_sec", 10);
}

// A local file shows the file chooser and looping; a stream its address, input format and how long
// it waits to reconnect.
bool local_file_changed(vuk_properties *props, vuk_property *, vuk_data *settings)
{
	const bool local = vuk_data_get_bool(settings, "is_local_file");
	// Properties are looked up by name, so these must match the names given in
	// media_source_properties.
	for (const char *name : {"local_file", "looping"})
		vuk_property_set_visible(vuk_properties_get(props, name), local);
	for (const char *name : {"input", "input_format", "reconnect_delay_sec"})
		vuk_property_set_visible(vuk_properties_get(props, name), !local);
	return true;
}

// Shown above the settings while the input does not play, so the user need not read the log.
void add_playback_error(vuk_properties *props, media_player &player)
{
	// The player clears this text once an input opens, so the warning is absent while it plays.
	const std::string error = player.playback_error();
	if (error.empty())
		return;
	// A lost stream can give "the stream ended" as the reason, which lands between the translated
	// text and the full stop.
	std::string text = std::string(plugin_text("CannotPlay")) + " " + error + ".";
	// Only a stream is retried by itself; a local file waits for an update or a media control.
	if (player.plays_a_stream())
		text += std::string(" ") + plugin_text("TryingAgain");
	vuk_property *warning = vuk_properties_add_text(props, "playback_error", text.c_str(), VUK_TEXT_INFO);
	vuk_property_text_set_info_type(warning, VUK_TEXT_INFO_WARNING);
}

vuk_properties *media_source_properties(void *data)
{
	vuk_properties *props = vuk_properties_create();
	// Without a source there is no player to ask, and the properties below need none.
	if (data)
		add_playback_error(props, *player_of(data));
	vuk_property *local = vuk_properties_add_bool(props, "is_local_file", plugin_text("LocalFile"));
	vuk_property_set_modified_callback(local, local_file_changed);
	vuk_properties_add_path(props, "local_file", plugin_text("LocalFile"), VUK_PATH_FILE,
				plugin_text("MediaFilter"), nullptr);
	vuk_properties_add_bool(props, "looping", plugin_text("Looping"));
	vuk_properties_add_text(props, "input", plugin_text("Input"), VUK_TEXT_DEFAULT);
	vuk_properties_add_text(props, "input_format", plugin_text("InputFormat"), VUK_TEXT_DEFAULT);
	vuk_property *delay = vuk_properties_add_int(props, "reconnect_delay_sec", plugin_text("ReconnectDelay"),
						     shortest_reconnect_delay_sec, longest_reconnect_delay_sec, 1);
	vuk_property_int_set_suffix(delay, " s");
	vuk_properties_add_bool(props, "hw_decode", plugin_text("HardwareDecode"));
	vuk_properties_add_bool(props, "clear_on_media_end", plugin_text("ClearOnMediaEnd"));
	vuk_properties_add_bool(props, "restart_on_activate", plugin_text("RestartWhenActivated"));
	vuk_properties_add_bool(props, "close_when_inactive", plugin_text("CloseFileWhenInactive"));
	// The same range as the player's own clamp, so the speed shown is the speed played.
	vuk_property *speed =
		vuk_properties_add_int_slider(props, "speed_percent", plugin_text("SpeedPercentage"), 1, 200, 1);
	vuk_property_int_set_suffix(speed, "%");
	return props;
}

} // namespace

// The media controls only queue a command for the playback thread and return, so a state or time
// read straight afterwards may still be the old one. Those getters read atomics and never wait for
// the player's lock.
void register_media_source()
{
	vuk_source_info info = {};
	info.id = "ffmpeg_source";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags =
		VUK_SOURCE_ASYNC_VIDEO | VUK_SOURCE_AUDIO | VUK_SOURCE_DO_NOT_DUPLICATE | VUK_SOURCE_CONTROLLABLE_MEDIA;
	info.get_name = [](void *) { return plugin_text("MediaSource"); };
	info.create = media_source_create;
	info.destroy = media_source_destroy;
	info.update = media_source_update;
	info.get_defaults = media_source_defaults;
	info.get_properties = media_source_properties;
	info.missing_files = media_source_missing_files;
	info.activate = [](void *data) { player_of(data)->activate(); };
	info.deactivate = [](void *data) { player_of(data)->deactivate(); };
	info.media_play_pause = [](void *data, bool pause) { player_of(data)->play_pause(pause); };
	info.media_restart = [](void *data) { player_of(data)->restart(); };
	info.media_stop = [](void *data) { player_of(data)->stop(); };
	// In milliseconds; zero while no input is open or when the container gives no length.
	info.media_get_duration = [](void *data) { return player_of(data)->duration_ms(); };
	info.media_get_time = [](void *data) { return player_of(data)->time_ms(); };
	// The player limits the time to between zero and the duration, when that is known, and ignores
	// a seek while stopped.
	info.media_set_time = [](void *data, int64_t ms) { player_of(data)->set_time(ms); };
	info.media_get_state = [](void *data) { return int(player_of(data)->state()); };
	vuk_register_source(&info);
}
