/* What every text parser of the core shares: references into a text, the base lexer
 * (letter runs, digit runs, single other bytes), parse-message lists and number-text checks. */
#pragma once

#include "c99defs.h"
#include "bmem.h"
#include "darray.h"

#include <string.h>

VUK_C_BEGIN

/* A non-owning view of part of a text. */
struct strref {
	const char *array;
	size_t len;
};

static inline void strref_clear(struct strref *dst)
{
	dst->array = NULL;
	dst->len = 0;
}

static inline void strref_set(struct strref *dst, const char *array, size_t len)
{
	dst->array = array;
	dst->len = len;
}

static inline void strref_copy(struct strref *dst, const struct strref *src)
{
	dst->array = src->array;
	dst->len = src->len;
}

/* Extends dst over the adjacent text that src references. */
static inline void strref_add(struct strref *dst, const struct strref *src)
{
	dst->len += src->len;
}

static inline bool strref_is_empty(const struct strref *str)
{
	return !str || !str->array || !str->len || !*str->array;
}

EXPORT int strref_cmp(const struct strref *str1, const char *str2);
EXPORT int strref_cmpi(const struct strref *str1, const char *str2);
EXPORT int strref_cmp_strref(const struct strref *str1, const struct strref *str2);
EXPORT int strref_cmpi_strref(const struct strref *str1, const struct strref *str2);

EXPORT bool valid_int_str(const char *str, size_t n);
EXPORT bool valid_float_str(const char *str, size_t n);

enum base_token_type {
	BASETOKEN_NONE,
	BASETOKEN_ALPHA,
	BASETOKEN_DIGIT,
	BASETOKEN_WHITESPACE,
	BASETOKEN_OTHER,
};

struct base_token {
	struct strref text;
	enum base_token_type kind;
};

static inline void base_token_clear(struct base_token *t)
{
	strref_clear(&t->text);
	t->kind = BASETOKEN_NONE;
}

enum ignore_whitespace {
	PARSE_WHITESPACE,
	IGNORE_WHITESPACE,
};

struct lexer {
	char *text;
	const char *offset;
};

static inline void lexer_init(struct lexer *lex)
{
	lex->text = NULL;
	lex->offset = NULL;
}

static inline void lexer_free(struct lexer *lex)
{
	bfree(lex->text);
	lex->text = NULL;
	lex->offset = NULL;
}

static inline void lexer_start(struct lexer *lex, const char *text)
{
	lexer_free(lex);
	lex->text = bstrdup(text);
	lex->offset = lex->text;
}

/* Takes ownership of a text allocated with bmalloc. */
static inline void lexer_start_move(struct lexer *lex, char *text)
{
	lexer_free(lex);
	lex->text = text;
	lex->offset = lex->text;
}

/* ignore_whitespace is IGNORE_WHITESPACE to skip whitespace, PARSE_WHITESPACE to return it.
 * False at the end of the text. */
EXPORT bool lexer_getbasetoken(struct lexer *lex, struct base_token *t, int ignore_whitespace);

/* Row and column (both from 1, columns in bytes) of a position within the lexer's text. */
EXPORT void lexer_getstroffset(const struct lexer *lex, const char *str, uint32_t *row, uint32_t *col);

enum {
	LEX_ERROR,
	LEX_WARNING,
};

struct error_item {
	char *error;
	/* Not owned: usually the file name a lexer keeps. */
	const char *file;
	uint32_t row, column;
	int level;
};

struct error_data {
	DARRAY(struct error_item) errors;
};

static inline void error_data_init(struct error_data *data)
{
	da_init(data->errors);
}

static inline void error_data_free(struct error_data *data)
{
	size_t i;
	for (i = 0; i < data->errors.num; i++)
		bfree(data->errors.array[i].error);
	da_free(data->errors);
}

static inline const struct error_item *error_data_item(const struct error_data *ed, size_t idx)
{
	return ed->errors.array + idx;
}

static inline bool error_data_has_errors(const struct error_data *ed)
{
	size_t i;
	for (i = 0; i < ed->errors.num; i++) {
		if (ed->errors.array[i].level == LEX_ERROR)
			return true;
	}
	return false;
}

/* A null list is ignored; the message is copied, the file pointer kept as it is. */
EXPORT void error_data_add(struct error_data *ed, const char *file, uint32_t row, uint32_t column, const char *msg,
			   int level);
/* One "file (row, column): message" line per entry; null for an empty list. Free with bfree. */
EXPORT char *error_data_buildstring(struct error_data *ed);

VUK_C_END
