// A caption screen as pop-on EIA-608 pairs on channel 1, packed into cc_data user-data records and
// a list of SEI messages.
#include "vuk-caption-internal.hpp"
#include "util/bmem.h"

#include <cstring>

namespace {

// Encodes the front grid of a caption frame. encode_row turns each row into byte pairs,
// encode_608_pair collects them in a record on the stack, and flush_user_data writes a filled
// record into a new SEI message at the end of the list. The last step, a pair of 0, ends the
// caption and flushes what is left. The command constants already carry odd parity, as do the
// pairs handed to add_cc_entry.
constexpr uint16_t erase_non_displayed_memory = 0x94AE;
constexpr uint16_t resume_caption_loading = 0x9420;
constexpr uint16_t end_of_caption = 0x942F;
// Indexed by the columns to move, one to three; 0 is not sent.
constexpr uint16_t tab_offsets[4] = {0, 0x97A1, 0x97A2, 0x9723};
constexpr uint16_t space_pair = 0x2080;

constexpr uint32_t cc_count_shift = 3;
constexpr uint32_t cc_count_mask = 0x1F << cc_count_shift;

uint8_t high_byte(uint16_t pair)
{
	return static_cast<uint8_t>(pair >> 8);
}

uint8_t low_byte(uint16_t pair)
{
	return static_cast<uint8_t>(pair);
}

bool is_basic(uint16_t code)
{
	return (high_byte(code) & 0x7F) >= 0x20;
}

bool is_extended(uint16_t code)
{
	const uint8_t first = high_byte(code) & 0x7F, second = low_byte(code) & 0x7F;
	return (first == 0x12 || first == 0x13) && second >= 0x20 && second <= 0x3F;
}

bool is_special(uint16_t code)
{
	const uint8_t first = high_byte(code) & 0x7F, second = low_byte(code) & 0x7F;
	return first == 0x11 && second >= 0x30 && second <= 0x3F;
}

uint16_t with_parity(uint16_t code)
{
	return static_cast<uint16_t>(eia608_odd_parity(high_byte(code)) << 8 | eia608_odd_parity(low_byte(code)));
}

void flush_user_data(caption_sei_list *sei, caption_user_data *record)
{
	// A full record takes 10 + 31 * 3 + 1 = 104 bytes, well within the payload's 255.
	sei_message *message = sei_message_new();
	message->size = write_user_data_bytes(record, message->payload);
	caption_sei_list_append(sei, message);
	caption_user_data_init(record, sei->timestamp);
}

void encode_608_pair(caption_sei_list *sei, caption_user_data *record, uint16_t pair)
{
	if (caption_user_data_cc_count(record) == CAPTION_CC_ENTRIES)
		flush_user_data(sei, record);
	// Each record after the first opens with the loading command, sent twice as control codes
	// usually are; the first gets its opening commands from sei_from_caption_frame.
	if (caption_user_data_cc_count(record) == 0) {
		add_cc_entry(record, 0, resume_caption_loading);
		add_cc_entry(record, 0, resume_caption_loading);
	}
	// Zero can mark the end because a pair with parity is never zero. The end commands take the
	// normal path, so a full record is flushed before them too.
	if (pair == 0) {
		encode_608_pair(sei, record, end_of_caption);
		encode_608_pair(sei, record, end_of_caption);
		flush_user_data(sei, record);
		return;
	}
	add_cc_entry(record, 0, pair);
}

bool cell_empty(const caption_frame_cell &cell)
{
	return cell.text[0] == 0;
}

// Basic characters go two to a pair; an extended one replaces the character sent before it on
// screen, so it follows a space when it starts a pair.
void encode_row(caption_sei_list *sei, caption_user_data *record, const caption_frame_cell *cells, int row)
{
	int first = 0;
	while (first < CAPTION_FRAME_COLUMNS && cell_empty(cells[first]))
		first++;
	if (first == CAPTION_FRAME_COLUMNS)
		return;
	// The preamble reaches multiples of four and a tab covers the rest: text starting at column 6
	// gets indent 4 and a tab of 2.
	encode_608_pair(sei, record, eia608_row_preamble(row, first - first % 4));
	if (first % 4)
		encode_608_pair(sei, record, tab_offsets[first % 4]);
	// A basic character waiting for a second one to share its pair; 'A' then 'B' go out as 0xC1C2.
	uint16_t pending = 0;
	for (int column = first; column < CAPTION_FRAME_COLUMNS && !cell_empty(cells[column]); column++) {
		const uint16_t raw = utf8_to_eia608(cells[column].text);
		if (raw == 0)
			continue;
		const uint16_t code = with_parity(raw);
		if (pending && is_basic(code)) {
			encode_608_pair(sei, record, static_cast<uint16_t>(high_byte(pending) << 8 | high_byte(code)));
		} else if (pending && is_extended(code)) {
			// The space is what the extended character replaces, so the waiting one stays on
			// screen.
			encode_608_pair(sei, record, static_cast<uint16_t>(high_byte(pending) << 8 | 0x20));
			encode_608_pair(sei, record, code);
		} else if (pending) {
			// A special character fills a pair alone, so the waiting one goes first, with 0x80 as
			// filler in its low byte.
			encode_608_pair(sei, record, pending);
			encode_608_pair(sei, record, code);
		} else if (is_extended(code)) {
			encode_608_pair(sei, record, space_pair);
			encode_608_pair(sei, record, code);
		} else if (is_basic(code)) {
			pending = code;
			continue;
		} else {
			encode_608_pair(sei, record, code);
		}
		pending = 0;
		// Special characters are sent like control codes, and receivers ignore an immediate repeat
		// of those; the command in between lets the same character appear twice.
		if (is_special(code))
			encode_608_pair(sei, record, resume_caption_loading);
	}
	if (pending)
		encode_608_pair(sei, record, pending);
}

} // namespace

