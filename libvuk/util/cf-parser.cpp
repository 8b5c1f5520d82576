// The parsing record and its cursor operations over the preprocessed token list.
#include "cf-parser.h"

#include "dstr.h"

namespace {

// Moves a cursor over the preprocessed token list and records errors at the place where the cursor
// stands. cf_parser_parse must succeed first, since it sets the cursor; the other operations then
// step it, seek with it or test the token under it. Stepping passes over blanks and line breaks
// and stops at the closing none token, so the cursor does not run off the list. Result codes tell
// the caller to go on, to resume after an error, or to give up at the end.
bool is_blank(const cf_token *token)
{
	return token->type == CFTOKEN_SPACETAB || token->type == CFTOKEN_NEWLINE;
}

bool starts_with(const cf_token *token, char ch)
{
	return token->str.len && *token->str.array == ch;
}

// From a blank only the run of blanks is passed, so a list that opens with one yields its first
// real token.
void move_on(cf_parser *p)
{
	if (!is_blank(p->cur_token) && p->cur_token->type != CFTOKEN_NONE)
		p->cur_token++;
	while (is_blank(p->cur_token))
		p->cur_token++;
}

} // namespace

extern "C" {

void cf_parser_init(struct cf_parser *parser)
{
	cf_lexer_init(&parser->lex);
	cf_preprocessor_init(&parser->pp);
	error_data_init(&parser->error_list);
	parser->cur_token = nullptr;
}

void cf_parser_free(struct cf_parser *parser)
{
	cf_lexer_free(&parser->lex);
	cf_preprocessor_free(&parser->pp);
	error_data_free(&parser->error_list);
	parser->cur_token = nullptr;
}

bool cf_parser_parse(struct cf_parser *parser, const char *str, const char *file)
{
	if (!cf_lexer_lex(&parser->lex, str, file))
		return false;
	if (!cf_preprocess(&parser->pp, &parser->lex, &parser->error_list))
		return false;
	parser->cur_token = parser->pp.tokens.array;
	return true;
}

void cf_adderror(struct cf_parser *parser, const char *error, int level, const char *val1, const char *val2,
		 const char *val3)
{
	uint32_t row = 0;
	uint32_t column = 0;
	const char *file = nullptr;
	const cf_token *token = parser->cur_token;

	// The position comes from the token's own lexer, which for a token of an included file is not
	// parser->lex. Without a token, file stays null and row and column 0.
	if (token && token->lex) {
		file = token->lex->file;
		lexer_getstroffset(&token->lex->base_lexer, token->unmerged_str.array, &row, &column);
	}

	if (!val1 && !val2 && !val3) {
		error_data_add(&parser->error_list, file, row, column, error, level);
		return;
	}

	dstr message;
	dstr_init(&message);
	dstr_safe_printf(&message, error, val1, val2, val3, nullptr);
	error_data_add(&parser->error_list, file, row, column, message.array, level);
	dstr_free(&message);
}

// On success the cursor is right after the matching closer, possibly on a blank. Away from the
// opener nothing moves, and the answer is false only at the end.
bool cf_pass_pair(struct cf_parser *p, char in, char out)
{
	if (p->cur_token->type != CFTOKEN_OTHER || !starts_with(p->cur_token, in))
		return p->cur_token->type != CFTOKEN_NONE;

	p->cur_token++;
	while (p->cur_token->type != CFTOKEN_NONE) {
		if (p->cur_token->type == CFTOKEN_OTHER && starts_with(p->cur_token, in)) {
			if (!cf_pass_pair(p, in, out))
				return false;
			// The nested call already stands past its closer, so no step is taken here.
			continue;
		}
		if (starts_with(p->cur_token, out)) {
			p->cur_token++;
			return true;
		}
		p->cur_token++;
	}
	return false;
}

bool cf_skip_token(struct cf_parser *p)
{
	if (!p->cur_token)
		return false;
	move_on(p);
	return p->cur_token->type != CFTOKEN_NONE;
}

bool cf_next_token(struct cf_parser *p)
{
	if (!p->cur_token)
		return false;
	if (cf_skip_token(p))
		return true;
	cf_adderror_unexpected_eof(p);
	return false;
}

bool cf_seek_token(struct cf_parser *p, const char *str1, const char *str2)
{
	for (;;) {
		if (!cf_skip_token(p))
			return false;
		if (cf_token_is(p, str1) || (str2 && cf_token_is(p, str2)))
			return true;
		// Blocks are passed whole, so a match inside nested braces does not count.
		if (starts_with(p->cur_token, '{') && !cf_pass_pair(p, '{', '}'))
			return false;
	}
}

bool cf_go_to_token(struct cf_parser *p, const char *str1, const char *str2)
{
	return cf_seek_token(p, str1, str2);
}

int cf_next_token_should_be(struct cf_parser *p, const char *str, const char *goto1, const char *goto2)
{
	if (!cf_next_token(p))
		return CF_EOF;
	if (cf_token_is(p, str))
		return CF_OK;

	if (goto1 && !cf_seek_token(p, goto1, goto2))
		return CF_EOF;
	cf_adderror_expecting(p, str);
	return CF_CONTINUE;
}

bool cf_look_ahead(struct cf_parser *p, struct cf_token *token)
{
	if (!p->cur_token)
		return false;

	cf_token *start = p->cur_token;
	move_on(p);
	cf_token *next = p->cur_token;
	// Put back before any error is added, so the message carries the current token's position.
	p->cur_token = start;

	if (next->type == CFTOKEN_NONE) {
		cf_adderror_unexpected_eof(p);
		return false;
	}
	*token = *next;
	return true;
}

int cf_expect_token_kind(struct cf_parser *p, enum cf_token_type type, const char *type_expected,
			 const char *goto_token)
{
	if (p->cur_token->type == type)
		return CF_OK;

	// Reported before seeking, while the cursor is still on the offending token.
	cf_adderror_expecting(p, type_expected);
	if (!goto_token)
		return CF_CONTINUE;
	if (cf_seek_token(p, goto_token, nullptr))
		return CF_CONTINUE;
	cf_adderror_unexpected_eof(p);
	return CF_EOF;
}

void cf_dup_token(struct cf_parser *p, char **dst)
{
	// The caller owns the copy; whatever dst pointed to before is overwritten, not freed.
	const strref &str = p->cur_token->str;
	*dst = str.len ? bstrdup_n(str.array, str.len) : nullptr;
}

int cf_expect_name(struct cf_parser *p, char **dst, const char *name, const char *goto_token)
{
	if (!cf_next_token(p))
		return CF_EOF;

	int result = cf_expect_token_kind(p, CFTOKEN_NAME, name, goto_token);
	if (result != CF_OK)
		return result;

	cf_dup_token(p, dst);
	return CF_OK;
}

} // extern "C"
