// Grammar pieces shared by the effect and shader parsers.
#include "effect-grammar-internal.hpp"

#include "../util/bmem.h"
#include "../util/platform.h"

#include <cstdlib>

// Clearing the record after the frees leaves no pointer to a freed string behind, so the record is
// empty again.
void parsed_var_free(parsed_var *var)
{
	bfree(var->type);
	bfree(var->name);
	bfree(var->mapping);
	*var = {};
}

bool token_starts_with(const cf_token *token, char ch)
{
	// The length is tested first because an empty token has no first character to read.
	return token->str.len && token->str.array[0] == ch;
}

bool token_is_blank(const cf_token *token)
{
	// An empty token counts as not blank, so parse_top_level does not step over it as white space.
	if (!token->str.len)
		return false;
	const char first = token->str.array[0];
	return first == ' ' || first == '\t' || first == '\n' || first == '\r';
}

// A token's text is a pointer and a length without a terminator, so code that needs a C string
// takes this copy and releases it with bfree.
char *token_text(const cf_token *token)
{
	return token->str.len ? bstrdup_n(token->str.array, token->str.len) : nullptr;
}

bool lex_and_preprocess(cf_parser *p, const char *text, const char *file)
{
	// The preprocessor works on the lexer's tokens, so it runs only after a successful lex.
	return cf_lexer_lex(&p->lex, text, file) && cf_preprocess(&p->pp, &p->lex, &p->error_list);
}

namespace {

// ";" and the closing token of a list end an item early where a name was wanted.
int early_end(cf_parser *p, const char *close)
{
	// A ";" spoils only the current member, so the list goes on; the closing token ends the list
	// as well. parse_struct records a syntax error for both.
	if (cf_token_is(p, ";"))
		return CF_UNEXPECTED_CONTINUE;
	if (cf_token_is(p, close))
		return CF_UNEXPECTED_BREAK;
	return CF_OK;
}

// Checks the token already under the cursor, while cf_expect_name moves on first. Callers use this
// one after advancing to test for other tokens. *out is written only on CF_OK.
int expect_name_here(cf_parser *p, const char *description, const char *resume, char **out)
{
	const int result = cf_expect_token_kind(p, CFTOKEN_NAME, description, resume);
	if (result == CF_OK)
		cf_dup_token(p, out);
	return result;
}

} // namespace

int parse_sampler_item_start(cf_parser *p, char **state)
{
	if (!cf_next_token(p))
		return CF_EOF;
	int result = cf_expect_token_kind(p, CFTOKEN_NAME, "state name", ";");
	if (result != CF_OK)
		return result;

	char *name = token_text(p->cur_token);
	// The copied state name still belongs to this function here, so both failure exits below must
	// free it.
	if ((result = cf_next_token_should_be(p, "=", ";", nullptr)) != CF_OK) {
		bfree(name);
		return result;
	}
	if (!cf_next_token(p)) {
		bfree(name);
		return CF_EOF;
	}
	*state = name;
	return CF_OK;
}

// The result steers parse_struct: CF_OK hands the strings over, CF_CONTINUE drops the member and
// goes on, CF_BREAK ends the list. Strings read before a failure stay in var, where parse_struct
// frees them. "float4 pos : POSITION;" gives type float4, name pos and mapping POSITION.
int parse_struct_member(cf_parser *p, parsed_var *var)
{
	if (!cf_next_token(p))
		return CF_EOF;
	if (cf_token_is(p, ";"))
		return CF_CONTINUE;
	if (cf_token_is(p, "}"))
		return CF_BREAK;

	int result = expect_name_here(p, "type name", ";", &var->type);
	if (result != CF_OK)
		return result;

	if (!cf_next_token(p))
		return CF_EOF;
	if ((result = early_end(p, "}")) != CF_OK)
		return result;
	if ((result = expect_name_here(p, "variable name", ";", &var->name)) != CF_OK)
		return result;

	if (!cf_next_token(p))
		return CF_EOF;
	if (cf_token_is(p, ":")) {
		if (!cf_next_token(p))
			return CF_EOF;
		if ((result = early_end(p, "}")) != CF_OK)
			return result;
		if ((result = expect_name_here(p, "mapping name", ";", &var->mapping)) != CF_OK)
			return result;
		if (!cf_next_token(p))
			return CF_EOF;
	}

	if (cf_token_is(p, ";"))
		return CF_OK;
	// Any other token here, such as the "[" of "float4 pos[2];", abandons the member, and reading
	// resumes at the next ";" or "}".
	if (!cf_seek_token(p, ";", "}")) {
		cf_adderror_unexpected_eof(p);
		return CF_EOF;
	}
	return CF_CONTINUE;
}

