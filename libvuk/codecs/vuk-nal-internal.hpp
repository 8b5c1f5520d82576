// The NAL unit walk that the H.264 and HEVC helpers share, with the steps that differ between the
// two codecs only by how they read a unit's header byte.
#pragma once

#include "vuk-nal.h"

#include <cstdint>
#include <cstddef>
#include <vector>

struct vuk_encoder_packet;

// One unit: its start code, its first byte (the header) and the start code that ends it.
struct nal_unit {
	const uint8_t *start_code;
	const uint8_t *data;
	const uint8_t *end;
};

// Visits the units of an Annex B buffer in order; the visitor answers false to stop.
template <typename Visit> void for_each_nal_unit(const uint8_t *data, size_t size, Visit visit)
{
	if (!data)
		return;
	const uint8_t *end = data + size;
	const uint8_t *start_code = vuk_nal_find_startcode(data, end);
	while (start_code < end) {
		const uint8_t *unit = start_code;
		while (*unit == 0)
			unit++;
		unit++; // the 01 byte: the search only returns codes that a byte follows
		const uint8_t *next = vuk_nal_find_startcode(unit, end);
		if (!visit(nal_unit{start_code, unit, next}))
			return;
		start_code = next;
	}
}

enum class nal_part { packet, header, sei };

struct nal_codec {
	int (*priority)(uint8_t header);
	bool (*is_keyframe)(uint8_t header);
	nal_part (*part)(uint8_t header);
};

void nal_parse_packet(const nal_codec &codec, vuk_encoder_packet *out, const vuk_encoder_packet *src);
int nal_packet_priority(const nal_codec &codec, const vuk_encoder_packet *packet);
// Checks the out pointers in the name of the exported function.
void nal_extract_headers(const nal_codec &codec, const char *function, const uint8_t *data, size_t size,
			 uint8_t **packet_data, size_t *packet_size, uint8_t **header_data, size_t *header_size,
			 uint8_t **sei_data, size_t *sei_size);
// A new buffer from the core allocator holding the bytes; null and 0 when there are none.
void store_new_buffer(const std::vector<uint8_t> &bytes, uint8_t **data, size_t *size);
