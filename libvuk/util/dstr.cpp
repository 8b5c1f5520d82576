// Growable strings and the plain and wide string helpers every part of the core shares.
#include "dstr.h"
#include "lexer.h"
#include "platform.h"
#include "text-conversion.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwctype>

namespace {

// The new block is made before the old one goes, so the source may lie inside it.
void replace_with_copy(dstr *dst, const char *source, size_t count)
{
	// An empty result releases the storage instead of keeping a block that holds only a
	// terminator.
	if (!count) {
		dstr_free(dst);
		return;
	}
	char *copy = static_cast<char *>(bmalloc(count + 1));
	std::memcpy(copy, source, count);
	copy[count] = 0;

	dstr_free(dst);
	dst->array = copy;
	dst->len = count;
	dst->capacity = count + 1;
}

// The source needs no terminator, since exactly count bytes are copied and the terminator is
// written here. Capacity includes that extra byte, while len does not.
void append(dstr *dst, const char *source, size_t count)
{
	const size_t new_len = dst->len + count;
	dstr_ensure_capacity(dst, new_len + 1);
	std::memcpy(dst->array + dst->len, source, count);
	dst->array[new_len] = 0;
	dst->len = new_len;
}

void insert(dstr *dst, size_t idx, const char *source, size_t count)
{
	const size_t new_len = dst->len + count;
	dstr_ensure_capacity(dst, new_len + 1);
	// The moved tail includes the terminator: inserting "XY" at 1 in "abcd" moves the four bytes
	// of "bcd" and its terminator to index 3, giving "aXYbcd". An empty string may have no
	// terminator to move, so callers send an idx equal to len to append. A larger idx is not
	// allowed.
	std::memmove(dst->array + idx + count, dst->array + idx, dst->len - idx + 1);
	std::memcpy(dst->array + idx, source, count);
	dst->len = new_len;
}

// Counts matches that do not overlap, so "aa" occurs twice in "aaaa", just as dstr_replace walks
// them. find_len must not be 0, or the loop would never advance.
size_t count_occurrences(const char *text, const char *find, size_t find_len)
{
	size_t count = 0;
	while ((text = std::strstr(text, find)) != nullptr) {
		count++;
		text += find_len;
	}
	return count;
}

template <typename Char> Char upper(Char ch);
template <> char upper(char ch)
{
	// toupper accepts only unsigned char values and EOF, and a byte above 127 would be negative
	// where char is signed.
	return static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
}
template <> wchar_t upper(wchar_t ch)
{
	return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch)));
}

// Bytes compare as signed 8-bit values, wide units as unsigned ones.
int compare_units(char ch1, char ch2)
{
	// The fixed signedness gives the same order on platforms where plain char is unsigned. Byte
	// 0xC3 counts as -61, so it sorts before every ASCII character and even before the terminator.
	const auto value1 = static_cast<signed char>(ch1);
	const auto value2 = static_cast<signed char>(ch2);
	return value1 < value2 ? -1 : value1 > value2 ? 1 : 0;
}
int compare_units(wchar_t ch1, wchar_t ch2)
{
	const auto value1 = static_cast<uint32_t>(ch1);
	const auto value2 = static_cast<uint32_t>(ch2);
	return value1 < value2 ? -1 : value1 > value2 ? 1 : 0;
}

template <typename Char> const Char *empty_text();
template <> const char *empty_text()
{
	return "";
}
template <> const wchar_t *empty_text()
{
	return L"";
}

// Compares at most n characters (SIZE_MAX: all of them), stopping at a terminator.
template <typename Char> int compare(const Char *str1, const Char *str2, size_t n, bool ignore_case)
{
	// A null string compares like an empty one, so two nulls are equal.
	if (!str1)
		str1 = empty_text<Char>();
	if (!str2)
		str2 = empty_text<Char>();
	if (!n)
		return 0;

	for (;; str1++, str2++) {
		const Char ch1 = ignore_case ? upper(*str1) : *str1;
		const Char ch2 = ignore_case ? upper(*str2) : *str2;
		// A shorter string ends the loop here, since its terminator differs from the other's
		// character: "ab" against "abc" compares 0 with 99 and gives -1. Neither string is read
		// past its end.
		const int result = compare_units(ch1, ch2);
		if (result)
			return result;
		if (!*str1 || !--n)
			return 0;
	}
}

