/* Conversion between UTF-8 and wide text (wchar_t holds one code point).
 * Each answers the number of characters of the result, terminator not counted. */
#pragma once

#include "c99defs.h"

#include <wchar.h>

VUK_C_BEGIN

/* len 0 converts up to the terminator; a leading UTF-8 byte-order mark is skipped.
 * A null dst answers the size needed; otherwise at most dst_size - 1 characters are
 * written, then the terminator. Invalid sequences become U+FFFD. */
EXPORT size_t os_utf8_to_wcs(const char *str, size_t len, wchar_t *dst, size_t dst_size);
/* The same the other way; dst_size is in bytes and a character is never cut. */
EXPORT size_t os_wcs_to_utf8(const wchar_t *str, size_t len, char *dst, size_t dst_size);

/* Allocate the result with bmalloc (an empty result is an allocated empty string);
 * a null text stores null and answers 0. */
EXPORT size_t os_utf8_to_wcs_ptr(const char *str, size_t len, wchar_t **pstr);
EXPORT size_t os_wcs_to_utf8_ptr(const wchar_t *str, size_t len, char **pstr);

VUK_C_END
