/* Reads bits most significant first from a byte buffer; past the end it yields zero bits. */
#pragma once

#include "c99defs.h"

VUK_C_BEGIN

struct bitstream_reader {
	size_t pos;  /* the current byte */
	uint8_t bit; /* mask of the next bit in it, 0x80 first */
	const uint8_t *buf;
	size_t len;
};

EXPORT void bitstream_reader_init(struct bitstream_reader *bits, const uint8_t *data, size_t len);
/* With more than 8 bits only the last 8 remain. */
EXPORT uint8_t bitstream_reader_read_bits(struct bitstream_reader *bits, int bits_count);
EXPORT uint8_t bitstream_reader_r8(struct bitstream_reader *bits);
/* The first byte read is the high byte. */
EXPORT uint16_t bitstream_reader_r16(struct bitstream_reader *bits);

VUK_C_END
