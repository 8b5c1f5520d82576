// Closed captions as CEA-608 byte pairs inside CEA-708 cc_data user data: the 15 x 32 caption
// screen laid out from UTF-8 text, the user-data record and the SEI messages that carry it.
#pragma once

#include "util/c99defs.h"

#include <cstdint>
#include <cstddef>

#define CAPTION_FRAME_ROWS 15
#define CAPTION_FRAME_COLUMNS 32
#define CAPTION_CC_ENTRIES 31
#define SEI_PAYLOAD_ROOM 255
#define SEI_TYPE_USER_DATA_REGISTERED_ITU_T_T35 4

// Attribute bit 0 underlines, bits 1 to 3 pick the style (0 white); the text is one UTF-8
// character and its terminator, empty when the first byte is 0.
struct caption_frame_cell {
	uint32_t attributes;
	char text[8];
};

struct caption_frame_grid {
	caption_frame_cell cells[CAPTION_FRAME_ROWS][CAPTION_FRAME_COLUMNS];
};

struct caption_frame_state {
	uint32_t attributes;
	uint16_t row;
	uint16_t column;
	uint16_t cc_data;
};

struct caption_frame {
	double timestamp;
	caption_frame_state state;
	caption_frame_grid front;
	caption_frame_grid back;
	caption_frame_grid *write;
};

// ATSC A/53 user data registered by ITU-T T.35, holding cc_data entries.
struct caption_user_data {
	uint32_t country_code;
	uint32_t provider_code;
	uint32_t user_identifier;
	uint16_t user_data_type_code;
	uint16_t reserved;
	// process_em_data_flag bit 0, process_cc_data_flag bit 1, additional_data_flag bit 2, cc_count
	// bits 3 to 7, em_data bits 8 to 15.
	uint32_t cc_header;
	// marker bits 0 to 4, cc_valid bit 5, cc_type bits 6 and 7, the byte pair in bits 8 to 23.
	uint32_t cc_data[CAPTION_CC_ENTRIES];
	double timestamp;
};

struct sei_message {
	uint64_t size;
	int32_t type;
	sei_message *next;
	uint8_t payload[SEI_PAYLOAD_ROOM];
};

struct caption_sei_list {
	double timestamp;
	sei_message *head;
	sei_message *tail;
};

// The EIA-608 code of one UTF-8 character (first byte high), 0 when it has none; stops at a
// terminator inside the character.
EXPORT uint16_t utf8_to_eia608(const char *character);
// Bit 7 set when the low seven bits hold an even number of ones.
EXPORT uint8_t eia608_odd_parity(uint8_t byte);
EXPORT uint16_t eia608_row_preamble(int row, int indent);
EXPORT int caption_frame_from_text(caption_frame *frame, const char *text);

EXPORT void caption_user_data_init(caption_user_data *record, double timestamp);
EXPORT uint32_t caption_user_data_cc_count(const caption_user_data *record);
// False when the record is full.
EXPORT bool add_cc_entry(caption_user_data *record, uint8_t cc_type, uint16_t pair);
EXPORT size_t write_user_data_bytes(const caption_user_data *record, uint8_t *buffer);

EXPORT sei_message *sei_message_new(void);
EXPORT void sei_message_free(sei_message *message);
EXPORT void caption_sei_list_append(caption_sei_list *sei, sei_message *message);
EXPORT void caption_sei_list_free(caption_sei_list *sei);
EXPORT int sei_from_caption_frame(caption_sei_list *sei, const caption_frame *frame);
