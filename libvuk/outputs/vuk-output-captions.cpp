// Captions of encoded outputs: cc_data triplets and texts queued per video track, and their
// insertion into the track's packets as an SEI unit (H.264, HEVC) or a metadata OBU (AV1).
#include "vuk-output-internal.hpp"
#include "vuk-source-frame.h"
#include "codecs/vuk-caption-internal.hpp"
#include "vuk-av1.h"

#include <cstring>

namespace {

constexpr size_t caption_text_limit = 128;

enum class caption_codec { unsupported, h264, hevc, av1 };

caption_codec codec_of(const vuk_encoder_packet *packet)
{
	const char *codec = packet->encoder ? vuk_encoder_get_codec(packet->encoder) : nullptr;
	if (!codec)
		return caption_codec::unsupported;
	if (strcmp(codec, "h264") == 0)
		return caption_codec::h264;
	if (strcmp(codec, "hevc") == 0)
		return caption_codec::hevc;
	return strcmp(codec, "av1") == 0 ? caption_codec::av1 : caption_codec::unsupported;
}

bool has_odd_parity(uint8_t byte)
{
	// Recomputing the parity of a byte that already has odd parity leaves it unchanged, so
	// equality is the test.
	return eia608_odd_parity(byte) == byte;
}

// Field-1 CEA-608 pairs with odd parity, without padding, at most one record's worth.
sei_message *cc_data_message(output_caption_track *track)
{
	caption_user_data record;
	caption_user_data_init(&record, 0.0);
	while (track->cc_data.size >= 3) {
		uint8_t triplet[3];
		circbuf_pop_front(&track->cc_data, triplet, sizeof(triplet));
		const uint16_t pair = static_cast<uint16_t>(triplet[1] << 8 | triplet[2]);
		// The low two bits of the first byte are the caption type, and only 0, field 1, passes.
		// 0x8080 is a zero pair with its parity bits set, so it is padding just like 0.
		if ((triplet[0] & 3) != 0 || pair == 0x8080 || pair == 0 || !has_odd_parity(triplet[1]) ||
		    !has_odd_parity(triplet[2]))
			continue;
		add_cc_entry(&record, 0, pair);
	}
	// The loop can leave one or two stray bytes; dropping them keeps the next triplet aligned.
	circbuf_free(&track->cc_data);
	sei_message *message = sei_message_new();
	message->size = write_user_data_bytes(&record, message->payload);
	return message;
}

// Takes the oldest text off the queue and turns it into SEI messages. The caller must have checked
// text_head. The entry is freed here, so anything else needed from it has to be read first.
void text_messages(output_caption_track *track, caption_sei_list *sei)
{
	caption_text_entry *entry = track->text_head;
	caption_frame frame;
	caption_frame_from_text(&frame, entry->text);
	sei_from_caption_frame(sei, &frame);
	track->text_head = entry->next;
	if (!track->text_head)
		track->text_tail = nullptr;
	bfree(entry);
}

// SEI coding of a type or size: one 255 byte for each full 255, then the remainder. 300 gives 255,
// 45 and 255 gives 255, 0.
void append_nal_header_escaped(std::vector<uint8_t> &out, uint64_t value)
{
	for (uint64_t i = 0; i < value / 255; i++)
		out.push_back(255);
	out.push_back(static_cast<uint8_t>(value % 255));
}

// The new data: the packet's own bytes, then the caption unit, in a counted buffer.
void replace_packet_data(vuk_encoder_packet *packet, const std::vector<uint8_t> &caption)
{
	const size_t size = packet->size + caption.size();
	uint8_t *buffer = static_cast<uint8_t *>(bmalloc(size + sizeof(int32_t)));
	const int32_t references = 1;
	memcpy(buffer, &references, sizeof(references));
	uint8_t *data = buffer + sizeof(int32_t);
	if (packet->size)
		memcpy(data, packet->data, packet->size);
	memcpy(data + packet->size, caption.data(), caption.size());
	// The old bytes are released only after they were copied, and through a copy of the struct, so
	// the packet keeps its other fields such as times and track.
	vuk_encoder_packet old = *packet;
	vuk_encoder_packet_release(&old);
	packet->data = data;
	packet->size = size;
}

// The packet's NAL header bytes, after a start code it must begin with.
const uint8_t *hevc_nal_header(const vuk_encoder_packet *packet)
{
	const uint8_t *data = packet->data;
	// Two bytes must follow the start code, 3 + 2 or 4 + 2, because add_caption_to_packet reads
	// both header bytes.
	if (packet->size >= 5 && data[0] == 0 && data[1] == 0 && data[2] == 1)
		return data + 3;
	if (packet->size >= 6 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1)
		return data + 4;
	return nullptr;
}

} // namespace

