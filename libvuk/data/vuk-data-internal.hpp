// The settings object's record, shared by its tree and JSON sources.
#pragma once

#include "vuk-data.h"
#include "util/uthash-internal.hpp"

#include <cstddef>
#include <cstdint>

// One record: this header, the name padded to 32 bytes from the record start, then the user,
// default and auto-select areas.
struct vuk_data_item {
	int32_t ref;
	const char *name;
	struct vuk_data *parent;
	UT_hash_handle hh;
	enum vuk_data_type type;
	size_t name_len;
	size_t data_len;
	size_t data_size;
	size_t default_len;
	size_t default_size;
	size_t autoselect_size;
	size_t capacity;
};

// The stored form of a number: its kind, then the 64-bit value.
struct number_value {
	enum vuk_data_number_type type;
	union {
		long long int_value;
		double double_value;
	};
};

struct vuk_data {
	int32_t ref;
	// The text of the last JSON call, from the C library's heap: it goes back with free().
	char *json;
	struct vuk_data_item *items;
};

// JSON text of the object, laid out as jansson lays it out; a new block of the C library's heap.
char *vuk_data_write_json(vuk_data *data, bool with_defaults, bool pretty);

// Appends a user value under a name the object does not hold yet (the JSON reader's keys are
// unique).
void vuk_data_append_new(vuk_data *data, const char *name, enum vuk_data_type type, const void *value, size_t size);

// Reads JSON text into a new object when the text is plainly valid; null means "let jansson
// decide", which is also how every error gets jansson's own message.
vuk_data *vuk_data_read_json_fast(const char *text);

// Length of the strict UTF-8 sequence at bytes (no overlong forms, surrogates or code points past
// U+10FFFF, as jansson demands); 0 when it is not one. bytes[0] must be 0x80 or more.
inline size_t vuk_data_utf8_sequence(const unsigned char *bytes)
{
	unsigned char lead = bytes[0];
	size_t length;
	uint32_t code;
	if (lead >= 0xc2 && lead <= 0xdf) {
		length = 2;
		code = lead & 0x1f;
	} else if (lead >= 0xe0 && lead <= 0xef) {
		length = 3;
		code = lead & 0x0f;
	} else if (lead >= 0xf0 && lead <= 0xf4) {
		length = 4;
		code = lead & 0x07;
	} else {
		return 0;
	}
	for (size_t i = 1; i < length; i++) {
		if ((bytes[i] & 0xc0) != 0x80)
			return 0;
		code = (code << 6) | (bytes[i] & 0x3f);
	}
	if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10ffff ||
	    (code >= 0xd800 && code <= 0xdfff))
		return 0;
	return length;
}
