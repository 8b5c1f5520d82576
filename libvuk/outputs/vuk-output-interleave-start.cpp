// Where the interleaved stream starts: packets that came before the other tracks are dropped, the
// start is put where video and audio meet, and every track is rebased to begin at 0.
#include "vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"

#include <cstdlib>

namespace {

// As the largest value it loses in std::min, so a missing audio index leaves the video index as
// the start.
constexpr size_t none = SIZE_MAX;

size_t first_packet_of(const vuk_output *output, vuk_encoder_type type, size_t track, size_t from = 0)
{
	const auto &packets = output->interleaved_packets;
	for (size_t i = from; i < packets.size(); i++)
		if (packets[i].type == type && packets[i].track_idx == track)
			return i;
	return none;
}

size_t last_packet_of(const vuk_output *output, vuk_encoder_type type, size_t track)
{
	const auto &packets = output->interleaved_packets;
	for (size_t i = packets.size(); i > 0; i--)
		if (packets[i - 1].type == type && packets[i - 1].track_idx == track)
			return i - 1;
	return none;
}

// Finds each occupied track's first packet. If a track has none, its received flag is cleared, so
// interleave_packets sees the stream as not started and tries again once the track delivers. The
// results are positions in the buffer and go stale as soon as packets are dropped.
bool find_first_track_packets(vuk_output *output, size_t (&video)[MAX_OUTPUT_VIDEO_ENCODERS],
			      size_t (&audio)[MAX_OUTPUT_AUDIO_ENCODERS])
{
	for (size_t i = 0; i < MAX_OUTPUT_VIDEO_ENCODERS; i++) {
		if (!output->video_encoders[i])
			continue;
		video[i] = first_packet_of(output, VUK_ENCODER_VIDEO, i);
		if (video[i] == none) {
			output->received_video[i] = false;
			return false;
		}
	}
	for (size_t k = 0; k < MAX_OUTPUT_AUDIO_ENCODERS; k++) {
		if (!output->audio_encoders[k])
			continue;
		audio[k] = first_packet_of(output, VUK_ENCODER_AUDIO, k);
		if (audio[k] == none) {
			output->received_audio = false;
			return false;
		}
	}
	return true;
}

// An audio packet's duration in microseconds, from its encoder's time base and frame size.
int64_t audio_packet_duration(const vuk_encoder *encoder)
{
	if (!encoder->timebase_den)
		return 0;
	// The division comes first and truncates: 1/48000 with a frame size of 1024 gives 20 * 1024 =
	// 20480.
	return static_cast<int64_t>(encoder->timebase_num) * 1000000 / encoder->timebase_den *
	       static_cast<int64_t>(encoder->frame_size);
}

template <size_t count> size_t first_occupied(vuk_encoder *const (&slots)[count])
{
	for (size_t i = 0; i < count; i++)
		if (slots[i])
			return i;
	return none;
}

} // namespace

// Starts at the earlier of track 0's first video packet and the audio packet nearest to it in
// decode time. With audio at 0, 21 and 43 ms and video at 40 ms, the nearest audio is 43, so the
// start is the video packet at index 2.
size_t find_interleave_start_index(const vuk_output *output)
{
	const auto &packets = output->interleaved_packets;
	const size_t video_idx = first_packet_of(output, VUK_ENCODER_VIDEO, 0);
	if (video_idx == none)
		return 0;
	const int64_t video_dts = packets[video_idx].dts_usec;
	size_t audio_idx = none;
	int64_t closest = INT64_MAX;
	for (size_t i = 0; i < packets.size(); i++) {
		if (packets[i].type != VUK_ENCODER_AUDIO)
			continue;
		const int64_t distance = std::llabs(packets[i].dts_usec - video_dts);
		if (distance < closest) {
			closest = distance;
			audio_idx = i;
		}
	}
	size_t start = std::min(video_idx, audio_idx);
	size_t first_audio = none;
	for (size_t i = start; i < packets.size() && first_audio == none; i++)
		if (packets[i].type == VUK_ENCODER_AUDIO)
			first_audio = i;
	if (first_audio == none || packets[first_audio].pts > 0)
		return start;
	// Audio that starts at or before 0 starts the stream with it, however early.
	for (size_t track = 0; track < MAX_OUTPUT_AUDIO_ENCODERS; track++) {
		const size_t first = first_packet_of(output, VUK_ENCODER_AUDIO, track);
		if (first != none && first < start)
			start = first;
	}
	return start;
}

