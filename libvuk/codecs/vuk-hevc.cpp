// HEVC bitstream helpers: keyframes, priorities, length-prefixed units and parameter sets.
#include "vuk-hevc.h"
#include "vuk-avc.h"
#include "vuk-nal-internal.hpp"
#include "vuk-encoder.h"
#include "core/vuk-null-parameter-internal.hpp"

namespace {

// Takes the type from a unit's first byte and derives the priority, keyframe and part answers that
// the shared NAL code asks for through a function table. The exported parse, priority and extract
// calls pass that table on, and the shared code walks the units. The keyframe test does its own
// walk, since it stops at the first picture unit.
uint8_t hevc_unit_type(uint8_t header)
{
	return (header >> 1) & 0x3F;
}

// Intra random access pictures: BLA, IDR and CRA with the reserved types beside them.
bool is_irap(uint8_t type)
{
	return type >= 16 && type <= 23;
}

// Header 0x26 is type 19 and gets the highest priority, 0x02 is type 1 and gets high, 0x00 is type
// 0 and disposable.
int hevc_unit_priority(uint8_t header)
{
	const uint8_t type = hevc_unit_type(header);
	if (is_irap(type))
		return VUK_NAL_PRIORITY_HIGHEST;
	// The referenced sub-layer pictures.
	if (type <= 9 && (type & 1))
		return VUK_NAL_PRIORITY_HIGH;
	// Parameter sets and SEI end up here too; the callers take the maximum over a packet, so they
	// never lower a picture's priority.
	return VUK_NAL_PRIORITY_DISPOSABLE;
}

bool hevc_unit_is_keyframe(uint8_t header)
{
	return is_irap(hevc_unit_type(header));
}

nal_part hevc_unit_part(uint8_t header)
{
	const uint8_t type = hevc_unit_type(header);
	if (type >= 32 && type <= 34)
		return nal_part::header;
	return type == 39 || type == 40 ? nal_part::sei : nal_part::packet;
}

constexpr nal_codec hevc = {hevc_unit_priority, hevc_unit_is_keyframe, hevc_unit_part};

} // namespace

bool vuk_hevc_keyframe(const uint8_t *data, size_t size)
{
	if (!vuk_ptr_valid(data, "vuk_hevc_keyframe", "data"))
		return false;
	bool keyframe = false;
	for_each_nal_unit(data, size, [&](const nal_unit &unit) {
		const uint8_t type = hevc_unit_type(*unit.data);
		// Parameter sets and SEI may precede the picture, so types from 24 up are passed over. The
		// first lower type settles the answer; with none it stays false.
		if (type >= 24)
			return true;
		keyframe = is_irap(type);
		return false;
	});
	return keyframe;
}

void vuk_parse_hevc_packet(vuk_encoder_packet *hevc_packet, const vuk_encoder_packet *src)
{
	if (vuk_ptr_valid(hevc_packet, "vuk_parse_hevc_packet", "hevc_packet") &&
	    vuk_ptr_valid(src, "vuk_parse_hevc_packet", "src"))
		nal_parse_packet(hevc, hevc_packet, src);
}

int vuk_parse_hevc_packet_priority(const vuk_encoder_packet *packet)
{
	if (!vuk_ptr_valid(packet, "vuk_parse_hevc_packet_priority", "packet"))
		return 0;
	return nal_packet_priority(hevc, packet);
}

void vuk_extract_hevc_headers(const uint8_t *packet, size_t size, uint8_t **new_packet_data, size_t *new_packet_size,
			      uint8_t **header_data, size_t *header_size, uint8_t **sei_data, size_t *sei_size)
{
	nal_extract_headers(hevc, "vuk_extract_hevc_headers", packet, size, new_packet_data, new_packet_size,
			    header_data, header_size, sei_data, sei_size);
}
