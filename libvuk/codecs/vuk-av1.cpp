// AV1 bitstream helpers: the OBU walk, keyframes, the split of sequence headers and metadata, and
// metadata OBUs.
#include "vuk-av1.h"
#include "vuk-nal-internal.hpp"
#include "core/vuk-null-parameter-internal.hpp"

namespace {

// Reads and writes AV1 OBUs. The readers share for_each_obu, which cuts a buffer into units and
// hands each to a visitor: vuk_av1_keyframe stops at the first frame that has a payload,
// vuk_extract_av1_headers lets the walk run to its end. metadata_obu goes the other way and builds
// one unit from a payload.
enum av1_obu_type : uint8_t {
	OBU_SEQUENCE_HEADER = 1,
	OBU_FRAME_HEADER = 3,
	OBU_METADATA = 5,
	OBU_FRAME = 6,
};

// A view into the caller's buffer, valid only as long as that is; begin and total_size cover
// header, size field and payload together.
struct obu {
	uint8_t type;
	const uint8_t *payload;
	size_t payload_size;
	const uint8_t *begin;
	size_t total_size;
};

// Visits the OBUs in order; an OBU whose declared size runs past the buffer ends the walk.
template <typename Visit> void for_each_obu(const uint8_t *data, size_t size, Visit visit)
{
	size_t offset = 0;
	while (offset < size) {
		const uint8_t *begin = data + offset;
		const size_t left = size - offset;
		const uint8_t header = begin[0];
		const size_t header_size = (header & 0x04) ? 2 : 1;
		if (header_size > left)
			return;
		uint64_t payload_size = 0;
		size_t size_bytes = 0;
		// The size is stored seven bits to a byte, lowest first, with bit 7 set while more follow:
		// 0x96 0x01 gives 22 + 128 = 150.
		if (header & 0x02) {
			for (size_t i = 0; i < 8 && header_size + i < left; i++) {
				const uint8_t byte = begin[header_size + i];
				payload_size |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
				size_bytes++;
				if (!(byte & 0x80))
					break;
			}
		} else {
			// With no size field the unit takes the rest of the buffer, so it is the last.
			payload_size = left - header_size;
		}
		const size_t prefix = header_size + size_bytes;
		// Subtracting from left avoids the overflow that adding a huge declared size could cause;
		// prefix cannot exceed left.
		if (payload_size > left - prefix)
			return;
		const obu unit = {static_cast<uint8_t>((header >> 3) & 0x0F), begin + prefix,
				  static_cast<size_t>(payload_size), begin, prefix + static_cast<size_t>(payload_size)};
		if (!visit(unit))
			return;
		offset += unit.total_size;
	}
}

} // namespace

bool vuk_av1_keyframe(const uint8_t *data, size_t size)
{
	if (!vuk_ptr_valid(data, "vuk_av1_keyframe", "data"))
		return false;
	bool keyframe = false;
	for_each_obu(data, size, [&](const obu &unit) {
		if ((unit.type != OBU_FRAME && unit.type != OBU_FRAME_HEADER) || unit.payload_size == 0)
			return true;
		// 0x10 has bits 7 to 5 clear and is a key frame; 0x30 has frame type 1 and is not.
		const uint8_t first = unit.payload[0];
		// show_existing_frame, then frame_type 0 for KEY_FRAME
		keyframe = !(first & 0x80) && ((first >> 5) & 3) == 0;
		return false;
	});
	return keyframe;
}

void vuk_extract_av1_headers(const uint8_t *data, size_t size, uint8_t **new_packet_data, size_t *new_packet_size,
			     uint8_t **header_data, size_t *header_size)
{
	const char *function = "vuk_extract_av1_headers";
	if (!vuk_ptr_valid(new_packet_data, function, "new_packet_data") ||
	    !vuk_ptr_valid(new_packet_size, function, "new_packet_size") ||
	    !vuk_ptr_valid(header_data, function, "header_data") ||
	    !vuk_ptr_valid(header_size, function, "header_size"))
		return;
	std::vector<uint8_t> packet, header;
	for_each_obu(data, data ? size : 0, [&](const obu &unit) {
		if (unit.total_size == 0)
			return true;
		// Headers stay in the packet; header receives a second copy of them.
		packet.insert(packet.end(), unit.begin, unit.begin + unit.total_size);
		if (unit.type == OBU_SEQUENCE_HEADER || unit.type == OBU_METADATA)
			header.insert(header.end(), unit.begin, unit.begin + unit.total_size);
		return true;
	});
	store_new_buffer(packet, new_packet_data, new_packet_size);
	store_new_buffer(header, header_data, header_size);
}

uint8_t *metadata_obu(const uint8_t *payload, size_t size, uint8_t **out, size_t *out_size, uint8_t metadata_type)
{
	if (!vuk_ptr_valid(out, "metadata_obu", "out") || !vuk_ptr_valid(out_size, "metadata_obu", "out_size") ||
	    (size && !vuk_ptr_valid(payload, "metadata_obu", "payload")))
		return nullptr;
	// Type 5 shifted left by three, plus the bit saying that a size field follows.
	std::vector<uint8_t> bytes = {0x2A};
	// Counts the metadata type and the trailing byte too: a 200 byte payload gives 202, written as
	// 0xCA 0x01.
	uint64_t obu_size = static_cast<uint64_t>(size) + 2;
	do {
		const uint8_t group = obu_size & 0x7F;
		obu_size >>= 7;
		bytes.push_back(obu_size ? (group | 0x80) : group);
	} while (obu_size);
	bytes.push_back(metadata_type);
	if (size)
		bytes.insert(bytes.end(), payload, payload + size);
	// Trailing bits: a one, then zeros to the end of the byte.
	bytes.push_back(0x80);
	store_new_buffer(bytes, out, out_size);
	return *out;
}

uint8_t *metadata_obu_itu_t35(const uint8_t *payload, size_t size, uint8_t **out, size_t *out_size)
{
	return metadata_obu(payload, size, out, out_size, VUK_AV1_METADATA_TYPE_ITUT_T35);
}