// Trims the buffer before alignment. False means a track is still missing and the start is put
// off. True does not promise that every track kept a packet, which is why align_interleave_start
// looks again.
bool drop_premature_packets(vuk_output *output)
{
	const auto &packets = output->interleaved_packets;
	if (packets.empty())
		return false;
	const size_t video_idx = first_packet_of(output, VUK_ENCODER_VIDEO, 0);
	if (video_idx == none)
		return false;
	const vuk_encoder_packet &video = packets[video_idx];
	const int64_t video_duration = static_cast<int64_t>(video.timebase_num) * 1000000 / video.timebase_den;
	size_t last_idx = video_idx;
	int64_t difference = 0;
	int64_t longest_audio = 0;
	size_t audio_tracks = 0;
	for (size_t k = 0; k < MAX_OUTPUT_AUDIO_ENCODERS; k++) {
		if (!output->audio_encoders[k])
			continue;
		const size_t audio_idx = first_packet_of(output, VUK_ENCODER_AUDIO, k);
		if (audio_idx == none) {
			output->received_audio = false;
			return false;
		}
		audio_tracks++;
		last_idx = std::max(last_idx, audio_idx);
		difference = packets[audio_idx].dts_usec - video.dts_usec;
		longest_audio = std::max(longest_audio, audio_packet_duration(output->audio_encoders[k]));
	}
	const int64_t duration = audio_tracks > 1 ? std::max(video_duration, longest_audio) : video_duration;
	// With one audio track and video at 1/60 the limit is 16666. Audio that begins 20000 after the
	// video drops everything through the later of the two first packets; at 10000 the usual start
	// index is used.
	if (difference > duration) {
		drop_leading_packets(output, last_idx + 1);
	} else if (const size_t start = find_interleave_start_index(output)) {
		drop_leading_packets(output, start);
	}
	return true;
}

// Sets the track offsets and rebases the buffered packets. Every check that can fail comes before
// the first offset is written, so a false return leaves the remaining packets' times untouched for
// the next try.
bool align_interleave_start(vuk_output *output)
{
	const size_t first_audio_slot = first_occupied(output->audio_encoders);
	const size_t first_video_slot = first_occupied(output->video_encoders);
	if (first_audio_slot == none || first_video_slot == none)
		return false;
	size_t video_first[MAX_OUTPUT_VIDEO_ENCODERS] = {};
	size_t audio_first[MAX_OUTPUT_AUDIO_ENCODERS] = {};
	if (!find_first_track_packets(output, video_first, audio_first))
		return false;
	auto &packets = output->interleaved_packets;
	const int64_t video_start = packets[video_first[first_video_slot]].dts_usec;
	// Each audio track must have reached the first video packet, or the start waits for more
	// audio. last_packet_of cannot return none here, since a first packet was just found for each
	// of these tracks.
	for (size_t k = 0; k < MAX_OUTPUT_AUDIO_ENCODERS; k++) {
		if (output->audio_encoders[k] &&
		    packets[last_packet_of(output, VUK_ENCODER_AUDIO, k)].dts_usec < video_start) {
			output->received_audio = false;
			return false;
		}
	}
	if (const size_t start = find_interleave_start_index(output)) {
		// Dropping shifts the positions, so they are looked up again, and a track may have lost
		// its only packet.
		drop_leading_packets(output, start);
		if (!find_first_track_packets(output, video_first, audio_first))
			return false;
	}
	// Video is shifted by its first pts, not dts, so reordered frames can begin with a negative
	// dts: pts 2 and dts 0 become 0 and -2.
	for (size_t i = 0; i < MAX_OUTPUT_VIDEO_ENCODERS; i++)
		if (output->video_encoders[i])
			output->video_offsets[i] = packets[video_first[i]].pts;
	// Audio that begins at or below 0 gets no new offset, so its lead-in keeps its negative times.
	for (size_t k = 0; k < MAX_OUTPUT_AUDIO_ENCODERS; k++)
		if (output->audio_encoders[k] && packets[audio_first[k]].dts > 0)
			output->audio_offsets[k] = packets[audio_first[k]].dts;
	output->highest_audio_ts -= packets[audio_first[first_audio_slot]].dts_usec;
	for (vuk_encoder_packet &packet : packets) {
		const int64_t offset = packet.type == VUK_ENCODER_VIDEO ? output->video_offsets[packet.track_idx]
									: output->audio_offsets[packet.track_idx];
		packet.pts -= offset;
		packet.dts -= offset;
		// Recomputed because the sorting compares dts_usec: dts 30 with a denominator of 60 gives
		// 500000.
		packet.dts_usec = packet.dts * 1000000 / packet.timebase_den;
	}
	return true;
}