template <typename Char> size_t text_length(const Char *text)
{
	size_t length = 0;
	while (text[length])
		length++;
	return length;
}

template <typename Char> Char *find_ignoring_case(const Char *str, const Char *find)
{
	if (!str || !find)
		return nullptr;
	// An empty search text matches at the start, even when str is empty as well.
	if (!*find)
		return const_cast<Char *>(str);

	const size_t find_len = text_length(find);
	for (; *str; str++) {
		// Near the end of str the comparison meets the terminator and fails, so no separate check
		// of the remaining length is needed.
		if (compare(str, find, find_len, true) == 0)
			return const_cast<Char *>(str);
	}
	return nullptr;
}

template <typename Char> bool is_padding(Char ch)
{
	return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// Works in place and returns the pointer it was given, so a heap block can still be freed through
// it.
template <typename Char> Char *depad(Char *str)
{
	if (!str || !*str)
		return str;

	Char *first = str;
	// The terminator is not padding, so this stops at the end of a text made only of blanks.
	while (is_padding(*first))
		first++;
	size_t length = text_length(first);
	// The ranges overlap, hence memmove, and length + 1 brings the terminator along. With two
	// leading blanks and one trailing, "ab" is moved to the front with its trailing blank, and the
	// loop below cuts that off.
	if (first != str)
		std::memmove(str, first, (length + 1) * sizeof(Char));
	while (length && is_padding(str[length - 1]))
		str[--length] = 0;
	return str;
}

// A zero separator never matches, so the whole text is one part.
const char *find_separator(const char *text, char split_ch)
{
	// strchr given 0 would return the terminator itself, and strlist_split would then step past
	// the end of the text.
	return split_ch ? std::strchr(text, split_ch) : nullptr;
}

// Each entry is the result of running one byte value through eight shifts, low bit first. For 128,
// seven shifts bring the set bit down to 1, and the eighth yields 0xEDB88320.
constexpr std::array<uint32_t, 256> make_crc32_table()
{
	std::array<uint32_t, 256> table{};
	for (uint32_t i = 0; i < 256; i++) {
		uint32_t value = i;
		for (int bit = 0; bit < 8; bit++)
			value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
		table[i] = value;
	}
	return table;
}

constexpr std::array<uint32_t, 256> crc32_table = make_crc32_table();

// The text goes through wide characters because a UTF-8 character may take several bytes and its
// other case may have a different length. Each wide unit maps to exactly one unit, following the
// current C locale.
void map_case(dstr *str, wint_t (*mapping)(wint_t))
{
	if (dstr_is_empty(str))
		return;
	wchar_t *wide = dstr_to_wcs(str);
	for (wchar_t *unit = wide; *unit; unit++)
		*unit = static_cast<wchar_t>(mapping(static_cast<wint_t>(*unit)));
	dstr_from_wcs(str, wide);
	bfree(wide);
}

} // namespace

