// Grammar pieces the effect parser and the shader parser share: structure members, function
// parameters, numbers and number lists, array counts, modifiers and sampler-state blocks. Each
// works on the cursor of a cf_parser and answers the CF_* results or true/false.
#pragma once

#include "shader-parser.h"
#include "../util/bmem.h"
#include "../util/cf-parser.h"

#include <cstdint>

// Strings owned until handed over; a failed parse frees them with parsed_var_free.
struct parsed_var {
	char *type;
	char *name;
	char *mapping;
	shader_var_kind kind;
};

void parsed_var_free(parsed_var *var);

bool token_starts_with(const cf_token *token, char ch);
// A token whose first character is a space, tab, line feed or carriage return.
bool token_is_blank(const cf_token *token);
// Copy of a token's text, or null when it is empty.
char *token_text(const cf_token *token);

// One member of a structure: TYPE NAME [":" MAPPING] ";".
int parse_struct_member(cf_parser *p, parsed_var *var);

// NAME "{" MEMBER... "}" ";" with the cursor on "struct". Members are handed to add_member, which
// takes their strings. False drops the structure; *name is set as far as it was read.
template <typename AddMember> bool parse_struct(cf_parser *p, char **name, AddMember add_member)
{
	if (cf_expect_name(p, name, "name", ";") != CF_OK)
		return false;
	if (cf_next_token_should_be(p, "{", ";", nullptr) != CF_OK)
		return false;

	for (;;) {
		parsed_var member = {};
		const int result = parse_struct_member(p, &member);
		if (result == CF_OK) {
			add_member(member);
			continue;
		}
		parsed_var_free(&member);
		if (result == CF_EOF)
			return false;
		if (result == CF_UNEXPECTED_CONTINUE || result == CF_UNEXPECTED_BREAK)
			cf_adderror(p, "Syntax error", LEX_ERROR, nullptr, nullptr, nullptr);
		if (result == CF_BREAK || result == CF_UNEXPECTED_BREAK)
			break;
	}
	return cf_next_token_should_be(p, ";", nullptr, nullptr) == CF_OK;
}

// One function parameter: [STORAGE] TYPE NAME [":" MAPPING].
int parse_func_param(cf_parser *p, parsed_var *var);

// With the cursor on "(", up to the closing ")". Parameters are handed to add_param. False drops
// the function.
template <typename AddParam> bool parse_func_params(cf_parser *p, AddParam add_param)
{
	cf_token next;
	if (!cf_look_ahead(p, &next))
		return false;
	if (token_starts_with(&next, ')')) {
		cf_next_token(p);
		return true;
	}

	do {
		if (!cf_token_is(p, "(") && !cf_token_is(p, ","))
			cf_adderror(p, "Syntax error", LEX_ERROR, nullptr, nullptr, nullptr);
		parsed_var param = {};
		const int result = parse_func_param(p, &param);
		if (result == CF_CONTINUE) {
			parsed_var_free(&param);
			return true;
		}
		if (result == CF_EOF) {
			parsed_var_free(&param);
			return false;
		}
		add_param(param);
	} while (!cf_token_is(p, ")"));
	return true;
}

// The mapping after a function's parameter list, with the cursor on ")". Answers false when the
// function is dropped; a mapping name that is not a name drops it unless keep_without is set.
bool parse_func_mapping(cf_parser *p, const char *description, bool keep_without, char **mapping);

// One number, optionally negative, appended as 4 bytes (32-bit integer or float).
int parse_number(cf_parser *p, bool is_float, struct darray *bytes);

// "{" N, N, ... "}" with the count given by the digits behind the type's prefix ("float4x4": 16).
// Leaves the cursor on the closing "}".
int parse_number_array(cf_parser *p, const char *type, size_t prefix_length, bool is_float, struct darray *bytes);

// "[" COUNT "]" with the cursor on "["; then moves on. False drops the declaration.
bool parse_array_count(cf_parser *p, uint32_t *count);

// Consumes the modifier words in any order; a repeated one warns. False at the end of the text.
bool parse_modifiers(cf_parser *p, const char *const *words, bool *seen, size_t count);

// The start of a sampler-state item, STATE "=", leaving the cursor on the value's first token.
// Only on CF_OK is *state set, and the caller frees it.
int parse_sampler_item_start(cf_parser *p, char **state);

// NAME "{" ITEM... "}" ";" with the cursor on "sampler_state"; parse_item reads one item and
// answers a CF_* result. False drops the sampler state.
template <typename ParseItem> bool parse_sampler_state(cf_parser *p, char **name, ParseItem parse_item)
{
	if (cf_expect_name(p, name, "name", ";") != CF_OK)
		return false;
	if (cf_next_token_should_be(p, "{", ";", nullptr) != CF_OK)
		return false;

	cf_token next;
	if (!cf_look_ahead(p, &next))
		return false;
	while (strref_cmp(&next.str, "}") != 0) {
		if (parse_item() == CF_EOF)
			return false;
		if (!cf_look_ahead(p, &next))
			return false;
	}
	return cf_next_token_should_be(p, "}", ";", nullptr) == CF_OK &&
	       cf_next_token_should_be(p, ";", nullptr, nullptr) == CF_OK;
}

// Lexes and preprocesses the text into the parser's token list; false when either fails.
bool lex_and_preprocess(cf_parser *p, const char *text, const char *file);

// Walks the top level from the first token: ";" and blank tokens are stepped over, a "{" block is
// refused whole, anything else goes to parse_item, which moves the cursor on.
template <typename ParseItem> void parse_top_level(cf_parser *p, ParseItem parse_item)
{
	p->cur_token = p->pp.tokens.array;
	while (p->cur_token && p->cur_token->type != CFTOKEN_NONE) {
		if (cf_token_is(p, ";") || token_is_blank(p->cur_token)) {
			p->cur_token++;
		} else if (cf_token_is(p, "{")) {
			cf_adderror(p, "Unexpected code segment", LEX_ERROR, nullptr, nullptr, nullptr);
			cf_pass_pair(p, '{', '}');
		} else {
			parse_item();
		}
	}
}

// [MODIFIER...] TYPE NAME, then a function when "(" follows, else a parameter; modifiers in front
// of a function are errors. parse_function(type, name) and parse_param(type, name, seen) take the
// strings.
template <size_t N, typename ParseFunction, typename ParseParam>
void parse_declaration(cf_parser *p, const char *const (&modifiers)[N], ParseFunction parse_function,
		       ParseParam parse_param)
{
	bool seen[N] = {};
	if (!parse_modifiers(p, modifiers, seen, N))
		return;

	if (cf_expect_token_kind(p, CFTOKEN_NAME, "type", ";") != CF_OK)
		return;
	char *type = token_text(p->cur_token);
	char *name = nullptr;
	if (cf_expect_name(p, &name, "name", ";") != CF_OK || !cf_next_token(p)) {
		bfree(type);
		bfree(name);
		return;
	}

	if (cf_token_is(p, "(")) {
		for (size_t i = 0; i < N; i++)
			if (seen[i])
				cf_adderror(p, "'$1' keyword cannot be used with a function", LEX_ERROR, modifiers[i],
					    nullptr, nullptr);
		parse_function(type, name);
	} else {
		parse_param(type, name, seen);
	}
}
