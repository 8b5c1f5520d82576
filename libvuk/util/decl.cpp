// Checks a declaration string and turns it into a name, a parameter list and a return type.
#include "decl.h"
#include "decl-internal.hpp"

#include "base.h"
#include "cf-parser.h"

#include <cstring>

namespace {

// Walks the tokens of a declaration with one cursor and fills a decl_info as it goes. decl_parser
// puts its complaints in the parser's error list and tries to carry on, so one run can report
// several mistakes. parse_decl_string_reporting then decides the outcome from both the parse
// result and that list, adds the return value as a parameter, empties the record on failure and
// logs the messages. parse_decl_string is the same call without the logged flag.
const char *const reserved_words[] = {"int", "float", "bool", "ptr", "string", "void", "return"};

struct type_name {
	const char *name;
	call_param_type type;
};

const type_name type_names[] = {
	{"int", CALL_PARAM_TYPE_INT}, {"float", CALL_PARAM_TYPE_FLOAT},   {"bool", CALL_PARAM_TYPE_BOOL},
	{"ptr", CALL_PARAM_TYPE_PTR}, {"string", CALL_PARAM_TYPE_STRING}, {"void", CALL_PARAM_TYPE_VOID},
};

// Covers the type words and also "return", because that name is given to the parameter added for a
// return value.
bool is_reserved(const cf_parser *p)
{
	for (const char *word : reserved_words) {
		if (cf_token_is(p, word))
			return true;
	}
	return false;
}

// The type the current token names, or false when it names none.
bool token_type(const cf_parser *p, call_param_type &type)
{
	if (p->cur_token->type != CFTOKEN_NAME)
		return false;
	for (const type_name &entry : type_names) {
		if (cf_token_is(p, entry.name)) {
			type = entry.type;
			return true;
		}
	}
	return false;
}

// Must run before the new parameter is pushed, or the name would find itself.
bool param_exists(const decl_info *decl, const char *name)
{
	for (size_t i = 0; i < decl->params.num; i++) {
		if (strcmp(decl->params.array[i].name, name) == 0)
			return true;
	}
	return false;
}

// With next the loop checks for another parameter, with end the cursor is already on the closing
// parenthesis, stop finishes the list without failing the parse by itself, and eof fails it.
enum class param_result { next, end, stop, eof };

class decl_parser {
      public:
	decl_parser(cf_parser *p, decl_info *decl) : p(p), decl(decl) {}

	// False when the text ends where a token is needed; messages tell the rest.
	bool parse(call_param_type &return_type)
	{
		// White space in front of the declaration can be the first token, and the type check would
		// reject it.
		if (p->cur_token->type == CFTOKEN_SPACETAB || p->cur_token->type == CFTOKEN_NEWLINE) {
			if (!cf_next_token(p))
				return false;
		}

		if (!token_type(p, return_type)) {
			cf_adderror_expecting(p, "return type");
			// Going on with void lets the rest of the text be checked too.
			return_type = CALL_PARAM_TYPE_VOID;
		}

		if (!cf_next_token(p))
			return false;
		if (p->cur_token->type != CFTOKEN_NAME) {
			cf_adderror_expecting(p, "function name");
			if (!cf_seek_token(p, "(", nullptr))
				return false;
		} else {
			// The name is stored before the reserved check because the message quotes it;
			// decl_info_free releases it if the parse fails.
			cf_dup_token(p, &decl->name);
			if (is_reserved(p))
				cf_adderror(p, "'$1' is a reserved name", LEX_ERROR, decl->name, nullptr, nullptr);
			if (cf_next_token_should_be(p, "(", "(", nullptr) == CF_EOF)
				return false;
		}

		for (;;) {
			if (cf_token_is(p, ")"))
				break;

			cf_token next;
			if (!cf_look_ahead(p, &next))
				return false;
			// The cursor is on "(" or "," here, so a parameter must start with the next token. For
			// "f()" that token is ")", the loop ends at once, and the check after it steps onto
			// the parenthesis.
			if (next.type != CFTOKEN_NAME)
				break;

			param_result result = parse_param();
			if (result == param_result::eof)
				return false;
			if (result == param_result::stop)
				return true;
			if (result == param_result::end)
				break;
		}

		if (!cf_token_is(p, ")") && cf_next_token_should_be(p, ")", nullptr, nullptr) == CF_EOF)
			return false;
		return true;
	}

      private:
	cf_parser *p;
	decl_info *decl;

