// The multitrack FLV stream: the header, onMetaData, every track's sequence start at time 0, then the
// packets in the order the core interleaved them, and each track's sequence end on a clean close.
// Audio goes as the muxer sends it, its first track alone.
#include "flv-stream-writer.hpp"
#include "flv-tags.hpp"

#include "libvuk/vuk-avc.h"
#include "libvuk/util/bmem.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>

namespace {

// Turns encoder packets into FLV tags and sends them through a libavformat I/O context. Open first
// makes a decoder record for each video track, then connects and sends what a reader needs before
// the first packet; write puts packet times on a shared millisecond clock; close sends the endings
// and keeps the final byte count. After the file header, all output passes through send_tag, which
// turns the context's error state into an output code. A null io means closed: write then fails
// and close does nothing.
std::string av_error_text(int error)
{
	char text[AV_ERROR_MAX_STRING_SIZE] = {};
	av_strerror(error, text, sizeof(text));
	return text;
}

// Only track 0 of the type counts, whatever its place in the list. The pointer reaches into the
// caller's vector and lasts no longer than that.
const media_stream *first_of(const std::vector<media_stream> &streams, vuk_encoder_type type)
{
	for (const media_stream &stream : streams)
		if (stream.type == type && stream.track == 0)
			return &stream;
	return nullptr;
}

flv_metadata metadata_of(const std::vector<media_stream> &streams)
{
	flv_metadata metadata;
	if (const media_stream *video = first_of(streams, VUK_ENCODER_VIDEO)) {
		metadata.has_video = true;
		metadata.width = video->width;
		metadata.height = video->height;
		// 30000 over 1001 gives about 29.97; a zero denominator gives 0 in place of a division by
		// zero.
		metadata.frame_rate = video->fps_den ? double(video->fps_num) / video->fps_den : 0;
		metadata.video_kbps = double(video->bitrate) / 1000;
	}
	if (const media_stream *audio = first_of(streams, VUK_ENCODER_AUDIO)) {
		metadata.has_audio = true;
		metadata.sample_rate = audio->sample_rate;
		metadata.stereo = audio->channels == 2;
		metadata.audio_kbps = double(audio->bitrate) / 1000;
	}
	return metadata;
}

// Times count in units of 1/timebase_den second and round to the nearest millisecond: 1001 at
// 30000 is 33.37, so 33.
int64_t milliseconds_of(int64_t time, int32_t timebase_den)
{
	return av_rescale(time, 1000, timebase_den);
}

} // namespace

flv_stream_writer::~flv_stream_writer()
{
	close();
}

int flv_stream_writer::open(const media_destination &destination, const std::vector<media_stream> &streams)
{
	// A second open ends the earlier stream first. The resets follow, as close still needs the old
	// tracks and newest time and sets bytes_before_close itself.
	close();
	bytes_before_close = 0;
	last_open_error = 0;
	newest_ms = 0;
	time_offset_ms = 0;
	offset_known = false;
	log_name = destination.log_name;
	video.clear();
	for (const media_stream &stream : streams) {
		if (stream.type != VUK_ENCODER_VIDEO)
			continue;
		video_track track;
		track.track = stream.track;
		const std::vector<uint8_t> &extra = stream.extra_data;
		// An avcC record starts with its version, 1; Annex B with a start code's zero.
		track.annex_b = !extra.empty() && extra[0] != 1;
		// The parser allocates the record, so both ways out of this step free it with bfree. Empty
		// extra data leaves the size at 0 and is refused like a failed parse, before any
		// connection is made.
		uint8_t *record = nullptr;
		const size_t record_size =
			extra.empty() ? 0 : vuk_parse_avc_header(&record, extra.data(), extra.size());
		if (stream.codec != "h264" || !record_size) {
			bfree(record);
			blog(LOG_WARNING, "Video track %zu to '%s' has no H.264 decoder configuration", stream.track,
			     log_name.c_str());
			return VUK_OUTPUT_UNSUPPORTED;
		}
		track.decoder_record.assign(record, record + record_size);
		bfree(record);
		video.push_back(std::move(track));
	}
	const media_stream *audio = first_of(streams, VUK_ENCODER_AUDIO);
	has_audio = audio != nullptr;

	AVDictionary *options = protocol_options_of(destination);
	const AVIOInterruptCB interrupt = {destination.interrupt, destination.interrupt_param};
	const int result = avio_open2(&io, destination.url.c_str(), AVIO_FLAG_WRITE, &interrupt, &options);
	// avio_open2 leaves the options it did not use in the dictionary, so it is freed on success
	// and failure alike.
	av_dict_free(&options);
	if (result < 0) {
		blog(LOG_WARNING, "Could not open '%s' for writing: %s", log_name.c_str(),
		     av_error_text(result).c_str());
		io = nullptr;
		last_open_error = result;
		return VUK_OUTPUT_BAD_PATH;
	}
	// Nine bytes of header and the four-byte zero size that stands before the first tag. An error
	// here stays in io->error, where the next send_tag finds it.
	avio_write(io, flv_file_header().data(), 13);
	int code = send_tag(flv_script_tag, 0, flv_metadata_body(metadata_of(streams)));
	for (const video_track &track : video)
		if (!code)
			code = send_tag(flv_video_tag, 0,
					avc_video_body(track.track, avc_packet_kind::sequence_start, true, 0,
						       track.decoder_record.data(), track.decoder_record.size()));
	if (!code && audio && !audio->extra_data.empty())
		code = send_tag(flv_audio_tag, 0,
				aac_audio_body(true, audio->extra_data.data(), audio->extra_data.size()));
	if (code) {
		// The error is read before avio_closep frees the context and sets io to null. With io
		// null, a later close sends no sequence ends.
		last_open_error = io->error;
		avio_closep(&io);
	}
	return code;
}

