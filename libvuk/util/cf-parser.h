/* The parsing record that the effect, shader and declaration parsers walk through, with the
 * cursor operations that decide where parsing resumes after a problem and what is recorded. */
#pragma once

#include "c99defs.h"
#include "cf-lexer.h"

VUK_C_BEGIN

/* Results of the cursor operations and of the item parsers built on them. */
enum {
	CF_OK = 0,
	CF_CONTINUE = -1,            /* item abandoned; go on with the next */
	CF_BREAK = -2,               /* the closing token of the enclosing list where an item would start */
	CF_UNEXPECTED_CONTINUE = -3, /* an item ended early at ";" */
	CF_UNEXPECTED_BREAK = -4,    /* an item ended early at the closing token of the list */
	CF_EOF = -5,
};

struct cf_parser {
	struct cf_lexer lex;
	struct cf_preprocessor pp;
	struct error_data error_list;
	struct cf_token *cur_token;
};

EXPORT void cf_parser_init(struct cf_parser *parser);
EXPORT void cf_parser_free(struct cf_parser *parser);
/* Lexes and preprocesses the text; on success the cursor is on the first output token. */
EXPORT bool cf_parser_parse(struct cf_parser *parser, const char *str, const char *file);

/* Records a message at the cursor's file, row and column; "$1".."$3" take the non-null values. */
EXPORT void cf_adderror(struct cf_parser *parser, const char *error, int level, const char *val1, const char *val2,
			const char *val3);

static inline void cf_adderror_expecting(struct cf_parser *parser, const char *expected)
{
	cf_adderror(parser, "Expected '$1'", LEX_ERROR, expected, NULL, NULL);
}

static inline void cf_adderror_unexpected_eof(struct cf_parser *parser)
{
	cf_adderror(parser, "Unexpected EOF", LEX_ERROR, NULL, NULL, NULL);
}

/* Whether the current token's whole text is str (case-sensitive). */
static inline bool cf_token_is(const struct cf_parser *parser, const char *str)
{
	return strref_cmp(&parser->cur_token->str, str) == 0;
}

/* With the cursor on the opening character, moves past the matching closing one, counting
 * nested pairs. True without moving when the cursor is not on the opening character. */
EXPORT bool cf_pass_pair(struct cf_parser *parser, char in, char out);

/* Steps past the current token unless it is blank or the end, then over blank tokens.
 * At the end: false, after recording "Unexpected EOF". */
EXPORT bool cf_next_token(struct cf_parser *parser);
/* The same movement without a message. */
EXPORT bool cf_skip_token(struct cf_parser *parser);
/* Moves on to a token equal to str1 or str2 (may be null), passing "{ ... }" groups whole. */
EXPORT bool cf_seek_token(struct cf_parser *parser, const char *str1, const char *str2);
/* Another name of cf_seek_token. */
EXPORT bool cf_go_to_token(struct cf_parser *parser, const char *str1, const char *str2);
/* CF_OK on a match; otherwise records "Expected '$1'" and answers CF_CONTINUE, seeking goto1 or
 * goto2 first when given (CF_EOF without a message when neither comes). */
EXPORT int cf_next_token_should_be(struct cf_parser *parser, const char *str, const char *goto1, const char *goto2);
/* Copies the token cf_next_token would move to, without moving. */
EXPORT bool cf_look_ahead(struct cf_parser *parser, struct cf_token *token);
/* CF_OK when the current token is of the kind; otherwise records "Expected '$1'" and answers
 * CF_CONTINUE (after seeking goto_token when given) or CF_EOF when goto_token never comes. */
EXPORT int cf_expect_token_kind(struct cf_parser *parser, enum cf_token_type type, const char *type_expected,
				const char *goto_token);
/* A new copy of the current token's text in *dst (free it with bfree), or null for an empty one. */
EXPORT void cf_dup_token(struct cf_parser *parser, char **dst);
/* Moves on and expects a name: CF_OK with a new copy in *dst (free it with bfree), else as
 * cf_expect_token_kind, or CF_EOF at the end. */
EXPORT int cf_expect_name(struct cf_parser *parser, char **dst, const char *name, const char *goto_token);

VUK_C_END