	// The cursor stands before the parameter's first token.
	param_result parse_param()
	{
		uint32_t flags = 0;

		if (!cf_next_token(p))
			return param_result::eof;
		// The specifiers may come in either order: "in out float volume" sets CALL_PARAM_IN, then
		// adds CALL_PARAM_OUT, giving 3. Without a specifier the parameter counts as in.
		while (cf_token_is(p, "in") || cf_token_is(p, "out")) {
			uint32_t flag = cf_token_is(p, "in") ? CALL_PARAM_IN : CALL_PARAM_OUT;
			if (flags & flag)
				cf_adderror(p, "'$1' specifier already exists", LEX_ERROR,
					    flag == CALL_PARAM_IN ? "in" : "out", nullptr, nullptr);
			flags |= flag;
			if (!cf_next_token(p))
				return param_result::eof;
		}
		if (!flags)
			flags = CALL_PARAM_IN;

		if (p->cur_token->type != CFTOKEN_NAME) {
			cf_adderror_expecting(p, "type or storage specifier");
			cf_seek_token(p, ",", nullptr);
			return param_result::next;
		}

		call_param_type type;
		// void is a valid return type but not a parameter type.
		if (!token_type(p, type) || type == CALL_PARAM_TYPE_VOID) {
			cf_adderror_expecting(p, "type");
			cf_seek_token(p, ",", ")");
			return param_result::next;
		}

		if (!cf_next_token(p))
			return param_result::eof;
		if (p->cur_token->type != CFTOKEN_NAME) {
			cf_adderror_expecting(p, "parameter name");
			cf_seek_token(p, ",", nullptr);
			return param_result::next;
		}

		decl_param param = {};
		cf_dup_token(p, &param.name);
		param.type = type;
		param.flags = flags;
		if (param_exists(decl, param.name))
			cf_adderror(p, "'$1' already exists", LEX_ERROR, param.name, nullptr, nullptr);
		if (is_reserved(p))
			cf_adderror(p, "'$1' is a reserved name", LEX_ERROR, param.name, nullptr, nullptr);
		// The array copies the record and with it takes over the name. A duplicate or reserved
		// name is pushed too, so decl_info_free can release it.
		da_push_back(decl->params, &param);

		if (!cf_next_token(p))
			return param_result::eof;
		if (cf_token_is(p, ")"))
			return param_result::end;
		if (cf_token_is(p, ","))
			return param_result::next;

		// Stray tokens: resume at the next parameter; the end of the text simply ends the
		// list.
		if (!cf_seek_token(p, ",", nullptr))
			return param_result::stop;
		cf_adderror_expecting(p, ",");
		return param_result::next;
	}
};

} // namespace

extern "C" {

// Frees the names but not decl_string, which belongs to the caller. The zeroed record can be used
// for another parse.
void decl_info_free(struct decl_info *decl)
{
	if (!decl)
		return;
	for (size_t i = 0; i < decl->params.num; i++)
		bfree(decl->params.array[i].name);
	da_free(decl->params);
	bfree(decl->name);
	memset(decl, 0, sizeof(*decl));
}

} // extern "C"

bool parse_decl_string_reporting(decl_info *decl, const char *decl_string, bool &logged)
{
	cf_parser parser;
	call_param_type return_type = CALL_PARAM_TYPE_VOID;
	bool success = false;

	decl->decl_string = decl_string;
	cf_parser_init(&parser);
	if (cf_parser_parse(&parser, decl_string, "declaration")) {
		decl_parser reader(&parser, decl);
		// A parse that reaches its end still fails if errors were collected on the way.
		success = reader.parse(return_type) && !error_data_has_errors(&parser.error_list);
	}

	if (success && return_type != CALL_PARAM_TYPE_VOID) {
		// The name is duplicated because decl_info_free frees every parameter name. "int f(ptr x)"
		// ends up with x as in and "return" as out, in that order.
		decl_param result = {bstrdup("return"), return_type, CALL_PARAM_OUT};
		da_push_back(decl->params, &result);
	}
	if (!success)
		decl_info_free(decl);

	// Read the list before cf_parser_free below. It is checked apart from success, so messages
	// that did not fail the parse are logged as well.
	logged = parser.error_list.errors.num != 0;
	if (logged) {
		char *text = error_data_buildstring(&parser.error_list);
		blog(LOG_WARNING, "Errors/warnings for '%s':\n\n%s", decl_string, text);
		bfree(text);
	}

	cf_parser_free(&parser);
	return success;
}

extern "C" {

bool parse_decl_string(struct decl_info *decl, const char *decl_string)
{
	bool logged = false;
	return parse_decl_string_reporting(decl, decl_string, logged);
}

} // extern "C"
