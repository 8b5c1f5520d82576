/* Locale tables from key to text, loaded from one or more locale files; a file added later
 * overrides the entries of earlier ones. */
#pragma once

#include "c99defs.h"

VUK_C_BEGIN

typedef struct text_lookup text_lookup;
typedef struct text_lookup text_lookup_t;

/* Null when the first file cannot be loaded (null path, cannot be opened, empty). */
EXPORT text_lookup_t *text_lookup_create(const char *path);
/* False for a null path or a file that cannot be read or is empty; the table keeps what it had. */
EXPORT bool text_lookup_add(text_lookup_t *lookup, const char *path);
EXPORT void text_lookup_destroy(text_lookup_t *lookup);
/* True with the text (owned by the table) when the key exists; out is untouched otherwise. */
EXPORT bool text_lookup_getstr(text_lookup_t *lookup, const char *lookup_val, const char **out);

VUK_C_END
