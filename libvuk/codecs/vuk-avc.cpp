// H.264 bitstream helpers: keyframes, priorities, length-prefixed units, parameter sets and the avcC
// record.
#include "vuk-avc.h"
#include "vuk-nal-internal.hpp"
#include "vuk-encoder.h"
#include "core/vuk-null-parameter-internal.hpp"

namespace {

// Sorts H.264 units by the low five bits of their header byte and builds avcC records. The avc
// table hands the small classifiers to the shared nal_ functions, while vuk_avc_keyframe and
// vuk_parse_avc_header walk the units themselves. For the record, sps_payload strips the escape
// bytes and sps_bits then reads the chroma fields.
enum avc_unit_type : uint8_t {
	AVC_SLICE = 1,
	AVC_SLICE_IDR = 5,
	AVC_SEI = 6,
	AVC_SPS = 7,
	AVC_PPS = 8,
};

uint8_t avc_unit_type(uint8_t header)
{
	return header & 0x1F;
}

// The two nal_ref_idc bits, given that bit 7 is zero: 0x65 gives 3, 0x01 gives 0.
int avc_unit_priority(uint8_t header)
{
	return header >> 5;
}

bool avc_unit_is_keyframe(uint8_t header)
{
	return avc_unit_type(header) == AVC_SLICE_IDR;
}

nal_part avc_unit_part(uint8_t header)
{
	const uint8_t type = avc_unit_type(header);
	if (type == AVC_SPS || type == AVC_PPS)
		return nal_part::header;
	return type == AVC_SEI ? nal_part::sei : nal_part::packet;
}

constexpr nal_codec avc = {avc_unit_priority, avc_unit_is_keyframe, avc_unit_part};

// Reads the SPS most significant bit first; reads past the end give 0 without advancing.
class sps_bits {
      public:
	explicit sps_bits(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
	uint32_t bit()
	{
		if (position_ >= bytes_.size() * 8)
			return 0;
		const uint32_t value = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
		position_++;
		return value;
	}
	uint64_t bits(unsigned count)
	{
		uint64_t value = 0;
		for (unsigned i = 0; i < count; i++)
			value = value << 1 | bit();
		return value;
	}
	uint64_t exp_golomb()
	{
		// Leading zeros say how many bits follow the first one: 00101 has two, then 01, giving 4 -
		// 1 + 1 = 4. The limit of 32 ends the loop past the end of the data, where bit() keeps
		// giving 0, and holds the shift within 64 bits.
		unsigned zeros = 0;
		while (zeros < 32 && bit() == 0)
			zeros++;
		return (uint64_t{1} << zeros) - 1 + bits(zeros);
	}

      private:
	std::vector<uint8_t> bytes_;
	size_t position_ = 0;
};

// The SPS after its header byte, with every 00 00 03 turned back into 00 00.
std::vector<uint8_t> sps_payload(const uint8_t *data, size_t size)
{
	std::vector<uint8_t> bytes;
	bytes.reserve(size);
	size_t zeros = 0;
	for (size_t i = 1; i < size; i++) {
		if (zeros >= 2 && data[i] == 3) {
			// Counting restarts after a dropped byte, so 00 00 03 00 00 03 loses both threes.
			zeros = 0;
			continue;
		}
		zeros = data[i] == 0 ? zeros + 1 : 0;
		bytes.push_back(data[i]);
	}
	return bytes;
}

// High profiles, whose SPS carries chroma format and bit depths; the record repeats them in its
// extra bytes.
bool has_chroma_fields(uint8_t profile_idc)
{
	return profile_idc == 100 || profile_idc == 110 || profile_idc == 122 || profile_idc == 244;
}

void append_chroma_fields(std::vector<uint8_t> &record, const uint8_t *sps, size_t sps_size)
{
	sps_bits bits(sps_payload(sps, sps_size));
	// Steps over profile, constraint flags and level, then the parameter set id, to reach the
	// chroma format.
	bits.bits(24);
	bits.exp_golomb();
	const uint8_t chroma_format_idc = static_cast<uint8_t>(bits.exp_golomb());
	// Format 3 (4:4:4) has one more flag before the bit depths; left unread, it would shift both.
	if (chroma_format_idc == 3)
		bits.bit();
	const uint8_t bit_depth_luma_minus8 = static_cast<uint8_t>(bits.exp_golomb());
	const uint8_t bit_depth_chroma_minus8 = static_cast<uint8_t>(bits.exp_golomb());
	// Unused high bits are set to one: 4:2:0 with 8 bits gives 0xFD, 0xF8, 0xF8. The final zero
	// counts the SPS extensions.
	record.push_back(static_cast<uint8_t>(0xFC | chroma_format_idc));
	record.push_back(static_cast<uint8_t>(0xF8 | bit_depth_luma_minus8));
	record.push_back(static_cast<uint8_t>(0xF8 | bit_depth_chroma_minus8));
	record.push_back(0);
}

void append_length16(std::vector<uint8_t> &record, size_t length)
{
	record.push_back(static_cast<uint8_t>(length >> 8));
	record.push_back(static_cast<uint8_t>(length));
}

bool starts_with_start_code(const uint8_t *data, size_t size)
{
	return (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) ||
	       (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1);
}

} // namespace

const uint8_t *vuk_avc_find_startcode(const uint8_t *start, const uint8_t *end)
{
	return vuk_nal_find_startcode(start, end);
}

bool vuk_avc_keyframe(const uint8_t *data, size_t size)
{
	if (!vuk_ptr_valid(data, "vuk_avc_keyframe", "data"))
		return false;
	bool keyframe = false;
	for_each_nal_unit(data, size, [&](const nal_unit &unit) {
		const uint8_t type = avc_unit_type(*unit.data);
		keyframe = type == AVC_SLICE_IDR;
		// The first slice decides, so the walk stops there; units before it, such as parameter
		// sets, leave the result false.
		return type != AVC_SLICE_IDR && type != AVC_SLICE;
	});
	return keyframe;
}

void vuk_parse_avc_packet(vuk_encoder_packet *avc_packet, const vuk_encoder_packet *src)
{
	if (vuk_ptr_valid(avc_packet, "vuk_parse_avc_packet", "avc_packet") &&
	    vuk_ptr_valid(src, "vuk_parse_avc_packet", "src"))
		nal_parse_packet(avc, avc_packet, src);
}

int vuk_parse_avc_packet_priority(const vuk_encoder_packet *packet)
{
	if (!vuk_ptr_valid(packet, "vuk_parse_avc_packet_priority", "packet"))
		return 0;
	return nal_packet_priority(avc, packet);
}

void vuk_extract_avc_headers(const uint8_t *packet, size_t size, uint8_t **new_packet_data, size_t *new_packet_size,
			     uint8_t **header_data, size_t *header_size, uint8_t **sei_data, size_t *sei_size)
{
	nal_extract_headers(avc, "vuk_extract_avc_headers", packet, size, new_packet_data, new_packet_size, header_data,
			    header_size, sei_data, sei_size);
}

// Returns the size of a new buffer that the caller owns, or 0 with *header left untouched.
size_t vuk_parse_avc_header(uint8_t **header, const uint8_t *data, size_t size)
{
	if (!vuk_ptr_valid(header, "vuk_parse_avc_header", "header") ||
	    !vuk_ptr_valid(data, "vuk_parse_avc_header", "data") || size <= 6)
		return 0;
	// Only data that begins with a start code is converted; other data is copied as it is.
	if (!starts_with_start_code(data, size)) {
		*header = static_cast<uint8_t *>(bmemdup(data, size));
		return size;
	}
	nal_unit sps = {}, pps = {};
	// The walk goes on after a match, so the last SPS and the last PPS win.
	for_each_nal_unit(data, size, [&](const nal_unit &unit) {
		const uint8_t type = avc_unit_type(*unit.data);
		if (type == AVC_SPS)
			sps = unit;
		else if (type == AVC_PPS)
			pps = unit;
		return true;
	});
	// A missing SPS gets size 0 and fails the test below, which also guarantees the three bytes
	// copied into the record.
	const size_t sps_size = sps.data ? static_cast<size_t>(sps.end - sps.data) : 0;
	const size_t pps_size = pps.data ? static_cast<size_t>(pps.end - pps.data) : 0;
	// Lengths are written in 16 bits: a longer unit would give a record that lies about its size.
	if (!pps.data || sps_size <= 3 || sps_size > UINT16_MAX || pps_size > UINT16_MAX)
		return 0;
	// Version 1, then profile, compatibility and level from the SPS; 0xFF announces four byte unit
	// lengths and 0xE1 one SPS.
	std::vector<uint8_t> record = {0x01, sps.data[1], sps.data[2], sps.data[3], 0xFF, 0xE1};
	append_length16(record, sps_size);
	record.insert(record.end(), sps.data, sps.end);
	record.push_back(0x01);
	append_length16(record, pps_size);
	record.insert(record.end(), pps.data, pps.end);
	if (has_chroma_fields(sps.data[1]))
		append_chroma_fields(record, sps.data, sps_size);
	*header = static_cast<uint8_t *>(bmemdup(record.data(), record.size()));
	return record.size();
}
