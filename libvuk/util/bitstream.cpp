// Most-significant-first bit reading over a byte buffer.
#include "bitstream.h"

extern "C" {

// The reader walks the buffer with a byte index and a one-bit mask, and the wider reads are built
// on the bit read. The buffer is borrowed, so it must outlive the reader.
void bitstream_reader_init(struct bitstream_reader *bits, const uint8_t *data, size_t len)
{
	bits->pos = 0;
	bits->bit = 0x80;
	bits->buf = data;
	bits->len = len;
}

uint8_t bitstream_reader_read_bits(struct bitstream_reader *bits, int bits_count)
{
	unsigned int result = 0;

	for (int i = 0; i < bits_count; i++) {
		// Shifting before the end check turns missing bits into zeros.
		result <<= 1;
		if (bits->pos >= bits->len)
			continue;

		if (bits->buf[bits->pos] & bits->bit)
			result |= 1;
		bits->bit >>= 1;
		if (!bits->bit) {
			bits->bit = 0x80;
			bits->pos++;
		}
	}
	return static_cast<uint8_t>(result);
}

uint8_t bitstream_reader_r8(struct bitstream_reader *bits)
{
	return bitstream_reader_read_bits(bits, 8);
}

uint16_t bitstream_reader_r16(struct bitstream_reader *bits)
{
	// Separate statements fix the order of the two reads.
	uint16_t high = bitstream_reader_r8(bits);
	return static_cast<uint16_t>((high << 8) | bitstream_reader_r8(bits));
}

} // extern "C"