int parse_func_param(cf_parser *p, parsed_var *var)
{
	if (!cf_next_token(p))
		return CF_EOF;

	static const struct {
		const char *word;
		shader_var_kind kind;
	} storage_words[] = {{"in", SHADER_VAR_IN},
			     {"inout", SHADER_VAR_INOUT},
			     {"out", SHADER_VAR_OUT},
			     {"uniform", SHADER_VAR_UNIFORM}};
	// At most one storage word is taken. Without one, kind keeps the zero that parse_func_params
	// put there.
	for (const auto &storage : storage_words) {
		if (cf_token_is(p, storage.word)) {
			var->kind = storage.kind;
			if (!cf_next_token(p))
				return CF_EOF;
			break;
		}
	}

	int result = expect_name_here(p, "type", ")", &var->type);
	if (result != CF_OK)
		return result;
	if ((result = cf_expect_name(p, &var->name, "name", ")")) != CF_OK)
		return result;
	if (!cf_next_token(p))
		return CF_EOF;
	if (cf_token_is(p, ":")) {
		if ((result = cf_expect_name(p, &var->mapping, "mapping specifier", ")")) != CF_OK)
			return result;
		if (!cf_next_token(p))
			return CF_EOF;
	}
	// In a well-formed list the cursor is now on the "," or ")" that the loop in parse_func_params
	// tests next.
	return CF_OK;
}

bool parse_func_mapping(cf_parser *p, const char *description, bool keep_without, char **mapping)
{
	if (!cf_next_token(p))
		return false;
	// Having no mapping is fine: *mapping stays untouched and the cursor is already on the token
	// after ")".
	if (!cf_token_is(p, ":"))
		return true;
	if (!cf_next_token(p))
		return false;

	const int result = expect_name_here(p, description, "{", mapping);
	if (result == CF_OK)
		return cf_next_token(p);
	return result == CF_CONTINUE && keep_without;
}

int parse_number(cf_parser *p, bool is_float, darray *bytes)
{
	if (!cf_next_token(p))
		return CF_EOF;

	bool negative = false;
	if (cf_token_is(p, "-")) {
		negative = true;
		if (!cf_skip_token(p))
			return CF_EOF;
	}

	const int result = cf_expect_token_kind(p, CFTOKEN_NUM, "numeric value", ";");
	if (result != CF_OK)
		return result;

	char *text = token_text(p->cur_token);
	if (is_float) {
		float value = float(os_strtod(text));
		if (negative)
			value = -value;
		// The list's elements are single bytes, so one number adds four of them.
		darray_push_back_array(sizeof(uint8_t), bytes, &value, sizeof(value));
	} else {
		uint32_t value = uint32_t(strtol(text, nullptr, 10));
		// Unsigned subtraction wraps to the two's complement bits: "-5" becomes 0xFFFFFFFB, which
		// is -5 when read as a signed 32-bit integer.
		if (negative)
			value = 0u - value;
		darray_push_back_array(sizeof(uint8_t), bytes, &value, sizeof(value));
	}
	bfree(text);
	return CF_OK;
}

int parse_number_array(cf_parser *p, const char *type, size_t prefix_length, bool is_float, darray *bytes)
{
	// With prefix length 5, "float4x4" leaves "4x4", so the count is 4 * 4 = 16; with prefix
	// length 3, "int3" leaves "3" and the count is 3.
	const char *dimensions = type + prefix_length;
	if (*dimensions < '1' || *dimensions > '4')
		cf_adderror(p, "Invalid row count", LEX_ERROR, nullptr, nullptr, nullptr);
	int count = *dimensions - '0';
	// Testing the first character keeps the next index from reading past the terminator when
	// nothing follows the prefix.
	if (*dimensions && dimensions[1] == 'x') {
		const char columns = dimensions[2];
		if (columns < '1' || columns > '4')
			cf_adderror(p, "Invalid column count", LEX_ERROR, nullptr, nullptr, nullptr);
		count *= columns - '0';
	}

	int result = cf_next_token_should_be(p, "{", ";", nullptr);
	if (result != CF_OK)
		return result;

	for (int i = 0; i < count; i++) {
		// For a count of 3 the separators wanted are ",", "," and "}", so a list that is too short
		// or too long fails here.
		const char *separator = i + 1 < count ? "," : "}";
		if ((result = parse_number(p, is_float, bytes)) != CF_OK)
			return result;
		if ((result = cf_next_token_should_be(p, separator, ";", nullptr)) != CF_OK)
			return result;
	}
	return CF_OK;
}

bool parse_array_count(cf_parser *p, uint32_t *count)
{
	if (!cf_next_token(p))
		return false;
	const cf_token *token = p->cur_token;
	if (token->type != CFTOKEN_NUM)
		return false;
	// strtol stops at the first non-digit and would read "2.5" as 2, so a number with anything but
	// digits is refused beforehand.
	for (size_t i = 0; i < token->str.len; i++)
		if (token->str.array[i] < '0' || token->str.array[i] > '9')
			return false;

	char *text = token_text(token);
	*count = uint32_t(strtol(text, nullptr, 10));
	bfree(text);

	if (cf_next_token_should_be(p, "]", ";", nullptr) == CF_EOF)
		return false;
	return cf_next_token(p);
}

bool parse_modifiers(cf_parser *p, const char *const *words, bool *seen, size_t count)
{
	for (;;) {
		// The value count stands for "no match". With parse_other's words, "const uniform float"
		// marks seen[1], then seen[2], and the third round stops with the cursor on float.
		size_t found = count;
		for (size_t i = 0; i < count; i++)
			if (cf_token_is(p, words[i]))
				found = i;
		if (found == count)
			return true;
		if (!cf_next_token(p))
			return false;
		if (seen[found])
			cf_adderror(p, "'$1' keyword already specified", LEX_WARNING, words[found], nullptr, nullptr);
		seen[found] = true;
	}
}
