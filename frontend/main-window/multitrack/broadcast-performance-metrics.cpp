// The per-output, per-track counters and timestamps of the broadcast metrics, their three payloads
// and the NAL units or OBUs that carry them at the end of each video keyframe.
#include "main-window/multitrack/broadcast-performance-metrics.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"
#include "libvuk/vuk-av1.h"
#include "libvuk/vuk-video.h"

#include <array>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Gathers frame counters and timestamps at each video keyframe of an output and appends them to
// the packet in the form its codec carries. bpm_inject filters the packets, looks up the metrics
// of the output and track, then under the track's lock updates them, builds three payloads and
// swaps the packet's buffer for a longer one. Counters last from keyframe to keyframe so that
// differences can be taken, while timestamps are made anew. The list lock covers just the lookup,
// so bpm_remove_output must not run while a packet of the same output is still being processed.
constexpr size_t max_tracks = 10;
// Messages of this SEI type start with a 16-byte UUID, which is why each payload below begins with
// one.
constexpr uint8_t sei_user_data_unregistered = 5;
constexpr uint8_t av1_metadata_user_private = 6;

// A reader tells the three payloads apart by these leading 16 bytes, so the tables are part of the
// stream format.
constexpr uint8_t timestamps_uuid[16] = {0x0A, 0xEC, 0xFF, 0xE7, 0x52, 0x72, 0x4E, 0x2F,
					 0xA6, 0x2F, 0xD1, 0x9C, 0xD6, 0x1A, 0x93, 0xB5};
constexpr uint8_t program_counts_uuid[16] = {0xCA, 0x60, 0xE7, 0x1C, 0x6A, 0x8B, 0x43, 0x88,
					     0xA3, 0x77, 0x15, 0x1D, 0xF7, 0xBF, 0x8A, 0xC2};
constexpr uint8_t rendition_counts_uuid[16] = {0xF1, 0xFB, 0xC1, 0xD5, 0x10, 0x1E, 0x4F, 0xB5,
					       0xA6, 0x1E, 0xB8, 0xCE, 0x3C, 0x07, 0xB8, 0xC0};

// The values are written into the stream as they stand. From 1 to 4 they mark capture, encode
// request, encode completion and interleave request.
enum timestamp_event : uint8_t { event_cts = 1, event_fer = 2, event_ferc = 3, event_pir = 4 };

// After an update, previous equals current and difference holds the change since the keyframe
// before. Totals are cut to 32 bits.
struct bpm_counter {
	int32_t difference = 0;
	int32_t previous = 0;
	int32_t current = 0;
};

// text and time count only when set is true; the timestamp payload leaves out stamps that are not
// set.
struct bpm_timestamp {
	timespec time = {};
	char text[64] = {};
	bool set = false;
};

// track_lock guards all the other members and is held from the reading of the counters until the
// payloads are built.
struct bpm_track_metrics {
	std::mutex track_lock;
	bpm_counter rendition_input_frames;
	bpm_counter rendition_encoded_frames;
	bpm_counter rendition_skipped_frames;
	bpm_counter program_rendered_frames;
	bpm_counter output_frames;
	bpm_counter output_dropped_frames;
	bpm_counter program_lagged_frames;
	bpm_timestamp cts;
	bpm_timestamp fer;
	bpm_timestamp ferc;
	bpm_timestamp pir;
};

// The output pointer serves as a key and no reference is taken. The metrics hold a mutex and
// cannot be moved, so they sit behind unique_ptr, which lets the vector move its entries.
struct bpm_output_entry {
	vuk_output *output;
	std::array<std::unique_ptr<bpm_track_metrics>, max_tracks> tracks;
};

// bpm_lock guards the vector and its entries, not the numbers inside the metrics blocks.
struct bpm_state {
	std::mutex bpm_lock;
	std::vector<bpm_output_entry> bpm_outputs;
};

// Made on first use, once, whichever thread gets there first.
bpm_state &state()
{
	static bpm_state shared;
	return shared;
}

using bytes = std::vector<uint8_t>;

void append(bytes &out, const uint8_t *data, size_t size)
{
	out.insert(out.end(), data, data + size);
}

