// "replay_buffer": keeps the last "max_time_sec" seconds of packets (at most "max_size_mb", 0 for
// no limit) in memory, always from a video keyframe; its "save" procedure and hotkey write them to a
// new file and emit "saved", and "get_last_replay" answers that file's "path".
#include "file-names.hpp"
#include "file-outputs.hpp"
#include "support/media-file-writer.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"
#include "libvuk/vuk-hotkey.h"

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A packet with its own copy of the bytes.
struct kept_packet {
	// The struct copy leaves packet.data pointing at the encoder's memory, so it must not be read
	// until write_replay has pointed it at bytes.
	vuk_encoder_packet packet;
	std::vector<uint8_t> bytes;
};

struct replay_buffer {
	vuk_output *output;
	vuk_hotkey_id hotkey = VUK_INVALID_HOTKEY_ID;

	// Guards the fields from packets down to last_replay. It is held only briefly, since
	// replay_packet needs it for each packet.
	std::mutex mutex;
	std::deque<kept_packet> packets;
	// Equals the summed sizes of the bytes in packets, so every push, pop and clear has to adjust
	// it too.
	uint64_t kept_bytes = 0;
	int64_t max_time_usec = 0;
	uint64_t max_size_bytes = 0;
	bool capturing = false;
	std::vector<media_stream> streams;
	std::string last_replay;

	// Guards save_thread alone. The saving thread itself takes the other mutex but not this one,
	// so joining it while holding this lock cannot deadlock.
	std::mutex save_mutex;
	std::thread save_thread;
};

// Audio packets do not count here, whatever their keyframe flag says.
bool is_keyframe(const kept_packet &kept)
{
	return kept.packet.type == VUK_ENCODER_VIDEO && kept.packet.keyframe;
}

// The first keyframe after the oldest packet, or the end.
size_t second_keyframe(const std::deque<kept_packet> &packets)
{
	// Starts at 1 because the front packet is itself a keyframe whenever the buffer holds
	// anything. A result equal to the size means there is no later group to cut at.
	for (size_t index = 1; index < packets.size(); index++)
		if (is_keyframe(packets[index]))
			return index;
	return packets.size();
}

// The newest picture's decode time: the length kept is measured in pictures.
int64_t newest_picture_usec(const std::deque<kept_packet> &packets)
{
	for (auto kept = packets.rbegin(); kept != packets.rend(); ++kept)
		if (kept->packet.type == VUK_ENCODER_VIDEO)
			return packet_stream_usec(kept->packet);
	return 0;
}

// Drops whole groups of pictures from the front while what stays still spans the time limit, and
// while it is over the size limit.
void prune(replay_buffer *replay)
{
	// Each pass drops one group, up to but not including the next keyframe, so the front stays a
	// keyframe. With a 15 s limit and keyframes at 0, 2 and 4 s, the first group goes once the
	// newest picture reaches 17 s, because 17 - 2 still spans 15.
	for (;;) {
		const size_t next = second_keyframe(replay->packets);
		// The last group is kept even when it alone exceeds the size limit, as cutting inside it
		// would leave packets that cannot be decoded.
		if (next == replay->packets.size())
			return;
		const int64_t newest = newest_picture_usec(replay->packets);
		const bool over_time =
			replay->max_time_usec &&
			newest - packet_stream_usec(replay->packets[next].packet) >= replay->max_time_usec;
		const bool over_size = replay->max_size_bytes && replay->kept_bytes > replay->max_size_bytes;
		if (!over_time && !over_size)
			return;
		for (size_t index = 0; index < next; index++) {
			// The size is taken off before the pop, while the front packet still exists.
			replay->kept_bytes -= replay->packets.front().bytes.size();
			replay->packets.pop_front();
		}
	}
}

void replay_destroy(void *data)
{
	replay_buffer *replay = static_cast<replay_buffer *>(data);
	{
		// A running save uses this object until it has emitted "saved", so it has to end before
		// the delete.
		std::lock_guard lock(replay->save_mutex);
		if (replay->save_thread.joinable())
			replay->save_thread.join();
	}
	if (replay->hotkey != VUK_INVALID_HOTKEY_ID)
		vuk_hotkey_unregister(replay->hotkey);
	delete replay;
}