void caption_user_data_init(caption_user_data *record, double timestamp)
{
	memset(record, 0, sizeof(*record));
	record->country_code = 0xB5;
	record->provider_code = 0x31;
	record->user_identifier = 0x47413934;
	record->user_data_type_code = 3;
	record->cc_header = 1u << 1 | 0xFFu << 8;
	record->timestamp = timestamp;
}

uint32_t caption_user_data_cc_count(const caption_user_data *record)
{
	return (record->cc_header & cc_count_mask) >> cc_count_shift;
}

bool add_cc_entry(caption_user_data *record, uint8_t cc_type, uint16_t pair)
{
	const uint32_t count = caption_user_data_cc_count(record);
	if (count >= CAPTION_CC_ENTRIES)
		return false;
	// Marker bits, valid bit, type and pair: 0x9420 with type 0 becomes 0x94203F.
	record->cc_data[count] = 0x1Fu | 1u << 5 | static_cast<uint32_t>(cc_type & 3) << 6 | uint32_t{pair} << 8;
	record->cc_header = (record->cc_header & ~cc_count_mask) | (count + 1) << cc_count_shift;
	return true;
}

size_t write_user_data_bytes(const caption_user_data *record, uint8_t *buffer)
{
	size_t n = 0;
	buffer[n++] = static_cast<uint8_t>(record->country_code);
	buffer[n++] = static_cast<uint8_t>(record->provider_code >> 8);
	buffer[n++] = static_cast<uint8_t>(record->provider_code);
	for (int shift = 24; shift >= 0; shift -= 8)
		buffer[n++] = static_cast<uint8_t>(record->user_identifier >> shift);
	buffer[n++] = static_cast<uint8_t>(record->user_data_type_code);
	const uint32_t header = record->cc_header;
	const uint32_t count = caption_user_data_cc_count(record);
	// With two entries this byte is 0x42.
	buffer[n++] =
		static_cast<uint8_t>((header & 1) << 7 | ((header >> 1) & 1) << 6 | ((header >> 2) & 1) << 5 | count);
	buffer[n++] = static_cast<uint8_t>(header >> 8);
	for (uint32_t i = 0; i < count; i++) {
		const uint32_t entry = record->cc_data[i];
		// The fields sit in the opposite order to the record's: a valid entry of type 0 gives
		// 0xFC.
		buffer[n++] = static_cast<uint8_t>((entry & 0x1F) << 3 | ((entry >> 5) & 1) << 2 | ((entry >> 6) & 3));
		buffer[n++] = static_cast<uint8_t>(entry >> 16);
		buffer[n++] = static_cast<uint8_t>(entry >> 8);
	}
	buffer[n++] = 0xFF;
	return n;
}

sei_message *sei_message_new(void)
{
	sei_message *message = static_cast<sei_message *>(bzalloc(sizeof(sei_message)));
	message->type = SEI_TYPE_USER_DATA_REGISTERED_ITU_T_T35;
	message->size = SEI_PAYLOAD_ROOM;
	return message;
}

void sei_message_free(sei_message *message)
{
	bfree(message);
}

// The list takes ownership; caption_sei_list_free releases the messages.
void caption_sei_list_append(caption_sei_list *sei, sei_message *message)
{
	message->next = nullptr;
	if (sei->tail)
		sei->tail->next = message;
	else
		sei->head = message;
	sei->tail = message;
}

void caption_sei_list_free(caption_sei_list *sei)
{
	while (sei_message *message = sei->head) {
		sei->head = message->next;
		sei_message_free(message);
	}
	sei->tail = nullptr;
}

// sei has to be zeroed or hold a valid list, since its old messages are freed first. An empty
// screen still gives one message, with four pairs.
int sei_from_caption_frame(caption_sei_list *sei, const caption_frame *frame)
{
	caption_sei_list_free(sei);
	sei->timestamp = frame->timestamp;
	caption_user_data record;
	caption_user_data_init(&record, sei->timestamp);
	// Clears the hidden screen before loading it; the visible one changes only at the end command.
	add_cc_entry(&record, 0, erase_non_displayed_memory);
	add_cc_entry(&record, 0, resume_caption_loading);
	for (int row = 0; row < CAPTION_FRAME_ROWS; row++)
		encode_row(sei, &record, frame->front.cells[row], row);
	encode_608_pair(sei, &record, 0);
	return 1;
}