extern "C" {

void dstr_copy(struct dstr *dst, const char *array)
{
	if (!array || !*array) {
		dstr_free(dst);
		return;
	}
	const size_t len = std::strlen(array);
	dstr_ensure_capacity(dst, len + 1);
	// memmove lets the source be a later part of dst's own text.
	std::memmove(dst->array, array, len + 1);
	dst->len = len;
}

// Copies exactly len bytes without looking for a terminator, so the source must hold that many.
void dstr_ncopy(struct dstr *dst, const char *array, const size_t len)
{
	replace_with_copy(dst, array, len);
}

void dstr_copy_strref(struct dstr *dst, const struct strref *src)
{
	if (!src->len) {
		dstr_free(dst);
		return;
	}
	replace_with_copy(dst, src->array, src->len);
}

void dstr_init_copy_strref(struct dstr *dst, const struct strref *src)
{
	// dst may be uninitialised here, and the copy frees whatever dst holds, so it has to be set up
	// first.
	dstr_init(dst);
	dstr_copy_strref(dst, src);
}

void dstr_ncopy_dstr(struct dstr *dst, const struct dstr *src, const size_t len)
{
	replace_with_copy(dst, src->array, len < src->len ? len : src->len);
}

void dstr_cat_dstr(struct dstr *dst, const struct dstr *str)
{
	if (str->len)
		append(dst, str->array, str->len);
}

void dstr_cat_strref(struct dstr *dst, const struct strref *str)
{
	if (str->array && *str->array && str->len)
		append(dst, str->array, str->len);
}

// len is taken as given, so array must have that many readable bytes; dstr_ncat_dstr instead
// limits it to the length of its source.
void dstr_ncat(struct dstr *dst, const char *array, const size_t len)
{
	if (array && *array && len)
		append(dst, array, len);
}

void dstr_ncat_dstr(struct dstr *dst, const struct dstr *str, const size_t len)
{
	if (str->len && len)
		append(dst, str->array, len < str->len ? len : str->len);
}

void dstr_insert(struct dstr *dst, const size_t idx, const char *array)
{
	if (!array || !*array)
		return;
	if (idx == dst->len) {
		append(dst, array, std::strlen(array));
		return;
	}
	insert(dst, idx, array, std::strlen(array));
}

void dstr_insert_dstr(struct dstr *dst, const size_t idx, const struct dstr *str)
{
	if (!str->len)
		return;
	if (idx == dst->len) {
		append(dst, str->array, str->len);
		return;
	}
	insert(dst, idx, str->array, str->len);
}

void dstr_insert_ch(struct dstr *dst, const size_t idx, const char ch)
{
	if (idx == dst->len)
		append(dst, &ch, 1);
	else
		insert(dst, idx, &ch, 1);
}

void dstr_remove(struct dstr *dst, const size_t idx, const size_t count)
{
	if (!count)
		return;
	if (count == dst->len) {
		dstr_free(dst);
		return;
	}

	const size_t end = idx + count;
	// Removing the tail needs only a new terminator. Otherwise the rest moves down with its
	// terminator: removing 2 at 1 from "abcdef" moves "def" to index 1 and leaves "adef". The
	// range must lie inside the text.
	if (end == dst->len)
		dst->array[idx] = 0;
	else
		std::memmove(dst->array + idx, dst->array + end, dst->len - end + 1);
	dst->len -= count;
}

int dstr_printf(struct dstr *dst, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	const int result = dstr_vprintf(dst, format, args);
	va_end(args);
	return result;
}

int dstr_catf(struct dstr *dst, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	const int result = dstr_vcatf(dst, format, args);
	va_end(args);
	return result;
}

// The arguments must not point into dst, because its old text is overwritten during formatting.
int dstr_vprintf(struct dstr *dst, const char *format, va_list args)
{
	// Formatting from index 0 keeps the storage for the new text.
	dst->len = 0;
	return dstr_vcatf(dst, format, args);
}

int dstr_vcatf(struct dstr *dst, const char *format, va_list args)
{
	// A va_list cannot be used again after vsnprintf has read it, so the counting pass gets its
	// own copy.
	va_list measure;
	va_copy(measure, args);
	const int needed = std::vsnprintf(nullptr, 0, format, measure);
	va_end(measure);

	// A format the counting pass refuses still gets a bounded buffer.
	const size_t length = needed < 0 ? 4095 : static_cast<size_t>(needed);
	dstr_ensure_capacity(dst, dst->len + length + 1);

	char *start = dst->array + dst->len;
	const int result = std::vsnprintf(start, length + 1, format, args);
	start[length] = 0;
	// After a failed call the length is taken from what is in the buffer. The value returned below
	// is that of vsnprintf, so it covers only the added text, not the whole string.
	dst->len += result < 0 ? std::strlen(start) : static_cast<size_t>(result);

	if (!dst->len)
		dstr_free(dst);
	return result;
}

// Only the markers $1 to $4 are replaced, so a percent sign is plain text. The passes run in
// order, each over text already inserted by earlier ones, and a null value leaves its marker in
// place.
void dstr_safe_printf(struct dstr *dst, const char *format, const char *val1, const char *val2, const char *val3,
		      const char *val4)
{
	dstr_copy(dst, format);
	if (val1)
		dstr_replace(dst, "$1", val1);
	if (val2)
		dstr_replace(dst, "$2", val2);
	if (val3)
		dstr_replace(dst, "$3", val3);
	if (val4)
		dstr_replace(dst, "$4", val4);
}

void dstr_replace(struct dstr *str, const char *find, const char *replace)
{
	if (dstr_is_empty(str) || !find || !*find)
		return;
	if (!replace)
		replace = "";

	const size_t find_len = std::strlen(find);
	const size_t replace_len = std::strlen(replace);

	// A longer replacement grows the storage once, for every occurrence.
	if (replace_len > find_len) {
		const size_t count = count_occurrences(str->array, find, find_len);
		if (!count)
			return;
		// Replacing "." with "::" in "a.b.c" has two matches, each one byte longer, so 5 + 2 + 1 =
		// 8 bytes are requested.
		dstr_ensure_capacity(str, str->len + (replace_len - find_len) * count + 1);
	}

	size_t len = str->len;
	// Taken only after the capacity call, which may have moved the storage.
	char *position = str->array;
	while ((position = std::strstr(position, find)) != nullptr) {
		if (replace_len != find_len) {
			const size_t tail = len - static_cast<size_t>(position - str->array) - find_len;
			std::memmove(position + replace_len, position + find_len, tail + 1);
			len = len - find_len + replace_len;
		}
		std::memcpy(position, replace, replace_len);
		// Continues behind the inserted text, so a replacement that contains the search text is
		// not replaced again.
		position += replace_len;
	}

	str->len = len;
	if (!len)
		dstr_free(str);
}

// pos must not exceed the length of str. When dst and str are the same string, the resize alone
// does the cut.
void dstr_left(struct dstr *dst, const struct dstr *str, const size_t pos)
{
	dstr_resize(dst, pos);
	if (pos && dst != str)
		std::memcpy(dst->array, str->array, pos);
}

void dstr_mid(struct dstr *dst, const struct dstr *str, const size_t start, const size_t count)
{
	if (!count) {
		dstr_free(dst);
		return;
	}
	// dst may be str itself, because the copy is made before the old block is freed. start + count
	// must stay within the text.
	replace_with_copy(dst, str->array + start, count);
}

// pos is the index where the result starts, not a number of characters: 2 on "abcdef" gives
// "cdef".
void dstr_right(struct dstr *dst, const struct dstr *str, const size_t pos)
{
	dstr_mid(dst, str, pos, str->len - pos);
}

void dstr_depad(struct dstr *dst)
{
	if (!dst->array)
		return;
	strdepad(dst->array);
	if (!*dst->array)
		dstr_free(dst);
	else
		dst->len = std::strlen(dst->array);
}

void dstr_to_upper(struct dstr *str)
{
	map_case(str, std::towupper);
}

void dstr_to_lower(struct dstr *str)
{
	map_case(str, std::towlower);
}

void dstr_from_wcs(struct dstr *dst, const wchar_t *wstr)
{
	// The first call has no buffer and only measures. Its size leaves out the terminator, so the
	// second call is given size + 1.
	const size_t size = os_wcs_to_utf8(wstr, 0, nullptr, 0);
	if (!size) {
		dstr_free(dst);
		return;
	}
	dstr_resize(dst, size);
	os_wcs_to_utf8(wstr, 0, dst->array, size + 1);
}

// The caller owns the returned block and frees it with bfree, as map_case does.
wchar_t *dstr_to_wcs(const struct dstr *str)
{
	wchar_t *wide;
	os_utf8_to_wcs_ptr(str->array, str->len, &wide);
	return wide;
}

void dstr_from_mbs(struct dstr *dst, const char *mbstr)
{
	// The conversion below stores a new block in dst->array, so the old one must go first. mbstr
	// must therefore not point into dst.
	dstr_free(dst);
	dst->len = os_mbs_to_utf8_ptr(mbstr, 0, &dst->array);
	if (!dst->len)
		dstr_free(dst);
	else
		dst->capacity = dst->len + 1;
}

char *dstr_to_mbs(const struct dstr *str)
{
	char *mbstr;
	os_utf8_to_mbs_ptr(str->array, str->len, &mbstr);
	return mbstr;
}

int astrcmpi(const char *str1, const char *str2)
{
	return compare(str1, str2, SIZE_MAX, true);
}

int wstrcmpi(const wchar_t *str1, const wchar_t *str2)
{
	return compare(str1, str2, SIZE_MAX, true);
}

int astrcmp_n(const char *str1, const char *str2, size_t n)
{
	return compare(str1, str2, n, false);
}

int wstrcmp_n(const wchar_t *str1, const wchar_t *str2, size_t n)
{
	return compare(str1, str2, n, false);
}

int astrcmpi_n(const char *str1, const char *str2, size_t n)
{
	return compare(str1, str2, n, true);
}

int wstrcmpi_n(const wchar_t *str1, const wchar_t *str2, size_t n)
{
	return compare(str1, str2, n, true);
}

char *astrstri(const char *str, const char *find)
{
	return find_ignoring_case(str, find);
}

wchar_t *wstrstri(const wchar_t *str, const wchar_t *find)
{
	return find_ignoring_case(str, find);
}

char *strdepad(char *str)
{
	return depad(str);
}

wchar_t *wcsdepad(wchar_t *str)
{
	return depad(str);
}

char **strlist_split(const char *str, char split_ch, bool include_empty)
{
	if (!str)
		return nullptr;

	// The first pass measures and the second fills, so both must skip the same parts. Splitting
	// "a;;b" at ';' gives 2 parts and 4 bytes without empty ones, or 3 parts and 5 bytes with
	// them.
	size_t parts = 0;
	size_t text_bytes = 0;
	for (const char *part = str;;) {
		const char *end = find_separator(part, split_ch);
		const size_t length = end ? static_cast<size_t>(end - part) : std::strlen(part);
		if (length || include_empty) {
			parts++;
			text_bytes += length + 1;
		}
		if (!end)
			break;
		part = end + 1;
	}

	// The extra pointer is the null that ends the list. Pointers come first in the block, which
	// keeps them aligned, and the texts follow.
	const size_t pointer_bytes = (parts + 1) * sizeof(char *);
	auto *list = static_cast<char **>(bmalloc(pointer_bytes + text_bytes));
	char *text = reinterpret_cast<char *>(list) + pointer_bytes;

	size_t index = 0;
	for (const char *part = str;;) {
		const char *end = find_separator(part, split_ch);
		const size_t length = end ? static_cast<size_t>(end - part) : std::strlen(part);
		if (length || include_empty) {
			std::memcpy(text, part, length);
			text[length] = 0;
			list[index++] = text;
			text += length + 1;
		}
		if (!end)
			break;
		part = end + 1;
	}
	list[index] = nullptr;
	return list;
}

// The pointers and the texts share one block, so the single strings must not be freed.
void strlist_free(char **strlist)
{
	bfree(strlist);
}

uint32_t calc_crc32(uint32_t crc, const void *buf, size_t size)
{
	const auto *bytes = static_cast<const uint8_t *>(buf);
	// Inverting on entry undoes the inversion of an earlier result, so a checksum can continue
	// over several buffers by passing the last result as crc. Start with 0; a size of 0 returns
	// crc unchanged.
	uint32_t value = ~crc;
	for (size_t i = 0; i < size; i++)
		value = crc32_table[(value ^ bytes[i]) & 0xFF] ^ (value >> 8);
	return ~value;
}

} // extern "C"
