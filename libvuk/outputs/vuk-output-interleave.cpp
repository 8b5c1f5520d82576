// The packet receivers of encoded outputs: one kind of media is forwarded as it comes; video with
// audio is kept sorted by decode time and each packet leaves once every other track has passed it.
#include "vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"

#include <cinttypes>

namespace {

bool is_video(const vuk_encoder_packet &packet)
{
	return packet.type == VUK_ENCODER_VIDEO;
}

size_t track_of(const vuk_output *output, const vuk_encoder_packet *packet)
{
	const bool video = is_video(*packet);
	vuk_encoder *const *slots = video ? output->video_encoders : output->audio_encoders;
	const size_t count = video ? MAX_OUTPUT_VIDEO_ENCODERS : MAX_OUTPUT_AUDIO_ENCODERS;
	for (size_t i = 0; i < count; i++)
		if (slots[i] == packet->encoder)
			return i;
	return 0;
}

// Equal times put video first, video tracks in ascending order, new audio after older packets.
bool goes_before(const vuk_encoder_packet &packet, const vuk_encoder_packet &buffered)
{
	if (packet.dts_usec != buffered.dts_usec)
		return packet.dts_usec < buffered.dts_usec;
	return is_video(packet) && (!is_video(buffered) || buffered.track_idx >= packet.track_idx);
}

bool every_video_track_received(const vuk_output *output)
{
	for (size_t i = 0; i < MAX_OUTPUT_VIDEO_ENCODERS; i++)
		if (output->video_encoders[i] && !output->received_video[i])
			return false;
	return true;
}

void raise_highest_ts(vuk_output *output, const vuk_encoder_packet &packet)
{
	int64_t &highest = is_video(packet) ? output->highest_video_ts[packet.track_idx] : output->highest_audio_ts;
	highest = std::max(highest, packet.dts_usec);
}

// A buffered packet's bytes are counted, its video timing kept until it is sent.
void release_buffered_packet(vuk_output *output, vuk_encoder_packet &packet)
{
	// A dropped video packet takes its track's oldest timing with it, so timings do not pile up
	// for packets that are never sent.
	if (is_video(packet)) {
		auto &timings = output->packet_timings[packet.track_idx];
		if (!timings.empty())
			timings.erase(timings.begin());
	}
	vuk_encoder_packet_release(&packet);
}

// Relies on the buffer being sorted: the count ends at the first packet that is not earlier.
void drop_packets_before(vuk_output *output, int64_t dts_usec)
{
	size_t count = 0;
	for (const vuk_encoder_packet &packet : output->interleaved_packets) {
		if (packet.dts_usec >= dts_usec)
			break;
		count++;
	}
	drop_leading_packets(output, count);
}

// A track is marked once it delivered this keyframe (1) or went past it (2). The record is done
// when as many tracks are marked as the group had encoders started.
bool complete(const output_keyframe_group &record)
{
	uint32_t marked = 0;
	for (int32_t state : record.seen_on_track)
		marked += state != 0;
	return marked == record.required_tracks;
}

// Warns when encoders of one group do not produce keyframes at the same pts.
void track_group_keyframe(vuk_output *output, const vuk_encoder_packet &packet)
{
	if (!is_video(packet) || !packet.keyframe || !packet.encoder || !packet.encoder->encoder_group)
		return;
	vuk_encoder_group *group = packet.encoder->encoder_group;
	const size_t track = packet.track_idx;
	auto &records = output->keyframe_groups;
	size_t idx = 0;
	// Records lie in ascending pts, so the walk ends at the first later one, and idx is then where
	// a new record belongs.
	while (idx < records.size() && records[idx].pts <= packet.pts) {
		output_keyframe_group &record = records[idx];
		if (record.group != group) {
			idx++;
			continue;
		}
		if (record.pts == packet.pts) {
			record.seen_on_track[track] = 1;
			if (complete(record))
				records.erase(records.begin() + static_cast<ptrdiff_t>(idx));
			return;
		}
		// This keyframe is later than the record, so the track skipped that pts. If track 0 had a
		// keyframe at 120 and track 1 sends its next one at 180, the warning names 120 and track
		// 1.
		if (record.seen_on_track[track] == 0)
			blog(LOG_WARNING,
			     "vuk-output '%s': Missing keyframe with pts %" PRId64 " for encoder '%s' (track: %zu)",
			     output->context.name, record.pts, packet.encoder->context.name, track);
		record.seen_on_track[track] = 2;
		if (complete(record))
			records.erase(records.begin() + static_cast<ptrdiff_t>(idx));
		else
			idx++;
	}
	output_keyframe_group record = {group, packet.pts, 0, {}};
	{
		// interleave_packets already holds interleaved_mutex here, so the lock order is
		// interleaved_mutex first, then the group's mutex.
		mutex_lock lock(&group->mutex);
		record.required_tracks = static_cast<uint32_t>(group->num_encoders_started);
	}
	record.seen_on_track[track] = 1;
	records.insert(records.begin() + static_cast<ptrdiff_t>(idx), record);
}

// Counts packets from the front that the other tracks have passed. Each other video track must be
// strictly later and, for a video packet, audio too: video at 10000 does not free audio at 10000,
// but 20000 does. The first blocked packet ends the count, because nothing may overtake it.
size_t count_sendable_packets(const vuk_output *output)
{
	size_t count = 0;
	for (const vuk_encoder_packet &packet : output->interleaved_packets) {
		for (size_t i = 0; i < MAX_OUTPUT_VIDEO_ENCODERS; i++) {
			if (!output->video_encoders[i] || (is_video(packet) && packet.track_idx == i))
				continue;
			if (output->highest_video_ts[i] <= packet.dts_usec)
				return count;
		}
		if (is_video(packet) && output->highest_audio_ts <= packet.dts_usec)
			return count;
		count++;
	}
	return count;
}

bool take_timing(vuk_output *output, const vuk_encoder_packet &packet, encoder_packet_timing *timing)
{
	const size_t track = packet.track_idx;
	auto &timings = output->packet_timings[track];
	if (timings.empty()) {
		blog(LOG_DEBUG, "%s: Track %lu encoder packet timing array empty.", "send_interleaved",
		     static_cast<unsigned long>(track));
		return false;
	}
	// Matched by pts, so a timing must have been rebased by the same offset as its packet.
	for (auto it = timings.begin(); it != timings.end(); ++it) {
		if (it->pts != packet.pts)
			continue;
		*timing = *it;
		timings.erase(it);
		return true;
	}
	blog(LOG_DEBUG, "%s: Track %lu encoder packet timing for PTS%" PRId64 " not found.", "send_interleaved",
	     static_cast<unsigned long>(track), packet.pts);
	return false;
}

void send_interleaved(vuk_output *output)
{
	vuk_encoder_packet packet = output->interleaved_packets.front();
	output->interleaved_packets.erase(output->interleaved_packets.begin());
	encoder_packet_timing timing = {};
	bool timed = false;
	if (is_video(packet)) {
		output->total_frames++;
		timed = take_timing(output, packet, &timing);
		// Done before the callbacks, so they and the type see the same bytes, captions included.
		insert_due_captions(output, &packet);
	}
	{
		mutex_lock lock(&output->packet_callbacks_mutex);
		for (const output_packet_callback &callback : output->packet_callbacks) {
			if (timed)
				timing.interleave_request_time = os_gettime_ns();
			callback.packet_cb(output, &packet, timed ? &timing : nullptr, callback.param);
		}
	}
	output->info.encoded_packet(output->context.data, &packet);
	vuk_encoder_packet_release(&packet);
}

// The first packets of every track are in: align the tracks, rebase them and start sending.
void start_interleaved_stream(vuk_output *output)
{
	if (!drop_premature_packets(output) || !align_interleave_start(output))
		return;
	std::vector<vuk_encoder_packet> packets;
	packets.swap(output->interleaved_packets);
	output->interleaved_packets.reserve(packets.capacity());
	for (const vuk_encoder_packet &packet : packets) {
		// Tracks are rebased by different offsets, which can change the order between them, so
		// each packet is sorted in anew. The highest times are raised only now, from rebased
		// values.
		insert_interleaved_packet(output, packet);
		raise_highest_ts(output, packet);
	}
	// The stored timings need the same shift as their packets, or take_timing would find no match.
	for (size_t i = 0; i < MAX_OUTPUT_VIDEO_ENCODERS; i++)
		for (encoder_packet_timing &timing : output->packet_timings[i])
			timing.pts -= output->video_offsets[i];
	send_interleaved(output);
}

} // namespace