// Builds one SEI unit from the message list: the header byte 6, each message's type, size and
// payload, then the closing 0x80. A single empty message voids the whole unit and gives an empty
// vector.
std::vector<uint8_t> render_sei(const sei_message *head)
{
	std::vector<uint8_t> out = {6};
	for (const sei_message *message = head; message; message = message->next) {
		if (message->size == 0)
			return {};
		append_nal_header_escaped(out, static_cast<uint64_t>(message->type));
		append_nal_header_escaped(out, message->size);
		int zeros = 0;
		for (uint64_t i = 0; i < message->size && i < SEI_PAYLOAD_ROOM; i++) {
			const uint8_t byte = message->payload[i];
			// Two zeros followed by a byte of 3 or less could be taken for a start code, so a 3 is
			// put between: 0 0 1 becomes 0 0 3 1. The size written above does not count these
			// extra bytes.
			if (zeros >= 2 && byte <= 3) {
				out.push_back(3);
				zeros = 0;
			}
			out.push_back(byte);
			zeros = byte == 0 ? zeros + 1 : 0;
		}
	}
	out.push_back(0x80);
	return out;
}

bool add_caption_to_packet(vuk_output *output, vuk_encoder_packet *packet)
{
	const caption_codec codec = codec_of(packet);
	if (packet->priority > 1)
		return false;
	output_caption_track *track =
		packet->track_idx < MAX_OUTPUT_VIDEO_ENCODERS ? output->caption_tracks[packet->track_idx] : nullptr;
	if (!track) {
		blog(LOG_DEBUG, "Caption track for index: %lu has not been initialized",
		     static_cast<unsigned long>(packet->track_idx));
		return false;
	}
	const uint8_t *hevc_header = nullptr;
	// Checked before anything is dequeued, so a packet without a start code leaves the captions
	// for a later one.
	if (codec == caption_codec::hevc && !(hevc_header = hevc_nal_header(packet))) {
		blog(LOG_DEBUG, "Annex-B start code not found. We may not generate a valid HEVC NAL unit header for "
				"our caption");
		return false;
	}
	caption_sei_list sei = {};
	if (track->cc_data.size > 0)
		caption_sei_list_append(&sei, cc_data_message(track));
	else if (track->text_head)
		text_messages(track, &sei);
	// An unsupported codec is turned away only here, after its captions were dequeued, so they do
	// not pile up on a track that cannot carry them.
	if (!sei.head || codec == caption_codec::unsupported) {
		caption_sei_list_free(&sei);
		return false;
	}
	std::vector<uint8_t> caption;
	if (codec == caption_codec::av1) {
		uint8_t *obu = nullptr;
		size_t obu_size = 0;
		metadata_obu_itu_t35(sei.head->payload, static_cast<size_t>(sei.head->size), &obu, &obu_size);
		caption.assign(obu, obu + obu_size);
		bfree(obu);
	} else {
		const std::vector<uint8_t> unit = render_sei(sei.head);
		if (codec == caption_codec::h264) {
			caption = {0, 0, 0, 1};
			caption.insert(caption.end(), unit.begin(), unit.end());
		} else {
			// 0x50 is NAL type 40, a suffix SEI, shifted left by one. The low bit and the second
			// byte come from the packet's own header, so layer and temporal ids match it. The
			// unit's one-byte H.264 header is skipped below, since these two bytes replace it.
			caption = {0, 0, 1, static_cast<uint8_t>(0x50 | (hevc_header[0] & 1)), hevc_header[1]};
			if (!unit.empty())
				caption.insert(caption.end(), unit.begin() + 1, unit.end());
		}
	}
	replace_packet_data(packet, caption);
	caption_sei_list_free(&sei);
	return true;
}

