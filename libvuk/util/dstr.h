/* Growable UTF-8 strings, plain and wide comparison helpers, string lists and CRC-32.
 * A zeroed dstr is the empty string; an empty dstr always has a null array. */
#pragma once

#include "c99defs.h"
#include "bmem.h"

#include <string.h>
#include <wchar.h>

VUK_C_BEGIN

struct strref;

struct dstr {
	char *array;
	size_t len;
	/* Bytes of storage, terminator included. */
	size_t capacity;
};

static inline void dstr_init(struct dstr *dst)
{
	dst->array = NULL;
	dst->len = 0;
	dst->capacity = 0;
}

static inline void dstr_free(struct dstr *dst)
{
	bfree(dst->array);
	dst->array = NULL;
	dst->len = 0;
	dst->capacity = 0;
}

static inline bool dstr_is_empty(const struct dstr *str)
{
	return !str->array || !str->len || !*str->array;
}

static inline void dstr_ensure_capacity(struct dstr *dst, const size_t new_size)
{
	size_t new_capacity;

	if (new_size <= dst->capacity)
		return;

	new_capacity = dst->capacity * 2;
	if (new_capacity < new_size)
		new_capacity = new_size;

	dst->array = (char *)brealloc(dst->array, new_capacity);
	dst->capacity = new_capacity;
}

/* Bytes before the new length are left as they are. */
static inline void dstr_resize(struct dstr *dst, const size_t num)
{
	if (!num) {
		dstr_free(dst);
		return;
	}

	dstr_ensure_capacity(dst, num + 1);
	dst->array[num] = 0;
	dst->len = num;
}

EXPORT void dstr_copy(struct dstr *dst, const char *array);
EXPORT void dstr_ncopy(struct dstr *dst, const char *array, const size_t len);
EXPORT void dstr_copy_strref(struct dstr *dst, const struct strref *src);
EXPORT void dstr_init_copy_strref(struct dstr *dst, const struct strref *src);
EXPORT void dstr_ncopy_dstr(struct dstr *dst, const struct dstr *src, const size_t len);

EXPORT void dstr_cat_dstr(struct dstr *dst, const struct dstr *str);
EXPORT void dstr_cat_strref(struct dstr *dst, const struct strref *str);
EXPORT void dstr_ncat(struct dstr *dst, const char *array, const size_t len);
EXPORT void dstr_ncat_dstr(struct dstr *dst, const struct dstr *str, const size_t len);

EXPORT void dstr_insert(struct dstr *dst, const size_t idx, const char *array);
EXPORT void dstr_insert_dstr(struct dstr *dst, const size_t idx, const struct dstr *str);
EXPORT void dstr_insert_ch(struct dstr *dst, const size_t idx, const char ch);
EXPORT void dstr_remove(struct dstr *dst, const size_t idx, const size_t count);

/* Each answers what vsnprintf answers for the appended part: its length, or -1 for a bad format. */
EXPORT int dstr_printf(struct dstr *dst, const char *format, ...) PRINTFATTR(2, 3);
EXPORT int dstr_vprintf(struct dstr *dst, const char *format, va_list args) PRINTFATTR(2, 0);
EXPORT int dstr_catf(struct dstr *dst, const char *format, ...) PRINTFATTR(2, 3);
EXPORT int dstr_vcatf(struct dstr *dst, const char *format, va_list args) PRINTFATTR(2, 0);

/* Only "$1" to "$4" are special; each non-null value replaces its marker, in order. */
EXPORT void dstr_safe_printf(struct dstr *dst, const char *format, const char *val1, const char *val2, const char *val3,
			     const char *val4);
/* A null replacement removes every occurrence; inserted text is never searched again. */
EXPORT void dstr_replace(struct dstr *str, const char *find, const char *replace);

EXPORT void dstr_left(struct dstr *dst, const struct dstr *str, const size_t pos);
EXPORT void dstr_mid(struct dstr *dst, const struct dstr *str, const size_t start, const size_t count);
EXPORT void dstr_right(struct dstr *dst, const struct dstr *str, const size_t pos);

EXPORT void dstr_depad(struct dstr *dst);
EXPORT void dstr_to_upper(struct dstr *str);
EXPORT void dstr_to_lower(struct dstr *str);

EXPORT void dstr_from_wcs(struct dstr *dst, const wchar_t *wstr);
/* A new text (free it with bfree), or null when the string does not convert. */
EXPORT wchar_t *dstr_to_wcs(const struct dstr *str);
EXPORT void dstr_from_mbs(struct dstr *dst, const char *mbstr);
EXPORT char *dstr_to_mbs(const struct dstr *str);

static inline void dstr_cat(struct dstr *dst, const char *array)
{
	if (array && *array)
		dstr_ncat(dst, array, strlen(array));
}

static inline void dstr_cat_ch(struct dstr *dst, char ch)
{
	dstr_insert_ch(dst, dst->len, ch);
}

static inline void dstr_copy_dstr(struct dstr *dst, const struct dstr *src)
{
	dstr_ncopy_dstr(dst, src, src->len);
}

/* Null counts as the empty text; results are -1, 0 or 1. */
EXPORT int astrcmpi(const char *str1, const char *str2);
EXPORT int wstrcmpi(const wchar_t *str1, const wchar_t *str2);
EXPORT int astrcmp_n(const char *str1, const char *str2, size_t n);
EXPORT int wstrcmp_n(const wchar_t *str1, const wchar_t *str2, size_t n);
EXPORT int astrcmpi_n(const char *str1, const char *str2, size_t n);
EXPORT int wstrcmpi_n(const wchar_t *str1, const wchar_t *str2, size_t n);

/* Points at the first match, ignoring case, inside str; null when there is none. */
EXPORT char *astrstri(const char *str, const char *find);
EXPORT wchar_t *wstrstri(const wchar_t *str, const wchar_t *find);

/* Trims spaces, tabs, CR and LF at both ends, moving the text to the start of its buffer;
 * answers str. */
EXPORT char *strdepad(char *str);
EXPORT wchar_t *wcsdepad(wchar_t *str);

/* The pointers and the texts share one block, released with strlist_free. */
EXPORT char **strlist_split(const char *str, char split_ch, bool include_empty);
EXPORT void strlist_free(char **strlist);

/* 0 starts a new checksum; a previous result continues it. */
EXPORT uint32_t calc_crc32(uint32_t crc, const void *buf, size_t size);

VUK_C_END