void insert_interleaved_packet(vuk_output *output, const vuk_encoder_packet &packet)
{
	auto &packets = output->interleaved_packets;
	auto it = packets.begin();
	while (it != packets.end() && !goes_before(packet, *it))
		++it;
	packets.insert(it, packet);
}

void drop_leading_packets(vuk_output *output, size_t count)
{
	auto &packets = output->interleaved_packets;
	count = std::min(count, packets.size());
	// Also removes the timings of dropped video, which release_interleaved_packets leaves to
	// clear_interleave_state.
	for (size_t i = 0; i < count; i++)
		release_buffered_packet(output, packets[i]);
	packets.erase(packets.begin(), packets.begin() + static_cast<ptrdiff_t>(count));
}

void release_interleaved_packets(vuk_output *output)
{
	for (vuk_encoder_packet &packet : output->interleaved_packets)
		vuk_encoder_packet_release(&packet);
	output->interleaved_packets.clear();
}

void clear_interleave_state(vuk_output *output)
{
	output->received_audio = false;
	output->highest_audio_ts = 0;
	for (size_t i = 0; i < MAX_OUTPUT_VIDEO_ENCODERS; i++) {
		output->packet_timings[i].clear();
		output->received_video[i] = false;
		output->video_offsets[i] = 0;
		// The lowest value holds back the other tracks' packets in count_sendable_packets until
		// this track delivers, even when their times are negative.
		output->highest_video_ts[i] = INT64_MIN;
	}
	for (int64_t &offset : output->audio_offsets)
		offset = 0;
	release_interleaved_packets(output);
}

