// The effect file parser: structures, parameters with defaults and annotations, sampler states,
// functions with their dependencies, and techniques of passes. It records every problem and goes
// on at a known token; only error-level messages fail the parse.
#include "effect-parser-internal.hpp"

#include "effect-grammar-internal.hpp"
#include "graphics-internal.hpp"
#include "../util/bmem.h"

#include <cstring>

namespace {

/* Freeing declarations */

void free_param_decl(effect_param_decl *param)
{
	bfree(param->type);
	bfree(param->name);
	da_free(param->default_val);
	// Annotations are declarations of the same type, so the function calls itself for each before
	// the list's own storage goes.
	for (size_t i = 0; i < param->annotations.num; i++)
		free_param_decl(&param->annotations.array[i]);
	da_free(param->annotations);
	*param = {};
}

void free_var_decl(effect_var_decl *var)
{
	bfree(var->type);
	bfree(var->name);
	bfree(var->mapping);
	*var = {};
}

void free_struct_decl(effect_struct_decl *decl)
{
	bfree(decl->name);
	for (size_t i = 0; i < decl->members.num; i++)
		free_var_decl(&decl->members.array[i]);
	da_free(decl->members);
	*decl = {};
}

void free_func_decl(effect_func_decl *func)
{
	bfree(func->name);
	bfree(func->return_type);
	bfree(func->mapping);
	// The body text is a dstr with its own buffer, so it is released through dstr_free and not
	// bfree.
	dstr_free(&func->contents);
	for (size_t i = 0; i < func->params.num; i++)
		free_var_decl(&func->params.array[i]);
	da_free(func->params);
	// The dependency lists hold names owned by other declarations, so only the lists are freed.
	// This is also why effect_parser_free may free parameters and structures before functions.
	da_free(func->func_deps);
	da_free(func->struct_deps);
	da_free(func->param_deps);
	da_free(func->sampler_deps);
	*func = {};
}

// Frees the strings but not the array that holds them; the caller still has to da_free that.
void free_strings(char **strings, size_t count)
{
	for (size_t i = 0; i < count; i++)
		bfree(strings[i]);
}

void free_sampler_decl(effect_sampler_decl *sampler)
{
	bfree(sampler->name);
	free_strings(sampler->states.array, sampler->states.num);
	free_strings(sampler->values.array, sampler->values.num);
	da_free(sampler->states);
	da_free(sampler->values);
	*sampler = {};
}

void free_pass_decl(effect_pass_decl *pass)
{
	bfree(pass->name);
	// The lists hold copies of cf_token records, so freeing them releases the records but not the
	// text they refer to.
	da_free(pass->vertex_program);
	da_free(pass->pixel_program);
	*pass = {};
}

void free_technique_decl(effect_technique_decl *technique)
{
	bfree(technique->name);
	for (size_t i = 0; i < technique->passes.num; i++)
		free_pass_decl(&technique->passes.array[i]);
	da_free(technique->passes);
	*technique = {};
}

// Moves the strings from the grammar's record into a declaration. Clearing the source leaves each
// string with a single owner, as the grammar templates expect once they have called the callback.
effect_var_decl var_from(parsed_var &parsed)
{
	effect_var_decl var = {parsed.type, parsed.name, parsed.mapping, parsed.kind};
	parsed = {};
	return var;
}

void syntax_error(cf_parser *p)
{
	cf_adderror(p, "Syntax error", LEX_ERROR, nullptr, nullptr, nullptr);
}

void expecting(cf_parser *p, const char *what)
{
	cf_adderror_expecting(p, what);
}

// Answers the first match in declaration order. The pointer leads into the darray's storage, so it
// must be used before the list grows, as growth may move the records.
template <typename List> auto find_by_name(List &list, const strref *name)
{
	for (size_t i = 0; i < list.num; i++)
		if (strref_cmp(name, list.array[i].name) == 0)
			return &list.array[i];
	// The cast gives the null the same pointer type as the return above, which the deduced return
	// type requires.
	return decltype(&list.array[0])(nullptr);
}

/* Structures and sampler states */

void parse_struct(effect_parser *ep)
{
	effect_struct_decl decl = {};
	// The three-argument call reaches the shared template through its cf_parser argument, since
	// the function being defined hides that name from ordinary lookup. Members are collected as
	// they are read, before it is known whether the structure is kept.
	const bool kept = parse_struct(&ep->cfp, &decl.name, [&decl](parsed_var &member) {
		effect_var_decl var = var_from(member);
		// The grammar leaves a member's kind at zero; here each member is marked as an input.
		var.kind = SHADER_VAR_IN;
		da_push_back(decl.members, &var);
	});
	// Pushing copies the record, so the list now owns the strings and decl must not be freed as
	// well.
	if (kept)
		da_push_back(ep->structs, &decl);
	else
		free_struct_decl(&decl);
}

// Reads one STATE = VALUE ";" item and leaves the cursor on the ";". The value is joined from its
// tokens without the blanks between them, so "AddressU = Clamp;" adds AddressU to states and Clamp
// to values. A result other than CF_EOF lets parse_sampler_state go on with the next item.
int parse_sampler_item(effect_parser *ep, effect_sampler_decl *sampler)
{
	cf_parser *p = &ep->cfp;
	char *state = nullptr;
	const int result = parse_sampler_item_start(p, &state);
	if (result != CF_OK)
		return result;

	dstr value = {};
	while (!token_starts_with(p->cur_token, ';')) {
		dstr_cat_strref(&value, &p->cur_token->str);
		if (!cf_next_token(p)) {
			bfree(state);
			dstr_free(&value);
			return CF_EOF;
		}
	}

	// States and values are pushed together, so equal indexes belong together. The lists take over
	// both buffers, including the dstr's, which free_sampler_decl later frees. An item without a
	// value, as in "AddressU = ;", adds nothing.
	if (value.len) {
		da_push_back(sampler->states, &state);
		da_push_back(sampler->values, &value.array);
	} else {
		bfree(state);
		dstr_free(&value);
	}
	return CF_OK;
}

void parse_sampler_state(effect_parser *ep)
{
	effect_sampler_decl sampler = {};
	// Only the end of the text or a missing brace or semicolon makes this false; then the items
	// collected so far are freed with the record.
	const bool kept = parse_sampler_state(&ep->cfp, &sampler.name,
					      [ep, &sampler] { return parse_sampler_item(ep, &sampler); });
	if (kept)
		da_push_back(ep->samplers, &sampler);
	else
		free_sampler_decl(&sampler);
}

/* Techniques and passes */

template <typename Program> int parse_pass_program(cf_parser *p, Program *program)
{
	// Copies tokens up to and including the ";", then adds the zero token that marks the end.
	// "VSDefault(v);" becomes six entries: VSDefault, "(", "v", ")", ";" and the zero token. It is
	// a template because the two program lists of effect_pass_decl are separate DARRAY types.
	for (;;) {
		if (cf_token_is(p, "}")) {
			expecting(p, ";");
			return CF_CONTINUE;
		}
		da_push_back(*program, p->cur_token);
		if (cf_token_is(p, ";")) {
			const cf_token end = {};
			da_push_back(*program, &end);
			return CF_OK;
		}
		if (!cf_next_token(p))
			return CF_EOF;
	}
}

// Reads one shader assignment of a pass. It moves to the keyword itself, so the cursor must still
// be on the token before it: the pass's "{" or the ";" of the previous command.
int parse_pass_command(effect_parser *ep, effect_pass_decl *pass)
{
	cf_parser *p = &ep->cfp;
	if (!cf_next_token(p))
		return CF_EOF;

	bool vertex;
	if (cf_token_is(p, "vertex_shader") || cf_token_is(p, "vertex_program")) {
		vertex = true;
	} else if (cf_token_is(p, "pixel_shader") || cf_token_is(p, "pixel_program")) {
		vertex = false;
	} else {
		// An unknown word is recorded as an error, and reading resumes at the next ";" or "}" so
		// that later problems are reported too.
		syntax_error(p);
		if (cf_seek_token(p, ";", "}"))
			return CF_CONTINUE;
		cf_adderror_unexpected_eof(p);
		return CF_EOF;
	}

	if (cf_next_token_should_be(p, "=", ";", "}") != CF_OK)
		return CF_CONTINUE;
	if (!cf_next_token(p))
		return CF_EOF;
	// The word is skipped with a warning only, and warnings do not fail the parse.
	if (cf_token_is(p, "compile")) {
		cf_adderror(p, "compile keyword not necessary", LEX_WARNING, nullptr, nullptr, nullptr);
		if (!cf_next_token(p))
			return CF_EOF;
	}
	return vertex ? parse_pass_program(p, &pass->vertex_program) : parse_pass_program(p, &pass->pixel_program);
}

// Expects the cursor on "pass" and, on CF_OK, leaves it on the closing "}", which parse_technique
// then steps over.
int parse_pass(effect_parser *ep, effect_pass_decl *pass)
{
	cf_parser *p = &ep->cfp;
	if (!cf_token_is(p, "pass"))
		return CF_UNEXPECTED_CONTINUE;
	if (!cf_next_token(p))
		return CF_EOF;
	// The name is optional: "pass {" leaves it null, while "pass P0 {" stores P0 and moves on to
	// the brace.
	if (!cf_token_is(p, "{")) {
		pass->name = token_text(p->cur_token);
		if (!cf_next_token(p))
			return CF_EOF;
	}

	for (;;) {
		cf_token next;
		// The closing brace is looked for ahead of the cursor because parse_pass_command advances
		// before it reads; moving here would make it miss its keyword.
		if (!cf_look_ahead(p, &next))
			return CF_EOF;
		if (strref_cmp(&next.str, "}") == 0) {
			cf_skip_token(p);
			return CF_OK;
		}
		const int result = parse_pass_command(ep, pass);
		// This relies on the numeric order of the CF_* codes. parse_pass_command answers CF_OK,
		// CF_CONTINUE or CF_EOF, and only the last is meant to end the pass.
		if (result < CF_CONTINUE)
			return result;
	}
}

// Reads a technique with the cursor on "technique". The record is built locally and reaches
// ep->techniques only at its closing "}", so each earlier exit has to free it along with the
// passes gathered so far.
void parse_technique(effect_parser *ep)
{
	cf_parser *p = &ep->cfp;
	effect_technique_decl technique = {};

	if (cf_expect_name(p, &technique.name, "name", ";") != CF_OK) {
		cf_skip_token(p);
		free_technique_decl(&technique);
		return;
	}
	if (!cf_next_token(p)) {
		free_technique_decl(&technique);
		return;
	}
	if (!cf_token_is(p, "{")) {
		// Without a "{" there is no body to read, so the cursor goes past the next ";" and the
		// technique is dropped.
		if (cf_seek_token(p, ";", nullptr)) {
			expecting(p, "{");
			cf_skip_token(p);
		} else {
			expecting(p, ";");
		}
		free_technique_decl(&technique);
		return;
	}
	if (!cf_next_token(p)) {
		free_technique_decl(&technique);
		return;
	}

	for (;;) {
		if (cf_token_is(p, "}")) {
			cf_skip_token(p);
			da_push_back(ep->techniques, &technique);
			return;
		}

		effect_pass_decl pass = {};
		const int result = parse_pass(ep, &pass);
		if (result == CF_EOF) {
			free_pass_decl(&pass);
			break;
		}
		if (result == CF_UNEXPECTED_CONTINUE) {
			free_pass_decl(&pass);
			if (!cf_seek_token(p, "}", nullptr))
				break;
			continue;
		}
		// The list takes the pass with its name and token lists, so pass is not freed on this
		// path.
		da_push_back(technique.passes, &pass);
		if (!cf_next_token(p))
			break;
	}
	// The breaks above are taken when the text ends before the technique's closing "}".
	free_technique_decl(&technique);
}

/* Values */

int parse_string_value(cf_parser *p, const char *description, effect_param_decl *param)
{
	if (!cf_next_token(p))
		return CF_EOF;
	const int result = cf_expect_token_kind(p, CFTOKEN_STRING, description, ";");
	if (result != CF_OK)
		return result;

	char *text = cf_literal_to_str(p->cur_token->str.array, p->cur_token->str.len);
	if (text) {
		// The terminator is stored too, so the bytes can be read back as a C string: "a.png" takes
		// 6 bytes.
		da_push_back_array(param->default_val, reinterpret_cast<uint8_t *>(text), strlen(text) + 1);
		bfree(text);
	}
	return CF_OK;
}

bool starts_with(const char *text, const char *prefix)
{
	return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Reads the default value after "=" into default_val as raw bytes, in the form the declared type
// asks for. On success the cursor is on the last token of the value, and the caller moves on to
// the ";". Both callers treat a result other than CF_OK as a failed assignment.
int parse_assignment(effect_parser *ep, effect_param_decl *param)
{
	cf_parser *p = &ep->cfp;
	const char *type = param->type ? param->type : "";
	da_resize(param->default_val, 0);

	// The texture test comes first because a texture's default is a path string, whatever the rest
	// of its type name says.
	if (param->is_texture)
		return parse_string_value(p, "texture path string", param);
	// The exact names have to be tested before the prefixes below; otherwise a plain "int" or
	// "float" would be read as a braced list with no count.
	if (strcmp(type, "int") == 0)
		return parse_number(p, false, &param->default_val.da);
	if (strcmp(type, "float") == 0)
		return parse_number(p, true, &param->default_val.da);
	if (starts_with(type, "int"))
		return parse_number_array(p, type, 3, false, &param->default_val.da);
	if (starts_with(type, "float"))
		return parse_number_array(p, type, 5, true, &param->default_val.da);
	if (starts_with(type, "string"))
		return parse_string_value(p, "string", param);
	if (strcmp(type, "bool") == 0) {
		if (!cf_next_token(p))
			return CF_EOF;
		// A bool is stored as a 32-bit 0 or 1, so it takes four bytes like an int or a float.
		int32_t value;
		if (cf_token_is(p, "true")) {
			value = 1;
		} else if (cf_token_is(p, "false")) {
			value = 0;
		} else {
			expecting(p, "true or false");
			return CF_EOF;
		}
		da_push_back_array(param->default_val, reinterpret_cast<uint8_t *>(&value), sizeof(value));
		return CF_OK;
	}

	cf_adderror(p, "Invalid type '$1' used for assignment", LEX_ERROR, type, nullptr, nullptr);
	return CF_CONTINUE;
}

/* Annotations and parameters */

int parse_annotation_var(effect_parser *ep, effect_param_decl *annotation)
{
	// The result steers parse_annotations: CF_OK keeps the annotation, CF_BREAK means the closing
	// ">" was found, and the CF_UNEXPECTED_* results add a syntax error. What was read before a
	// failure stays in annotation for the caller to free.
	cf_parser *p = &ep->cfp;
	if (!cf_next_token(p))
		return CF_EOF;
	if (cf_token_is(p, ";"))
		return CF_CONTINUE;
	if (cf_token_is(p, ">"))
		return CF_BREAK;

	int result = cf_expect_token_kind(p, CFTOKEN_NAME, "type name", ";");
	if (result != CF_OK)
		return result;
	cf_dup_token(p, &annotation->type);

	if (!cf_next_token(p))
		return CF_EOF;
	if (cf_token_is(p, ";") || cf_token_is(p, ">")) {
		// The token decides how reading goes on: after ">" the list is over, while after ";"
		// another annotation may follow.
		const bool ended_list = cf_token_is(p, ">");
		expecting(p, "variable name");
		return ended_list ? CF_UNEXPECTED_BREAK : CF_UNEXPECTED_CONTINUE;
	}
	if ((result = cf_expect_token_kind(p, CFTOKEN_NAME, "variable name", ";")) != CF_OK)
		return result;
	cf_dup_token(p, &annotation->name);

	if (!cf_next_token(p))
		return CF_EOF;
	if (cf_token_is(p, ":") || cf_token_is(p, ">")) {
		expecting(p, "= or ;");
		return CF_UNEXPECTED_BREAK;
	}
	if (cf_token_is(p, "=")) {
		// parse_assignment stops on the value's last token, so one more step is needed to reach
		// the ";" tested below.
		if (parse_assignment(ep, annotation) != CF_OK || !cf_next_token(p)) {
			expecting(p, "assignment value");
			return CF_UNEXPECTED_BREAK;
		}
	}

	if (cf_token_is(p, ";"))
		return CF_OK;
	if (cf_seek_token(p, ";", ">"))
		return CF_CONTINUE;
	cf_adderror_unexpected_eof(p);
	expecting(p, "; or >");
	return CF_EOF;
}

// Reads annotations until ">" with the cursor on "<" at the start. True leaves the cursor on the
// token after ">", where parse_param looks for "=" or ";". False makes parse_param drop the whole
// parameter, including annotations already added.
bool parse_annotations(effect_parser *ep, effect_param_decl *param)
{
	cf_parser *p = &ep->cfp;
	for (;;) {
		effect_param_decl annotation = {};
		const int result = parse_annotation_var(ep, &annotation);
		if (result == CF_OK) {
			da_push_back(param->annotations, &annotation);
			continue;
		}
		// Only a CF_OK annotation was handed to the list, so here the local record still owns its
		// strings.
		free_param_decl(&annotation);
		if (result == CF_EOF)
			return false;
		if (result == CF_UNEXPECTED_CONTINUE || result == CF_UNEXPECTED_BREAK)
			syntax_error(p);
		if (result == CF_BREAK || result == CF_UNEXPECTED_BREAK) {
			if (cf_token_is(p, ">"))
				return cf_next_token(p);
			expecting(p, ">");
			return false;
		}
	}
}

// Takes over type and name: they end up in ep->params or are freed with the record. The cursor is
// on the token after the name.
void parse_param(effect_parser *ep, char *type, char *name, bool is_const, bool is_uniform)
{
	cf_parser *p = &ep->cfp;
	effect_param_decl param = {};
	param.type = type;
	param.name = name;
	param.is_const = is_const;
	param.is_uniform = is_uniform;
	// A prefix test, so "texture2d" counts as a texture as well as "texture".
	param.is_texture = strncmp(type, "texture", 7) == 0;

	bool kept = true;
	if (cf_token_is(p, ";")) {
		da_push_back(ep->params, &param);
		return;
	}
	// The optional parts are accepted in this order only: "[" count "]", then "<" annotations ">",
	// then "=" value. Each leaves the cursor on the token the next test looks at, and after one
	// failure the rest are skipped.
	if (cf_token_is(p, "["))
		kept = parse_array_count(p, &param.array_count);
	if (kept && cf_token_is(p, "<"))
		kept = parse_annotations(ep, &param);
	if (kept && cf_token_is(p, "="))
		kept = parse_assignment(ep, &param) == CF_OK && cf_next_token(p);

	// The cursor stays on the ";", which parse_top_level steps over.
	if (kept && cf_token_is(p, ";"))
		da_push_back(ep->params, &param);
	else
		free_param_decl(&param);
}

/* Functions */

// A name in the body of a function records the first earlier declaration it names.
void record_body_dependency(effect_parser *ep, effect_func_decl *func, const strref *name)
{
	// The order of the tests settles names shared by several kinds: structure, function, sampler,
	// then parameter. What is pushed is a copy of the name pointer, which stays valid when the
	// declaration lists move their records.
	if (effect_struct_decl *decl = effect_find_struct(ep, name)) {
		da_push_back(func->struct_deps, &decl->name);
	} else if (effect_func_decl *callee = effect_find_func(ep, name)) {
		da_push_back(func->func_deps, &callee->name);
	} else if (effect_sampler_decl *sampler = effect_find_sampler(ep, name)) {
		da_push_back(func->sampler_deps, &sampler->name);
	} else if (effect_param_decl *param = effect_find_param(ep, name)) {
		da_push_back(func->param_deps, &param->name);
	}
}

// Copies the body into contents and notes what it refers to, with the cursor on the opening "{" at
// the start. On success it rests on the matching "}"; false means the text ended first.
bool parse_function_body(effect_parser *ep, effect_func_decl *func)
{
	cf_parser *p = &ep->cfp;
	dstr_copy(&func->contents, "{");
	int depth = 1;
	while (depth > 0) {
		// The pointer is stepped directly because cf_next_token passes over blanks, and the copied
		// body has to keep its spaces and line breaks.
		p->cur_token++;
		const cf_token *token = p->cur_token;
		if (token->type == CFTOKEN_NONE)
			return false;
		// The opening brace is already counted, so for "{ a { b } }" the depth runs 1, 2, 1, 0.
		// The last "}" is still appended before the loop ends.
		if (cf_token_is(p, "{"))
			depth++;
		else if (cf_token_is(p, "}"))
			depth--;
		else if (token->type != CFTOKEN_SPACETAB && token->type != CFTOKEN_NEWLINE)
			record_body_dependency(ep, func, &token->str);
		dstr_cat_strref(&func->contents, &token->str);
	}
	return true;
}

void parse_function(effect_parser *ep, char *type, char *name)
{
	cf_parser *p = &ep->cfp;
	effect_func_decl func = {};
	func.name = name;
	func.return_type = type;
	// A structure returned by value has to be known to the function even if the body never names
	// it.
	if (effect_struct_decl *decl = effect_find_struct(ep, type))
		da_push_back(func.struct_deps, &decl->name);

	const bool parsed = parse_func_params(p, [ep, &func](parsed_var &parsed) {
		effect_var_decl var = var_from(parsed);
		// A parameter's type can name a structure or a sampler declared earlier; it is looked up
		// before var is pushed and gives up its strings to the list.
		if (effect_struct_decl *decl = effect_find_struct(ep, var.type))
			da_push_back(func.struct_deps, &decl->name);
		else if (effect_sampler_decl *sampler = effect_find_sampler(ep, var.type))
			da_push_back(func.sampler_deps, &sampler->name);
		da_push_back(func.params, &var);
	});
	if (!parsed || !parse_func_mapping(p, "mapping specifier", true, &func.mapping)) {
		free_func_decl(&func);
		return;
	}
	// A function without a body, such as a prototype, is refused with an error.
	if (!cf_token_is(p, "{")) {
		expecting(p, "{");
		free_func_decl(&func);
		return;
	}
	if (!parse_function_body(ep, &func)) {
		free_func_decl(&func);
		return;
	}
	cf_skip_token(p);
	// The function joins the list only after its body is read, so a call to itself is not found
	// and does not become its own dependency.
	da_push_back(ep->funcs, &func);
}

void parse_other(effect_parser *ep)
{
	// The order matters: seen[1] is const and seen[2] is uniform in the call below. "property" is
	// accepted, but its flag is not passed on.
	static const char *const modifiers[] = {"property", "const", "uniform"};
	parse_declaration(
		&ep->cfp, modifiers, [ep](char *type, char *name) { parse_function(ep, type, name); },
		[ep](char *type, char *name, const bool *seen) { parse_param(ep, type, name, seen[1], seen[2]); });
}

// The back-end's name as an empty macro, so effect text can ask "#ifdef" which one runs.
void define_backend_macro(cf_preprocessor *pp)
{
	const char *name = gs_preprocessor_name();
	if (!name)
		return;
	// Tokens point to their text instead of copying it, so the blank must outlive this function;
	// static storage ensures that.
	static const char blank_text[] = " ";
	cf_def def;
	cf_def_init(&def);
	strref_set(&def.name.str, name, strlen(name));
	def.name.unmerged_str = def.name.str;
	def.name.type = CFTOKEN_NAME;

	cf_token blank = {};
	strref_set(&blank.str, blank_text, 1);
	blank.type = CFTOKEN_SPACETAB;
	cf_token end = {};
	strref_set(&end.str, name, 0);
	da_push_back(def.tokens, &blank);
	da_push_back(def.tokens, &end);
	da_push_back(def.tokens, &blank);
	cf_preprocessor_add_def(pp, &def);
}

} // namespace

effect_struct_decl *effect_find_struct(effect_parser *ep, const strref *name)
{
	return find_by_name(ep->structs, name);
}

effect_sampler_decl *effect_find_sampler(effect_parser *ep, const strref *name)
{
	return find_by_name(ep->samplers, name);
}

effect_func_decl *effect_find_func(effect_parser *ep, const strref *name)
{
	return find_by_name(ep->funcs, name);
}

effect_param_decl *effect_find_param(effect_parser *ep, const strref *name)
{
	return find_by_name(ep->params, name);
}

effect_struct_decl *effect_find_struct(effect_parser *ep, const char *name)
{
	return find_named(ep->structs, name);
}

effect_sampler_decl *effect_find_sampler(effect_parser *ep, const char *name)
{
	return find_named(ep->samplers, name);
}

effect_func_decl *effect_find_func(effect_parser *ep, const char *name)
{
	return find_named(ep->funcs, name);
}

effect_param_decl *effect_find_param(effect_parser *ep, const char *name)
{
	return find_named(ep->params, name);
}

void effect_parser_init(effect_parser *ep)
{
	*ep = {};
	cf_parser_init(&ep->cfp);
}

// Frees the declarations and the token parser. The effect belongs to the caller, so only the
// pointer to it is cleared.
void effect_parser_free(effect_parser *ep)
{
	for (size_t i = 0; i < ep->params.num; i++)
		free_param_decl(&ep->params.array[i]);
	for (size_t i = 0; i < ep->structs.num; i++)
		free_struct_decl(&ep->structs.array[i]);
	for (size_t i = 0; i < ep->funcs.num; i++)
		free_func_decl(&ep->funcs.array[i]);
	for (size_t i = 0; i < ep->samplers.num; i++)
		free_sampler_decl(&ep->samplers.array[i]);
	for (size_t i = 0; i < ep->techniques.num; i++)
		free_technique_decl(&ep->techniques.array[i]);
	da_free(ep->params);
	da_free(ep->structs);
	da_free(ep->funcs);
	da_free(ep->samplers);
	da_free(ep->techniques);
	cf_parser_free(&ep->cfp);
	ep->effect = nullptr;
}

bool effect_parser_parse(effect_parser *ep, gs_effect *effect, const char *effect_string, const char *file)
{
	cf_parser *p = &ep->cfp;
	// The macro has to exist before preprocessing, or an "#ifdef" on it in the text would not see
	// it.
	define_backend_macro(&p->pp);

	ep->effect = effect;
	if (!lex_and_preprocess(p, effect_string, file))
		return false;

	// Each parser called here expects the cursor on the token just tested. Text that starts with
	// none of the three keywords is taken as a function or a parameter.
	parse_top_level(p, [ep, p] {
		if (cf_token_is(p, "struct"))
			parse_struct(ep);
		else if (cf_token_is(p, "technique"))
			parse_technique(ep);
		else if (cf_token_is(p, "sampler_state"))
			parse_sampler_state(ep);
		else
			parse_other(ep);
	});

	// Checked before the effect's lists are touched, so a text with errors leaves them as they
	// were. All declarations have been read by now, so the error list covers the whole text.
	if (error_data_has_errors(&p->error_list))
		return false;

	// Both lists get their full size before compiling, so pointers to their records are not upset
	// by growth between items. Declaration i fills the record with the same index, and parameters
	// come before the techniques that use them.
	da_resize(effect->params, ep->params.num);
	da_resize(effect->techniques, ep->techniques.num);
	for (size_t i = 0; i < ep->params.num; i++)
		effect_compile_param(ep, i);
	bool compiled = true;
	// The call stands left of && so that each technique is compiled even after one has failed; the
	// other way round, the first failure would skip the rest.
	for (size_t i = 0; i < ep->techniques.num; i++)
		compiled = effect_compile_technique(ep, i) && compiled;
	return compiled;
}