bool replay_start(void *data)
{
	replay_buffer *replay = static_cast<replay_buffer *>(data);
	if (!vuk_output_can_begin_data_capture(replay->output, 0) || !vuk_output_initialize_encoders(replay->output, 0))
		return false;
	vuk_data *settings = vuk_output_get_settings(replay->output);
	{
		std::lock_guard lock(replay->mutex);
		replay->max_time_usec = vuk_data_get_int(settings, "max_time_sec") * 1000000;
		// Megabytes of 1024 * 1024 bytes: the default 500 gives 524,288,000. Zero turns this check
		// off in prune, as it does for the time limit.
		replay->max_size_bytes = static_cast<uint64_t>(vuk_data_get_int(settings, "max_size_mb")) * 1024 * 1024;
		replay->streams = describe_output_streams(replay->output);
		replay->packets.clear();
		replay->kept_bytes = 0;
		// Set before capture begins, so that packets arriving at once are not refused; a failed
		// begin takes it back.
		replay->capturing = true;
	}
	vuk_data_release(settings);
	if (!vuk_output_begin_data_capture(replay->output, 0)) {
		std::lock_guard lock(replay->mutex);
		replay->capturing = false;
		return false;
	}
	return true;
}

void replay_stop(void *data, uint64_t)
{
	replay_buffer *replay = static_cast<replay_buffer *>(data);
	{
		// Packets that still arrive before capture has ended are refused from here on. A save
		// already under way works on its own copy and is not affected.
		std::lock_guard lock(replay->mutex);
		replay->capturing = false;
		replay->packets.clear();
		replay->kept_bytes = 0;
	}
	vuk_output_end_data_capture(replay->output);
}

void replay_packet(void *data, vuk_encoder_packet *packet)
{
	replay_buffer *replay = static_cast<replay_buffer *>(data);
	std::unique_lock lock(replay->mutex);
	if (!replay->capturing)
		return;
	// A null packet is handled as an encoder failure: the buffer is emptied, later saves do
	// nothing, and the output is told to stop.
	if (!packet) {
		replay->capturing = false;
		replay->packets.clear();
		replay->kept_bytes = 0;
		// Released before signalling, because code that reacts to the stop may need this mutex, as
		// replay_stop does.
		lock.unlock();
		vuk_output_signal_stop(replay->output, VUK_OUTPUT_ENCODE_ERROR);
		return;
	}
	kept_packet kept;
	kept.packet = *packet;
	kept.bytes.assign(packet->data, packet->data + packet->size);
	// Until the first keyframe nothing could be played back.
	if (replay->packets.empty() && !is_keyframe(kept))
		return;
	replay->kept_bytes += kept.bytes.size();
	replay->packets.push_back(std::move(kept));
	// Runs after each packet, so the buffer exceeds its limits by little more than the group being
	// filled.
	prune(replay);
}

void announce_saved(replay_buffer *replay)
{
	calldata params;
	calldata_init(&params);
	calldata_set_ptr(&params, "output", replay->output);
	signal_handler_signal(vuk_output_get_signal_handler(replay->output), "saved", &params);
	calldata_free(&params);
}

// Writes the packets to the file, dated from the first keyframe.
void write_replay(replay_buffer *replay, std::deque<kept_packet> packets, std::vector<media_stream> streams,
		  std::string path)
{
	if (packets.empty())
		return;
	// The front packet is a keyframe, so its time becomes zero in the file.
	const int64_t base_usec = packet_stream_usec(packets.front().packet);
	media_file_writer writer;
	int code = writer.open(path, nullptr, "", streams);
	for (kept_packet &kept : packets) {
		if (code)
			break;
		// Audio from before the picture starts would come before the file's start.
		if (packet_stream_usec(kept.packet) < base_usec)
			continue;
		// Has to be set on this copy: copying the deque gave each packet new bytes at a new
		// address.
		kept.packet.data = kept.bytes.data();
		code = writer.write(kept.packet, base_usec);
	}
	// The file counts as saved only if closing it works too; a failed open or write skips the
	// close and ends in the warning.
	if (!code)
		code = writer.close();
	if (code) {
		blog(LOG_WARNING, "replay buffer: Could not save '%s' (code %d)", path.c_str(), code);
		return;
	}
	blog(LOG_INFO, "Wrote replay buffer to '%s'", path.c_str());
	{
		// Only a successful save changes the path, so after a failure "get_last_replay" still
		// answers the previous file.
		std::lock_guard lock(replay->mutex);
		replay->last_replay = path;
	}
	// Runs on the saving thread after the path is stored and the lock released, so a handler can
	// call "get_last_replay" at once without deadlocking.
	announce_saved(replay);
}

