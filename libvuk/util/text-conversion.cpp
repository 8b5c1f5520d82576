// UTF-8 <-> wide text, with our own coder: wchar_t is 32 bits, one code point per unit.
#include "text-conversion.h"
#include "bmem.h"

#include <cstring>
#include <cwchar>

namespace {

// Converts in both directions without an error result: malformed input becomes U+FFFD and the
// conversion goes on. With a null destination the two sized functions only count, and the _ptr
// functions call them twice, first to size a buffer and then to fill it. Returned counts leave out
// the terminator, for which one unit of the destination is held back. A length of 0 means that the
// text is null-terminated and gets measured.
constexpr char32_t replacement_character = 0xFFFD;

bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
	return byte >= low && byte <= high;
}

// Decodes one character; a malformed sequence gives U+FFFD and consumes its longest
// valid prefix (at least one byte), so the next character resynchronises.
char32_t decode_utf8(const unsigned char *text, size_t available, size_t *consumed)
{
	const unsigned char lead = text[0];
	size_t length;
	unsigned char second_low = 0x80, second_high = 0xBF;
	char32_t value;

	if (lead < 0x80) {
		*consumed = 1;
		return lead;
	}
	// C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they end in
	// the last branch together with stray continuation bytes.
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
		value = lead & 0x1F;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		value = lead & 0x0F;
		if (lead == 0xE0)
			second_low = 0xA0; // overlong
		else if (lead == 0xED)
			second_high = 0x9F; // surrogates
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4;
		value = lead & 0x07;
		if (lead == 0xF0)
			second_low = 0x90; // overlong
		else if (lead == 0xF4)
			second_high = 0x8F; // above U+10FFFF
	} else {
		*consumed = 1;
		return replacement_character;
	}

	for (size_t i = 1; i < length; i++) {
		// The bounds test comes first, so a sequence cut off by the end of the text is never read
		// past it. In E2 82 41 the third byte fails, two bytes are consumed as one U+FFFD, and 41
		// is then decoded as "A".
		const bool valid = i < available && (i == 1 ? is_continuation(text[i], second_low, second_high)
							    : is_continuation(text[i]));
		if (!valid) {
			*consumed = i;
			return replacement_character;
		}
		// Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
		value = (value << 6) | (text[i] & 0x3F);
	}
	*consumed = length;
	return value;
}

char32_t valid_code_point(wchar_t unit)
{
	// As an unsigned value, a negative wchar_t becomes a large number that the upper limit
	// catches.
	const auto value = static_cast<uint32_t>(unit);
	if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return replacement_character;
	return value;
}

size_t utf8_length(char32_t value)
{
	if (value < 0x80)
		return 1;
	if (value < 0x800)
		return 2;
	if (value < 0x10000)
		return 3;
	return 4;
}

void encode_utf8(char32_t value, size_t length, char *out)
{
	// The length must be utf8_length of the same value, and the caller must have checked that out
	// has room for it. U+20AC with length 3 gives E2 82 AC.
	auto *bytes = reinterpret_cast<unsigned char *>(out);
	switch (length) {
	case 1:
		bytes[0] = static_cast<unsigned char>(value);
		break;
	case 2:
		bytes[0] = static_cast<unsigned char>(0xC0 | (value >> 6));
		bytes[1] = static_cast<unsigned char>(0x80 | (value & 0x3F));
		break;
	case 3:
		bytes[0] = static_cast<unsigned char>(0xE0 | (value >> 12));
		bytes[1] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
		bytes[2] = static_cast<unsigned char>(0x80 | (value & 0x3F));
		break;
	default:
		bytes[0] = static_cast<unsigned char>(0xF0 | (value >> 18));
		bytes[1] = static_cast<unsigned char>(0x80 | ((value >> 12) & 0x3F));
		bytes[2] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
		bytes[3] = static_cast<unsigned char>(0x80 | (value & 0x3F));
		break;
	}
}

// Converts len units into out (null: only counts), writing whole characters that fit in
// out_size bytes and no terminator; answers the bytes written or needed.
size_t wide_to_utf8(const wchar_t *text, size_t len, char *out, size_t out_size)
{
	size_t written = 0;
	for (size_t i = 0; i < len; i++) {
		const char32_t value = valid_code_point(text[i]);
		const size_t length = utf8_length(value);
		if (out) {
			// Stops before a character that would not fit whole, so truncated output remains valid
			// UTF-8: with 4 bytes of room, two 3-byte characters yield only the first.
			if (written + length > out_size)
				break;
			encode_utf8(value, length, out + written);
		}
		written += length;
	}
	return written;
}

} // namespace

extern "C" {

size_t os_utf8_to_wcs(const char *str, size_t len, wchar_t *dst, size_t dst_size)
{
	if (!str)
		return 0;
	if (!len)
		len = std::strlen(str);

	auto *text = reinterpret_cast<const unsigned char *>(str);
	// A leading byte order mark is dropped and not counted, in the counting pass as well as the
	// filling one.
	if (len >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) {
		text += 3;
		len -= 3;
	}

	if (dst && !dst_size)
		return 0;

	// The zero size was answered above because subtracting 1 from it would wrap round. A size of 1
	// leaves a limit of 0, and just the terminator is written.
	const size_t limit = dst ? dst_size - 1 : SIZE_MAX;
	size_t count = 0;
	size_t position = 0;
	while (position < len && count < limit) {
		size_t consumed;
		const char32_t value = decode_utf8(text + position, len - position, &consumed);
		if (dst)
			dst[count] = static_cast<wchar_t>(value);
		count++;
		position += consumed;
	}
	if (dst)
		dst[count] = 0;
	return count;
}

size_t os_wcs_to_utf8(const wchar_t *str, size_t len, char *dst, size_t dst_size)
{
	if (!str)
		return 0;
	if (!len)
		len = std::wcslen(str);

	if (!dst)
		return wide_to_utf8(str, len, nullptr, 0);
	if (!dst_size)
		return 0;

	const size_t written = wide_to_utf8(str, len, dst, dst_size - 1);
	dst[written] = 0;
	return written;
}

size_t os_utf8_to_wcs_ptr(const char *str, size_t len, wchar_t **pstr)
{
	if (!str) {
		*pstr = nullptr;
		return 0;
	}
	// Both passes get the same text and length, so the second fills exactly the counted units plus
	// the terminator. The caller owns the bmalloc buffer.
	const size_t needed = os_utf8_to_wcs(str, len, nullptr, 0);
	*pstr = static_cast<wchar_t *>(bmalloc((needed + 1) * sizeof(wchar_t)));
	return os_utf8_to_wcs(str, len, *pstr, needed + 1);
}

size_t os_wcs_to_utf8_ptr(const wchar_t *str, size_t len, char **pstr)
{
	if (!str) {
		*pstr = nullptr;
		return 0;
	}
	const size_t needed = os_wcs_to_utf8(str, len, nullptr, 0);
	*pstr = static_cast<char *>(bmalloc(needed + 1));
	return os_wcs_to_utf8(str, len, *pstr, needed + 1);
}

} // extern "C"