void insert_due_captions(vuk_output *output, vuk_encoder_packet *packet)
{
	output_caption_track *track =
		packet->track_idx < MAX_OUTPUT_VIDEO_ENCODERS ? output->caption_tracks[packet->track_idx] : nullptr;
	if (!track || !packet->timebase_den)
		return;
	// Held across add_caption_to_packet, which changes both queues without taking the lock itself.
	mutex_lock lock(&track->mutex);
	// Presentation time in seconds: pts 90 at 1/30 is 3.0.
	const double time = static_cast<double>(packet->pts) * packet->timebase_num / packet->timebase_den;
	if (track->text_head && time >= track->next_caption_time) {
		blog(LOG_DEBUG, "Sending caption: %f \"%s\"", time, track->text_head->text);
		// Read now, because add_caption_to_packet may free the entry.
		const double duration = track->text_head->display_duration;
		if (add_caption_to_packet(output, packet))
			track->next_caption_time = time + duration;
	}
	// Triplets go out only when the presentation time has moved forward. With reordered frames pts
	// can step back from one packet to the next, and such packets are passed over.
	if (track->cc_data.size > 0 && time > track->last_cc_time) {
		track->last_cc_time = time;
		add_caption_to_packet(output, packet);
	}
}

void vuk_output_caption(vuk_output *output, const cea708_caption_data *captions)
{
	if (!vuk_ptr_valid(output, "vuk_output_caption", "output") ||
	    !vuk_ptr_valid(captions, "vuk_output_caption", "captions") || !captions->data)
		return;
	const size_t bytes = static_cast<size_t>(captions->packets) * 3;
	for (output_caption_track *track : output->caption_tracks) {
		if (!track)
			continue;
		mutex_lock lock(&track->mutex);
		circbuf_push_back(&track->cc_data, captions->data, bytes);
	}
}

void vuk_output_output_caption_text1(vuk_output *output, const char *text)
{
	if (vuk_ptr_valid(output, "vuk_output_output_caption_text1", "output"))
		vuk_output_output_caption_text2(output, text, 2.0);
}

// Cut within the limit at the start of a character, so no half character is queued.
static size_t caption_text_length(const char *text)
{
	size_t length = strnlen(text, caption_text_limit + 1);
	if (length <= caption_text_limit)
		return length;
	length = caption_text_limit;
	// text[length] is the first byte cut off. While it is a continuation byte the cut moves back:
	// with a three-byte character at 127 to 129, 128 becomes 127 and the character is left out
	// whole.
	while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80)
		length--;
	return length;
}

void vuk_output_output_caption_text2(vuk_output *output, const char *text, double display_duration)
{
	if (!vuk_ptr_valid(output, "vuk_output_output_caption_text2", "output") || !text || !output->active)
		return;
	blog(LOG_DEBUG, "Caption text: %s", text);
	const size_t length = caption_text_length(text);
	for (output_caption_track *track : output->caption_tracks) {
		if (!track)
			continue;
		// One entry per track, because each track's text_messages frees its own. The zeroed
		// allocation also makes next null, which ends the list.
		caption_text_entry *entry = static_cast<caption_text_entry *>(bzalloc(sizeof(caption_text_entry)));
		memcpy(entry->text, text, length);
		entry->display_duration = display_duration;
		mutex_lock lock(&track->mutex);
		if (track->text_tail)
			track->text_tail->next = entry;
		else
			track->text_head = entry;
		track->text_tail = entry;
	}
}