// Passes the packet straight to the type, without buffering or running the packet callbacks. The
// packet is not released here, so it stays the caller's.
void forward_encoded_packet(void *param, vuk_encoder_packet *packet, encoder_packet_timing *)
{
	vuk_output *output = static_cast<vuk_output *>(param);
	if (!output->data_active)
		return;
	packet->track_idx = track_of(output, packet);
	output->info.encoded_packet(output->context.data, packet);
	if (is_video(*packet))
		output->total_frames++;
}

// Until each track has delivered, packets are buffered with their original times. The packet that
// completes the set triggers start_interleaved_stream; later ones are rebased on arrival and let
// waiting packets go. interleaved_mutex is held through the sending as well, so the order of
// packets is kept.
void interleave_packets(void *param, vuk_encoder_packet *packet, encoder_packet_timing *timing)
{
	vuk_output *output = static_cast<vuk_output *>(param);
	// Without a time base the decode time cannot be rebased.
	if (!output->active || !packet->timebase_den)
		return;
	packet->track_idx = track_of(output, packet);
	const size_t track = packet->track_idx;
	const bool video = is_video(*packet);
	mutex_lock lock(&output->interleaved_mutex);

	// A video track has to begin with a keyframe. Until one comes, its packets are not kept, and
	// buffered packets older than them are dropped too, which stops early audio from piling up.
	if (video && !output->received_video[track] && !packet->keyframe) {
		drop_packets_before(output, packet->dts_usec);
		return;
	}
	// Read before the flags below are set: the packet that completes the tracks still has its
	// original times and gets its offset in align_interleave_start, so it must not be shifted
	// here.
	const bool was_started = every_video_track_received(output) && output->received_audio;
	// Given the original packet, because offsets differ between tracks and would spoil the
	// comparison of pts.
	track_group_keyframe(output, *packet);

	vuk_encoder_packet out;
	copy_encoder_packet(&out, packet);
	encoder_packet_timing *kept_timing = nullptr;
	if (timing && video) {
		output->packet_timings[track].push_back(*timing);
		kept_timing = &output->packet_timings[track].back();
	}
	if (was_started) {
		const int64_t offset = video ? output->video_offsets[track] : output->audio_offsets[track];
		out.pts -= offset;
		out.dts -= offset;
		if (kept_timing)
			kept_timing->pts -= offset;
		out.dts_usec = out.dts * 1000000 / out.timebase_den;
	} else if (video) {
		output->received_video[track] = true;
	} else {
		output->received_audio = true;
	}
	insert_interleaved_packet(output, out);

	if (!output->received_audio || !every_video_track_received(output))
		return;
	if (!was_started) {
		start_interleaved_stream(output);
		return;
	}
	// Raised before counting, as this packet's time may be what frees the others.
	raise_highest_ts(output, out);
	const size_t sendable = count_sendable_packets(output);
	if (sendable == 0)
		return;
	send_interleaved(output);
	// One packet normally leaves per arrival; a second one works off a backlog. With a batch size
	// of 5, 7 sendable packets send two, while 6 send one.
	if (sendable - 1 > output->interleaver_max_batch_size)
		send_interleaved(output);
}