// Going through unsigned makes the shifts well defined for negative values: 300 gives 00 00 01 2C
// and -2 gives FF FF FF FE.
void append_be32(bytes &out, int32_t value)
{
	const uint32_t bits = uint32_t(value);
	const uint8_t be[4] = {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
	append(out, be, 4);
}

// The 24 characters of the text and its terminating zero.
void append_timestamp(bytes &out, timestamp_event event, const bpm_timestamp &timestamp)
{
	out.push_back(1);
	out.push_back(event);
	// Ten characters of date, a T, eight of time, a point, three digits and a Z make 24. A stamp
	// that is not set has a zeroed text and sends 25 zero bytes.
	append(out, reinterpret_cast<const uint8_t *>(timestamp.text), 25);
}

void bpm_format_time(const timespec &time, bpm_timestamp &timestamp)
{
	// Clears what an earlier, longer text could leave behind the new one.
	std::memset(timestamp.text, 0, sizeof(timestamp.text));
	tm utc = {};
	// The reentrant form, as several tracks may be formatting at once; it gives UTC, which the
	// final Z declares.
	gmtime_r(&time.tv_sec, &utc);
	const size_t length = strftime(timestamp.text, sizeof(timestamp.text), "%Y-%m-%dT%T", &utc);
	// Continues where strftime ended. Integer division cuts to milliseconds: 987654321 ns gives
	// .987.
	snprintf(timestamp.text + length, sizeof(timestamp.text) - length, ".%03ldZ", long(time.tv_nsec / 1000000));
	timestamp.time = time;
	timestamp.set = true;
}

// When the conversion fails the stamp stays as it was, which is unset, since update_metrics clears
// it beforehand.
void fill_timestamp(uint64_t monotonic_ns, bpm_timestamp &timestamp)
{
	timespec time = {};
	if (os_nstime_to_timespec(monotonic_ns, &time))
		bpm_format_time(time, timestamp);
}

bytes bpm_build_timestamp_payload(const bpm_track_metrics &m)
{
	const std::pair<timestamp_event, const bpm_timestamp *> stamps[] = {
		{event_cts, &m.cts}, {event_fer, &m.fer}, {event_ferc, &m.ferc}, {event_pir, &m.pir}};
	uint8_t present = 0;
	// Counted ahead of the writing because the count precedes the stamps in the payload.
	for (const auto &stamp : stamps)
		present += stamp.second->set ? 1 : 0;
	bytes payload;
	append(payload, timestamps_uuid, 16);
	// The number of stamps less one, in the low four bits: all four give 3, a single one gives 0.
	payload.push_back(uint8_t((present - 1) & 0x0F));
	for (const auto &[event, stamp] : stamps)
		if (stamp->set)
			append_timestamp(payload, event, *stamp);
	return payload;
}

// One timestamp, the interleave request, then the tagged counter differences.
bytes counts_payload(const uint8_t (&uuid)[16], const bpm_track_metrics &m,
		     std::initializer_list<const bpm_counter *> counters)
{
	bytes payload;
	append(payload, uuid, 16);
	// The same count less one as in the timestamp payload, so 0 announces one stamp.
	payload.push_back(0);
	append_timestamp(payload, event_pir, m.pir);
	payload.push_back(uint8_t(counters.size() - 1));
	uint8_t tag = 1;
	for (const bpm_counter *counter : counters) {
		// Tags start at 1 and follow the order of the caller's list, so reordering that list
		// changes what a reader takes each number for.
		payload.push_back(tag++);
		append_be32(payload, counter->difference);
	}
	return payload;
}

bytes bpm_build_program_counts_payload(const bpm_track_metrics &m)
{
	// Tags come out as 1 rendered, 2 lagged, 3 dropped, 4 output frames.
	return counts_payload(
		program_counts_uuid, m,
		{&m.program_rendered_frames, &m.program_lagged_frames, &m.output_dropped_frames, &m.output_frames});
}

bytes bpm_build_rendition_counts_payload(const bpm_track_metrics &m)
{
	// Tags come out as 1 input, 2 skipped, 3 encoded, which is not the order of the struct's
	// members.
	return counts_payload(rendition_counts_uuid, m,
			      {&m.rendition_input_frames, &m.rendition_skipped_frames, &m.rendition_encoded_frames});
}

// SEI numbers are a run of FF bytes, each worth 255, and a last byte below 255: 600 becomes FF FF
// 5A, and 255 becomes FF 00.
void append_sei_number(bytes &out, size_t value)
{
	for (; value >= 255; value -= 255)
		out.push_back(0xFF);
	out.push_back(uint8_t(value));
}

// The SEI message after the NAL unit header: type, size, the payload kept from looking like a start
// code, and the stop bit.
void append_sei_body(bytes &out, const bytes &payload)
{
	append_sei_number(out, sei_user_data_unregistered);
	// The size is that of the payload before any bytes are inserted below. With four stamps the
	// timestamp payload has 16 + 1 + 4 * 27 = 125 bytes, so one size byte does.
	append_sei_number(out, payload.size());
	int zeros = 0;
	for (uint8_t byte : payload) {
		// 00 00 01 goes out as 00 00 03 01. The run restarts after the inserted 3, so four zeros
		// go out as 00 00 03 00 00.
		if (zeros >= 2 && byte <= 3) {
			out.push_back(3);
			zeros = 0;
		}
		out.push_back(byte);
		zeros = byte == 0 ? zeros + 1 : 0;
	}
	out.push_back(0x80);
}

enum class bpm_codec { h264, av1, hevc, other };

bpm_codec codec_of(const vuk_encoder_packet *packet)
{
	// A missing name and an unknown one both end as other, for which append_carrier adds nothing.
	const char *codec = vuk_encoder_get_codec(packet->encoder);
	if (!codec)
		return bpm_codec::other;
	if (strcmp(codec, "h264") == 0)
		return bpm_codec::h264;
	if (strcmp(codec, "av1") == 0)
		return bpm_codec::av1;
	if (strcmp(codec, "hevc") == 0)
		return bpm_codec::hevc;
	return bpm_codec::other;
}

// The header bytes of the packet's first NAL unit, after a three- or four-byte start code.
bool first_hevc_nal_header(const vuk_encoder_packet *packet, uint8_t (&header)[2])
{
	const uint8_t *data = packet->data;
	const size_t size = data ? packet->size : 0;
	size_t offset = 0;
	// The limits of 5 and 6 are the start code's length plus two header bytes, so reading at
	// offset + 1 stays inside the data. Null data counts as size 0 and fails both tests.
	if (size >= 5 && data[0] == 0 && data[1] == 0 && data[2] == 1)
		offset = 3;
	else if (size >= 6 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1)
		offset = 4;
	else
		return false;
	header[0] = data[offset];
	header[1] = data[offset + 1];
	return true;
}

// Fills just the current values; update_metrics turns them into differences.
void read_counters(vuk_output *output, const vuk_encoder_packet *packet, bpm_track_metrics &m)
{
	if (video_t *video = vuk_encoder_video(packet->encoder)) {
		m.rendition_input_frames.current = int32_t(video_output_get_total_frames(video));
		m.rendition_encoded_frames.current = int32_t(vuk_encoder_get_encoded_frames(packet->encoder));
		m.rendition_skipped_frames.current = int32_t(video_output_get_skipped_frames(video));
	} else {
		m.rendition_input_frames.current = 0;
		m.rendition_encoded_frames.current = 0;
		m.rendition_skipped_frames.current = 0;
		blog(LOG_ERROR, "update_metrics(): *video_t==null");
	}
	m.program_rendered_frames.current = int32_t(vuk_get_total_frames());
	m.output_frames.current = vuk_output_get_total_frames(output);
	m.output_dropped_frames.current = vuk_output_get_frames_dropped(output);
	m.program_lagged_frames.current = int32_t(vuk_get_lagged_frames());
}

// The caller has checked the output, packet and timing.
void update_metrics(vuk_output *output, const vuk_encoder_packet *packet, const encoder_packet_timing *timing,
		    bpm_track_metrics &m)
{
	// Has to come before the loop below, which subtracts from these fresh totals.
	read_counters(output, packet, m);
	bpm_counter *counters[] = {&m.rendition_input_frames,
				   &m.rendition_encoded_frames,
				   &m.rendition_skipped_frames,
				   &m.program_rendered_frames,
				   &m.output_frames,
				   &m.output_dropped_frames,
				   &m.program_lagged_frames};
	if (packet->pts == 0)
		blog(LOG_DEBUG, "update_metrics(): Setting diffs to 0");
	for (bpm_counter *counter : counters) {
		// Counters that went backwards give negative differences, in two's complement.
		counter->difference =
			packet->pts != 0 ? int32_t(uint32_t(counter->current) - uint32_t(counter->previous)) : 0;
		// Stored even at pts 0, where the differences are 0, so that keyframe becomes the base for
		// the next. A previous of 1000 and a current of 1060 give 60.
		counter->previous = counter->current;
	}

	// Without this reset, a stamp of the previous keyframe would be sent again whenever the new
	// one is missing.
	m.cts = m.fer = m.ferc = {};
	fill_timestamp(timing->capture_time, m.cts);
	// Stamps are taken only in rising order. If the request is not later than the capture, neither
	// fer nor ferc is set, whatever the completion time says.
	if (timing->encode_request_time != 0 && timing->encode_request_time > timing->capture_time) {
		fill_timestamp(timing->encode_request_time, m.fer);
		if (timing->encode_complete_time != 0 && timing->encode_complete_time > timing->encode_request_time)
			fill_timestamp(timing->encode_complete_time, m.ferc);
	}
	m.pir = {};
	fill_timestamp(timing->interleave_request_time, m.pir);

	blog(LOG_DEBUG,
	     "BPM: %s, trk %lu: [CTS|FER-CTS|FERC-FER|PIR-CTS]:[%llu ms|%llu ms|%llu us|%llu ms], "
	     "[dts|pts]:[%" PRId64 "|%" PRId64 "], S[R:O:D:L],R[I:S:O]:%d:%d:%d:%d:%d:%d:%d",
	     vuk_encoder_get_name(packet->encoder), (unsigned long)packet->track_idx,
	     (unsigned long long)(timing->capture_time / 1000000),
	     (unsigned long long)((timing->encode_request_time - timing->capture_time) / 1000000),
	     (unsigned long long)((timing->encode_complete_time - timing->encode_request_time) / 1000),
	     (unsigned long long)((timing->interleave_request_time - timing->capture_time) / 1000000), packet->dts,
	     packet->pts, m.program_rendered_frames.difference, m.output_frames.difference,
	     m.output_dropped_frames.difference, m.program_lagged_frames.difference,
	     m.rendition_input_frames.difference, m.rendition_skipped_frames.difference,
	     m.rendition_encoded_frames.difference);
}

void append_carrier(bytes &out, bpm_codec codec, const uint8_t (&hevc_header)[2], const bytes &payload)
{
	switch (codec) {
	case bpm_codec::h264: {
		// A four-byte start code, then the header byte of an SEI NAL unit.
		const uint8_t start[] = {0, 0, 0, 1, 0x06};
		append(out, start, sizeof(start));
		append_sei_body(out, payload);
		break;
	}
	case bpm_codec::hevc: {
		// A suffix SEI NAL unit (type 40) in the layer of the packet's first NAL unit.
		const uint8_t start[] = {0, 0, 1, uint8_t(0x50 | (hevc_header[0] & 0x01)), hevc_header[1]};
		// Type 40 shifted up one bit gives 0x50. The copied low bit and second byte hold the layer
		// and temporal ids.
		append(out, start, sizeof(start));
		append_sei_body(out, payload);
		break;
	}
	case bpm_codec::av1: {
		uint8_t *obu = nullptr;
		size_t obu_size = 0;
		metadata_obu(payload.data(), payload.size(), &obu, &obu_size, av1_metadata_user_private);
		// The OBU is a separate allocation, so its bytes are copied into out before it is freed.
		if (obu)
			append(out, obu, obu_size);
		bfree(obu);
		break;
	}
	case bpm_codec::other:
		break;
	}
}

bool bpm_process_packet(vuk_output *output, vuk_encoder_packet *packet, const encoder_packet_timing *timing,
			bpm_track_metrics &m)
{
	// Keeps the packet's other fields, such as its times and encoder, to be put back once the old
	// buffer has been released.
	const vuk_encoder_packet kept = *packet;
	// Runs before the codec is examined, so the counters move on even for a keyframe that ends up
	// carrying nothing.
	update_metrics(output, packet, timing, m);

	const bpm_codec codec = codec_of(packet);
	uint8_t hevc_header[2] = {};
	if (codec == bpm_codec::hevc && !first_hevc_nal_header(packet, hevc_header)) {
		blog(LOG_DEBUG, "Annex-B start code not found, we may not generate a valid hevc nal unit header "
				"for our caption");
		// Leaves the packet with its original buffer and size.
		return false;
	}

	// The original bytes come first and the three carriers follow, so the frame itself is
	// unchanged.
	bytes data;
	if (packet->data)
		append(data, packet->data, packet->size);
	for (const bytes &payload : {bpm_build_timestamp_payload(m), bpm_build_program_counts_payload(m),
				     bpm_build_rendition_counts_payload(m)})
		append_carrier(data, codec, hevc_header, payload);

	// The core's counted form: a reference count of 1 before the bytes.
	auto *block = static_cast<uint8_t *>(bmalloc(sizeof(int32_t) + data.size()));
	*reinterpret_cast<int32_t *>(block) = 1;
	if (!data.empty())
		memcpy(block + sizeof(int32_t), data.data(), data.size());
	// Comes after the copy above, since this gives up the packet's hold on the old bytes.
	vuk_encoder_packet_release(packet);
	*packet = kept;
	// Points four bytes into the block, past the count; size leaves the count out as well.
	packet->data = block + sizeof(int32_t);
	packet->size = data.size();
	// With an unsupported codec the packet now holds an equal copy of its bytes, and false merely
	// makes the caller log it.
	return codec != bpm_codec::other;
}

// Null for a track index beyond an entry's slots; the entry is made on the output's first keyframe.
// Blocks stay where they are while entries come and go, so the one answered outlives the lock.
bpm_track_metrics *bpm_find_track_metrics(vuk_output *output, size_t track)
{
	// Tracks 0 to 9 are accepted.
	if (track >= max_tracks)
		return nullptr;
	bpm_state &shared = state();
	std::lock_guard lock(shared.bpm_lock);
	for (auto entry = shared.bpm_outputs.rbegin(); entry != shared.bpm_outputs.rend(); ++entry)
		if (entry->output == output)
			return entry->tracks[track].get();
	// All ten slots are filled at once, so a valid track of a known output always finds its block.
	bpm_output_entry &entry = shared.bpm_outputs.emplace_back();
	entry.output = output;
	for (auto &slot : entry.tracks)
		slot = std::make_unique<bpm_track_metrics>();
	return entry.tracks[track].get();
}

} // namespace

