// The test's FLV reader: tag headers, then the video tag header in its two forms.
#include "flv-tag-reader.hpp"

namespace plugin_test {

namespace {

// Splits FLV bytes into tags, decodes a video tag's header, and walks the length-prefixed units of
// its payload, each step taking the result of the one before. The numbers are big-endian and read
// without a bounds check, so callers compare sizes first.
uint32_t read_be(const uint8_t *bytes, size_t count)
{
	uint32_t value = 0;
	for (size_t i = 0; i < count; i++)
		value = value << 8 | bytes[i];
	return value;
}

int32_t read_si24(const uint8_t *bytes)
{
	const uint32_t value = read_be(bytes, 3);
	// Bit 23 is the sign: FF FF DF becomes 0xFFFFFFDF, which is -33.
	return static_cast<int32_t>(value & 0x800000 ? value | 0xFF000000 : value);
}

} // namespace

std::vector<flv_tag> read_flv_tags(const std::vector<uint8_t> &bytes)
{
	std::vector<flv_tag> tags;
	constexpr size_t header_size = 9;
	if (bytes.size() < header_size + 4 || bytes[0] != 'F' || bytes[1] != 'L' || bytes[2] != 'V')
		return tags;
	// The header states its own length; the 4 skips the size field before the first tag, so 9
	// gives 13.
	size_t at = read_be(&bytes[5], 4) + 4;
	while (at + 11 <= bytes.size()) {
		const uint8_t *header = &bytes[at];
		const size_t size = read_be(header + 1, 3);
		if (at + 11 + size + 4 > bytes.size())
			break;
		flv_tag tag;
		tag.type = header[0] & 0x1F;
		// The fourth byte is the high one: 23 45 67 01 reads as 0x01234567.
		tag.timestamp_ms = static_cast<int32_t>(read_be(header + 4, 3) | uint32_t(header[7]) << 24);
		tag.body.assign(header + 11, header + 11 + size);
		// A mismatch ends the reading but keeps the tags already found.
		if (read_be(header + 11 + size, 4) != 11 + size)
			break;
		tags.push_back(std::move(tag));
		at += 11 + size + 4;
	}
	return tags;
}

bool read_flv_video(const flv_tag &tag, flv_video_fields &fields)
{
	const std::vector<uint8_t> &body = tag.body;
	if (tag.type != 9 || body.size() < 2)
		return false;
	fields = {};
	fields.enhanced = (body[0] & 0x80) != 0;
	fields.frame_type = (body[0] >> 4) & 0x07;
	size_t at = 0;
	if (!fields.enhanced) {
		if ((body[0] & 0x0F) != 7 || body.size() < 5)
			return false;
		fields.fourcc = "avc1";
		fields.packet_type = body[1];
		fields.composition_ms = read_si24(&body[2]);
		at = 5;
	} else {
		// Multitrack, one track of one codec.
		if ((body[0] & 0x0F) != 6 || (body[1] >> 4) != 0 || body.size() < 7)
			return false;
		fields.packet_type = body[1] & 0x0F;
		fields.fourcc.assign(body.begin() + 2, body.begin() + 6);
		fields.track = body[6];
		at = 7;
		// Only this type carries an offset; for the others it stays 0.
		if (fields.packet_type == 1) {
			if (body.size() < at + 3)
				return false;
			fields.composition_ms = read_si24(&body[at]);
			at += 3;
		}
	}
	fields.payload.assign(body.begin() + static_cast<std::ptrdiff_t>(at), body.end());
	return true;
}

bool read_length_prefixed_units(const std::vector<uint8_t> &payload, std::vector<int> &unit_types)
{
	unit_types.clear();
	size_t at = 0;
	// One to four leftover bytes end the loop and fail the final check.
	while (at + 4 < payload.size()) {
		const size_t length = read_be(&payload[at], 4);
		if (!length || at + 4 + length > payload.size())
			return false;
		unit_types.push_back(payload[at + 4] & 0x1F);
		at += 4 + length;
	}
	return at == payload.size() && !unit_types.empty();
}

} // namespace plugin_test