// Null for a track that open did not list. The pointer is good until the next open refills the
// vector.
flv_stream_writer::video_track *flv_stream_writer::video_of(size_t track)
{
	for (video_track &candidate : video)
		if (candidate.track == track)
			return &candidate;
	return nullptr;
}

int flv_stream_writer::send_tag(uint8_t type, int64_t timestamp_ms, const std::vector<uint8_t> &body)
{
	std::vector<uint8_t> tag;
	// 15 is the 11-byte tag header and the 4-byte size after the body: a body of 100 bytes makes a
	// tag of 115.
	tag.reserve(body.size() + 15);
	append_flv_tag(tag, type, timestamp_ms, body);
	avio_write(io, tag.data(), static_cast<int>(tag.size()));
	avio_flush(io);
	// avio_write and avio_flush return nothing, so the context's error field is the only sign of a
	// failure.
	if (io->error < 0) {
		blog(LOG_WARNING, "Could not write a packet to '%s': %s", log_name.c_str(),
		     av_error_text(io->error).c_str());
		return VUK_OUTPUT_ERROR;
	}
	return 0;
}

int flv_stream_writer::write(const vuk_encoder_packet &packet)
{
	if (!io)
		return VUK_OUTPUT_ERROR;
	// Without a denominator the times cannot be converted; the packet is dropped and the run goes
	// on.
	if (!packet.timebase_den)
		return 0;
	const int64_t stream_dts_ms = milliseconds_of(packet.dts, packet.timebase_den);
	if (!offset_known) {
		offset_known = true;
		// A first decode time of -67 ms gives an offset of 67, so it goes out at 0 and one of -33
		// at 34. A first time of 40 gives no offset and stays 40. Audio and video share the
		// offset, which keeps them in step.
		time_offset_ms = std::max<int64_t>(-stream_dts_ms, 0);
	}
	const int64_t dts_ms = std::max<int64_t>(stream_dts_ms + time_offset_ms, 0);
	newest_ms = std::max(newest_ms, dts_ms);
	if (packet.type == VUK_ENCODER_AUDIO) {
		// FLV has room for one audio track.
		if (!has_audio || packet.track_idx != 0)
			return 0;
		return send_tag(flv_audio_tag, dts_ms, aac_audio_body(false, packet.data, packet.size));
	}
	video_track *track = video_of(packet.track_idx);
	if (!track)
		return 0;
	// The difference of the two times before the shift, as the offset would cancel out: a pts of
	// 100 ms and a dts of 67 give 33.
	const int32_t composition_ms =
		static_cast<int32_t>(milliseconds_of(packet.pts, packet.timebase_den) - stream_dts_ms);
	if (!track->annex_b)
		return send_tag(flv_video_tag, dts_ms,
				avc_video_body(track->track, avc_packet_kind::coded_frames, packet.keyframe,
					       composition_ms, packet.data, packet.size));
	vuk_encoder_packet units = {};
	vuk_parse_avc_packet(&units, &packet);
	const int code = send_tag(flv_video_tag, dts_ms,
				  avc_video_body(track->track, avc_packet_kind::coded_frames, packet.keyframe,
						 composition_ms, units.data, units.size));
	// The converted packet has its own buffer, released once the body has copied it, whether or
	// not the send worked.
	vuk_encoder_packet_release(&units);
	return code;
}

int flv_stream_writer::close()
{
	if (!io)
		return 0;
	int code = 0;
	// After the first failed send the remaining tracks are skipped, but the connection is still
	// closed and that code returned.
	for (const video_track &track : video)
		if (!code)
			code = send_tag(
				flv_video_tag, newest_ms,
				avc_video_body(track.track, avc_packet_kind::sequence_end, true, 0, nullptr, 0));
	// Read while io still exists; bytes_written returns this count afterwards. avio_tell can give
	// a negative error, which counts as 0.
	bytes_before_close = static_cast<uint64_t>(std::max<int64_t>(avio_tell(io), 0));
	avio_closep(&io);
	return code;
}

uint64_t flv_stream_writer::bytes_written() const
{
	return io ? static_cast<uint64_t>(std::max<int64_t>(avio_tell(io), 0)) : bytes_before_close;
}

std::unique_ptr<stream_writer> multitrack_flv_writer_for(const std::vector<media_stream> &streams)
{
	// Audio streams do not count: one video and two audio tracks give null.
	const auto video_tracks = std::count_if(streams.begin(), streams.end(), [](const media_stream &stream) {
		return stream.type == VUK_ENCODER_VIDEO;
	});
	if (video_tracks < 2)
		return nullptr;
	return std::make_unique<flv_stream_writer>();
}