void save_replay(replay_buffer *replay)
{
	std::deque<kept_packet> packets;
	std::vector<media_stream> streams;
	{
		std::lock_guard lock(replay->mutex);
		if (!replay->capturing || replay->packets.empty())
			return;
		// A full copy, bytes included, lets capturing go on while the file is written and leaves
		// the buffer whole for another save.
		packets = replay->packets;
		streams = replay->streams;
	}
	vuk_data *settings = vuk_output_get_settings(replay->output);
	std::string path = generate_file_path(settings);
	vuk_data_release(settings);
	std::lock_guard lock(replay->save_mutex);
	// Saves are written one at a time: a second request waits here for the first file. A finished
	// thread must be joined as well, since assigning over a joinable std::thread ends the program.
	if (replay->save_thread.joinable())
		replay->save_thread.join();
	replay->save_thread =
		std::thread(write_replay, replay, std::move(packets), std::move(streams), std::move(path));
}

void replay_save_proc(void *data, calldata *)
{
	save_replay(static_cast<replay_buffer *>(data));
}

void replay_last_proc(void *data, calldata *params)
{
	replay_buffer *replay = static_cast<replay_buffer *>(data);
	// The path is empty until a first save has succeeded.
	std::lock_guard lock(replay->mutex);
	calldata_set_string(params, "path", replay->last_replay.c_str());
}

void replay_hotkey(void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed)
{
	replay_buffer *replay = static_cast<replay_buffer *>(data);
	// The key's release also arrives here and is ignored, so one press makes one file.
	if (pressed && vuk_output_active(replay->output))
		save_replay(replay);
}

void *replay_create(vuk_data *, vuk_output *output)
{
	replay_buffer *replay = new replay_buffer;
	replay->output = output;
	signal_handler_add(vuk_output_get_signal_handler(output), "void saved()");
	proc_handler *procs = vuk_output_get_proc_handler(output);
	// The procedure does not check that the output is active; save_replay returns early when
	// nothing is being captured.
	proc_handler_add(procs, "void save()", replay_save_proc, replay);
	proc_handler_add(procs, "void get_last_replay(out string path)", replay_last_proc, replay);
	replay->hotkey = vuk_hotkey_register_output(output, "ReplayBuffer.Save", plugin_text("ReplayBuffer.Save"),
						    replay_hotkey, replay);
	return replay;
}

void replay_defaults(vuk_data *settings)
{
	vuk_data_set_default_int(settings, "max_time_sec", 15);
	// With these defaults, whichever limit is reached first starts the dropping of old groups.
	vuk_data_set_default_int(settings, "max_size_mb", 500);
	vuk_data_set_default_string(settings, "format", "Replay %CCYY-%MM-%DD %hh-%mm-%ss");
	vuk_data_set_default_string(settings, "extension", "mp4");
	vuk_data_set_default_bool(settings, "allow_spaces", true);
}

} // namespace

void register_replay_buffer()
{
	vuk_output_info info = {};
	info.id = "replay_buffer";
	info.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_MULTI_TRACK;
	info.get_name = [](void *) { return plugin_text("ReplayBuffer"); };
	info.create = replay_create;
	info.destroy = replay_destroy;
	info.start = replay_start;
	info.stop = replay_stop;
	info.encoded_packet = replay_packet;
	info.get_defaults = replay_defaults;
	info.supported_video_codecs = "h264;hevc;av1";
	info.supported_audio_codecs = "aac;opus";
	vuk_register_output(&info);
}