void bpm_inject(vuk_output *output, vuk_encoder_packet *packet, encoder_packet_timing *timing, void *)
{
	if (!output || !packet) {
		blog(LOG_DEBUG, "%s: Null pointer arguments supplied, returning", "bpm_inject");
		return;
	}
	// Audio packets and frames between keyframes leave here untouched and without a log line.
	if (packet->type != VUK_ENCODER_VIDEO || !packet->keyframe)
		return;
	if (!timing) {
		blog(LOG_DEBUG, "%s: Packet timing missing for track %ld, PTS %lld", "bpm_inject",
		     long(packet->track_idx), (long long)packet->pts);
		return;
	}
	bpm_track_metrics *metrics = bpm_find_track_metrics(output, packet->track_idx);
	if (!metrics) {
		blog(LOG_DEBUG, "%s: BPM metrics track not found!", "bpm_inject");
		return;
	}
	// Held through the whole update, so two packets of one track cannot mix their counters; the
	// list lock is already free by now.
	std::lock_guard lock(metrics->track_lock);
	if (!bpm_process_packet(output, packet, timing, *metrics))
		blog(LOG_DEBUG, "%s: BPM injection processing failed", "bpm_inject");
}

void bpm_remove_output(vuk_output *output)
{
	bpm_state &shared = state();
	std::lock_guard lock(shared.bpm_lock);
	for (auto entry = shared.bpm_outputs.rbegin(); entry != shared.bpm_outputs.rend(); ++entry) {
		if (entry->output == output) {
			// base() of a reverse iterator refers to the element after it, hence the step by one
			// first. Erasing frees the ten blocks, so no pointer to them may still be in use.
			shared.bpm_outputs.erase(std::next(entry).base());
			return;
		}
	}
}
