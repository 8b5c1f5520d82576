// Start code search over Annex B streams and the unit steps that H.264 and HEVC share:
// length-prefixed conversion, packet priority and the split into parameter sets, SEI and the rest.
#include "vuk-nal-internal.hpp"
#include "vuk-encoder.h"
#include "core/vuk-null-parameter-internal.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Finds Annex B start codes and builds the shared unit operations on that search. Each operation
// walks the units in order and asks the codec table about the header byte, so nothing here knows a
// codec's type numbers. Results are gathered in vectors and then copied into buffers from the core
// allocator.
bool three_byte_code_at(const uint8_t *p)
{
	return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

// The first 00 00 01 at i with i + 3 < end, else end.
const uint8_t *find_three_byte_code(const uint8_t *p, const uint8_t *end)
{
	// A match needs three code bytes and one byte after them, so a shorter range holds none.
	if (end - p < 4)
		return end;
	const uint8_t *last = end - 4;
	// Steps bytewise to a 4-byte boundary, so that the word loop below reads aligned words.
	while (p <= last && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
		if (three_byte_code_at(p))
			return p;
		p++;
	}
	// A code starts with a zero byte, so only words holding one need a closer look; the last bytes
	// go one by one so that no look reads past the buffer.
	while (end - p >= 10) {
		uint32_t word;
		memcpy(&word, p, sizeof(word));
		// Nonzero exactly when some byte of the word is zero: 0x11002233 gives 0x00800000. A word
		// without a zero byte cannot hold the start of a code, so all four positions are skipped
		// at once.
		if (((word - 0x01010101u) & ~word & 0x80808080u) != 0) {
			// A code may begin in this word and end in the next; the look from p + 3 reads up to p
			// + 5, within the 10 bytes the loop demands.
			for (int i = 0; i < 4; i++)
				if (three_byte_code_at(p + i))
					return p + i;
		}
		p += 4;
	}
	for (; p <= last; p++)
		if (three_byte_code_at(p))
			return p;
	return end;
}

// Most significant byte first: 500 is written as 00 00 01 F4.
void append_big_endian32(std::vector<uint8_t> &bytes, size_t value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		bytes.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace

const uint8_t *vuk_nal_find_startcode(const uint8_t *start, const uint8_t *end)
{
	if (!start || !end || end <= start)
		return end;
	const uint8_t *code = find_three_byte_code(start, end);
	// A zero before the code makes it the four-byte form, so 00 00 00 01 26 is found at offset 0,
	// not 1, and that zero stays out of the unit before. Testing code > start first prevents a
	// read before the buffer.
	if (code != end && code > start && code[-1] == 0)
		return code - 1;
	return code;
}

void store_new_buffer(const std::vector<uint8_t> &bytes, uint8_t **data, size_t *size)
{
	*data = nullptr;
	*size = 0;
	if (bytes.empty())
		return;
	*data = static_cast<uint8_t *>(bmemdup(bytes.data(), bytes.size()));
	*size = bytes.size();
}

void nal_parse_packet(const nal_codec &codec, vuk_encoder_packet *out, const vuk_encoder_packet *src)
{
	*out = *src;
	// Room for the reference count that sits in front of the payload; it is filled in after the
	// walk.
	std::vector<uint8_t> bytes(sizeof(int32_t), 0);
	for_each_nal_unit(src->data, src->size, [&](const nal_unit &unit) {
		const size_t length = static_cast<size_t>(unit.end - unit.data);
		// The length leaves out the start code: 00 00 00 01 26 01 becomes 00 00 00 02 26 01.
		append_big_endian32(bytes, length);
		bytes.insert(bytes.end(), unit.data, unit.end);
		// Starts from the source packet's priority, so units can raise it but not lower it. The
		// keyframe flag likewise is only ever turned on.
		out->priority = std::max(out->priority, codec.priority(*unit.data));
		if (codec.is_keyframe(*unit.data))
			out->keyframe = true;
		return true;
	});
	uint8_t *buffer = static_cast<uint8_t *>(bmemdup(bytes.data(), bytes.size()));
	const int32_t references = 1;
	memcpy(buffer, &references, sizeof(references));
	// The allocation begins four bytes before data, at the count. Without units, data still points
	// past the count and the size is 0.
	out->data = buffer + sizeof(int32_t);
	out->size = bytes.size() - sizeof(int32_t);
	out->drop_priority = out->priority;
}

int nal_packet_priority(const nal_codec &codec, const vuk_encoder_packet *packet)
{
	int priority = packet->priority;
	for_each_nal_unit(packet->data, packet->size, [&](const nal_unit &unit) {
		priority = std::max(priority, codec.priority(*unit.data));
		return true;
	});
	return priority;
}

void nal_extract_headers(const nal_codec &codec, const char *function, const uint8_t *data, size_t size,
			 uint8_t **packet_data, size_t *packet_size, uint8_t **header_data, size_t *header_size,
			 uint8_t **sei_data, size_t *sei_size)
{
	if (!vuk_ptr_valid(packet_data, function, "new_packet_data") ||
	    !vuk_ptr_valid(packet_size, function, "new_packet_size") ||
	    !vuk_ptr_valid(header_data, function, "header_data") ||
	    !vuk_ptr_valid(header_size, function, "header_size") || !vuk_ptr_valid(sei_data, function, "sei_data") ||
	    !vuk_ptr_valid(sei_size, function, "sei_size"))
		return;
	std::vector<uint8_t> packet, header, sei;
	for_each_nal_unit(data, size, [&](const nal_unit &unit) {
		const nal_part part = codec.part(*unit.data);
		std::vector<uint8_t> &target = part == nal_part::header ? header : part == nal_part::sei ? sei : packet;
		// Start codes are copied too, so each output is itself an Annex B stream with its units in
		// their old order.
		target.insert(target.end(), unit.start_code, unit.end);
		return true;
	});
	store_new_buffer(packet, packet_data, packet_size);
	store_new_buffer(header, header_data, header_size);
	store_new_buffer(sei, sei_data, sei_size);
}
