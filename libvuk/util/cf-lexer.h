/* The C-like token lexer and preprocessor under the effect, shader and declaration parsers.
 * Tokens keep their text as written and their position, so messages name file, row and column. */
#pragma once

#include "c99defs.h"
#include "darray.h"
#include "lexer.h"

VUK_C_BEGIN

enum cf_token_type {
	CFTOKEN_NONE, /* ends every list */
	CFTOKEN_NAME,
	CFTOKEN_NUM,
	CFTOKEN_SPACETAB, /* runs of blanks and comments */
	CFTOKEN_NEWLINE,
	CFTOKEN_STRING,
	CFTOKEN_OTHER,
};

struct cf_lexer;

struct cf_token {
	const struct cf_lexer *lex;
	/* The text in the lexer's cleaned buffer: continuations removed, a comment as one space. */
	struct strref str;
	/* The extent as written in the lexer's copy of the input; gives the position. */
	struct strref unmerged_str;
	enum cf_token_type type;
};

struct cf_lexer {
	char *file;
	struct lexer base_lexer;
	char *reformatted;
	char *write_offset;
	DARRAY(struct cf_token) tokens;
	bool unexpected_eof;
};

EXPORT void cf_lexer_init(struct cf_lexer *lex);
EXPORT void cf_lexer_free(struct cf_lexer *lex);
/* False for a null or empty text, and when a block comment is left open (the tokens still stand).
 */
EXPORT bool cf_lexer_lex(struct cf_lexer *lex, const char *str, const char *file);

struct cf_def {
	struct cf_token name;
	DARRAY(struct cf_token) params;
	/* A space, the body as written, a none token, a space. */
	DARRAY(struct cf_token) tokens;
	bool macro;
};

static inline void cf_def_init(struct cf_def *def)
{
	memset(def, 0, sizeof(*def));
}

static inline void cf_def_free(struct cf_def *def)
{
	da_free(def->params);
	da_free(def->tokens);
}

struct cf_preprocessor {
	struct cf_lexer *lex;
	struct error_data *ed;
	DARRAY(struct cf_def) defines;
	/* Lexers of included files, each its own allocation: output tokens point at them. */
	DARRAY(struct cf_lexer *) dependencies;
	DARRAY(struct cf_token) tokens;
	bool ignore_state;
};

EXPORT void cf_preprocessor_init(struct cf_preprocessor *pp);
EXPORT void cf_preprocessor_free(struct cf_preprocessor *pp);
/* False when the lexer holds no tokens or left a block comment open; messages go to ed either way.
 */
EXPORT bool cf_preprocess(struct cf_preprocessor *pp, struct cf_lexer *lex, struct error_data *ed);
/* Takes the definition over; a redefinition warns and replaces the old one in place. */
EXPORT void cf_preprocessor_add_def(struct cf_preprocessor *pp, struct cf_def *def);
EXPORT void cf_preprocessor_remove_def(struct cf_preprocessor *pp, const char *def_name);

/* A quoted C literal without its quotes and with its escapes resolved; null when the text
 * is not quoted. len 0 means up to the terminator. Free with bfree. */
EXPORT char *cf_literal_to_str(const char *literal, size_t len);

VUK_C_END
