// The shader file parser for the back-ends: the effect language without techniques, passes and
// annotations, with one token per sampler-state value; and the mappings from type names and
// sampler-state texts to the graphics enumerations.
#include "shader-parser.h"

#include "effect-grammar-internal.hpp"
#include "../util/bmem.h"
#include "../util/dstr.h"

#include <cstdlib>
#include <cstring>

namespace {

// Clears the struct after freeing, so no stale pointers stay behind.
void free_shader_var(shader_var_decl *var)
{
	bfree(var->type);
	bfree(var->name);
	bfree(var->mapping);
	da_free(var->default_val);
	*var = {};
}

// Moves the strings out of parsed and clears it, so that each string has a single owner.
shader_var_decl var_from(parsed_var &parsed, int backend_slot)
{
	shader_var_decl var = {};
	var.type = parsed.type;
	var.name = parsed.name;
	var.mapping = parsed.mapping;
	var.kind = parsed.kind;
	var.backend_slot = backend_slot;
	parsed = {};
	return var;
}

template <typename Vars> void free_shader_vars(Vars *vars)
{
	for (size_t i = 0; i < vars->num; i++)
		free_shader_var(&vars->array[i]);
	da_free(*vars);
}

template <typename Strings> void free_strings(Strings *strings)
{
	for (size_t i = 0; i < strings->num; i++)
		bfree(strings->array[i]);
	da_free(*strings);
}

// Collects members through a callback while the shared parser walks the struct. The finished
// declaration passes to sp->structs; a rejected one is released here with the members gathered so
// far.
void parse_struct(shader_parser *sp)
{
	shader_struct_decl decl = {};
	const bool kept = parse_struct(&sp->parser, &decl.name, [&decl](parsed_var &member) {
		shader_var_decl var = var_from(member, 0);
		// Replaces the kind taken from the parsed text: struct members are recorded as inputs
		// whatever it said.
		var.kind = SHADER_VAR_IN;
		da_push_back(decl.members, &var);
	});
	if (kept) {
		da_push_back(sp->structs, &decl);
	} else {
		bfree(decl.name);
		free_shader_vars(&decl.members);
	}
}

int parse_sampler_item(cf_parser *p, shader_sampler_decl *sampler)
{
	char *state = nullptr;
	int result = parse_sampler_item_start(p, &state);
	if (result != CF_OK)
		return result;
	// The text has to be taken before the next call moves on to the semicolon.
	char *value = token_text(p->cur_token);
	if ((result = cf_next_token_should_be(p, ";", ";", nullptr)) != CF_OK) {
		bfree(state);
		bfree(value);
		return result;
	}
	// State and value are pushed together, so equal indices belong together;
	// shader_sampler_convert relies on this pairing.
	da_push_back(sampler->states, &state);
	da_push_back(sampler->values, &value);
	return CF_OK;
}

// Hands the shared parser a callback that reads one item at a time. If the block is rejected, the
// name and both string lists gathered so far are freed.
void parse_sampler_state(shader_parser *sp)
{
	shader_sampler_decl sampler = {};
	cf_parser *p = &sp->parser;
	const bool kept =
		parse_sampler_state(p, &sampler.name, [p, &sampler] { return parse_sampler_item(p, &sampler); });
	if (kept) {
		da_push_back(sp->samplers, &sampler);
	} else {
		bfree(sampler.name);
		free_strings(&sampler.states);
		free_strings(&sampler.values);
	}
}

// Takes ownership of type and name: they end up in sp->funcs or are freed on failure. Parameters,
// mapping and body are read in that order, and the first failure stops the rest.
void parse_function(shader_parser *sp, char *type, char *name)
{
	cf_parser *p = &sp->parser;
	shader_func_decl func = {};
	func.name = name;
	func.return_type = type;

	bool kept = parse_func_params(p, [&func](parsed_var &parsed) {
		shader_var_decl var = var_from(parsed, 0);
		da_push_back(func.params, &var);
	});
	kept = kept && parse_func_mapping(p, "mapping", false, &func.mapping);
	if (kept && !cf_token_is(p, "{")) {
		cf_adderror_expecting(p, "{");
		kept = false;
	}
	if (kept) {
		// start and end mark positions in the parser's token list, not copies of the text, so they
		// are of use only while sp->parser is alive.
		func.start = p->cur_token;
		kept = cf_pass_pair(p, '{', '}');
	}
	if (!kept) {
		bfree(func.name);
		bfree(func.return_type);
		bfree(func.mapping);
		free_shader_vars(&func.params);
		return;
	}
	// Steps once more after the braces have been matched, so end is taken beyond the body.
	cf_skip_token(p);
	func.end = p->cur_token;
	da_push_back(sp->funcs, &func);
}

// Owns type and name from here on. Accepts an optional array count, then an optional default
// value, then a semicolon; a parameter that breaks this form is freed and not listed.
void parse_param(shader_parser *sp, char *type, char *name, bool is_const, bool is_uniform)
{
	cf_parser *p = &sp->parser;
	shader_var_decl param = {};
	param.type = type;
	param.name = name;
	// uniform wins when both modifiers are present, and a parameter with neither is an input.
	param.kind = is_uniform ? SHADER_VAR_UNIFORM : is_const ? SHADER_VAR_CONST : SHADER_VAR_IN;
	param.backend_slot = -1;

	bool kept = true;
	if (!cf_token_is(p, ";")) {
		if (cf_token_is(p, "[")) {
			uint32_t count = 0;
			kept = parse_array_count(p, &count);
			param.array_count = int(count);
		}
		if (kept && cf_token_is(p, "=")) {
			int result;
			// The exact "float" test must come before the prefix test, which it would also pass.
			// For "float3" the 5 is the length of the prefix, leaving "3" to be read as the size.
			// Other types, such as "int2" or "bool", cannot have a default here and raise an
			// error.
			if (strcmp(type, "int") == 0) {
				result = parse_number(p, false, &param.default_val.da);
			} else if (strcmp(type, "float") == 0) {
				result = parse_number(p, true, &param.default_val.da);
			} else if (strncmp(type, "float", 5) == 0) {
				result = parse_number_array(p, type, 5, true, &param.default_val.da);
			} else {
				cf_adderror(p, "Invalid type '$1' used for assignment", LEX_ERROR, type, nullptr,
					    nullptr);
				result = CF_CONTINUE;
			}
			// A value that was read still has to be stepped over, so that the next check sees the
			// semicolon.
			kept = result == CF_OK && cf_next_token(p);
		}
		kept = kept && cf_token_is(p, ";");
	}

	if (kept)
		da_push_back(sp->params, &param);
	else
		free_shader_var(&param);
}

void parse_other(shader_parser *sp)
{
	// The order is fixed by the callback below, which reads seen[0] as const and seen[1] as
	// uniform.
	static const char *const modifiers[] = {"const", "uniform"};
	parse_declaration(
		&sp->parser, modifiers, [sp](char *type, char *name) { parse_function(sp, type, name); },
		[sp](char *type, char *name, const bool *seen) { parse_param(sp, type, name, seen[0], seen[1]); });
}

} // namespace

// Returns false when lexing fails or when errors were recorded. In the second case the
// declarations that did parse are still in sp, so shader_parser_free is needed either way.
bool shader_parse(shader_parser *sp, const char *shader, const char *file)
{
	cf_parser *p = &sp->parser;
	if (!lex_and_preprocess(p, shader, file))
		return false;

	// "technique" means nothing here: it is read as a type name.
	parse_top_level(p, [sp, p] {
		// The current token chooses the reader; whatever is neither a struct nor a sampler state
		// is read as a function or a parameter.
		if (cf_token_is(p, "struct"))
			parse_struct(sp);
		else if (cf_token_is(p, "sampler_state"))
			parse_sampler_state(sp);
		else
			parse_other(sp);
	});
	return !error_data_has_errors(&p->error_list);
}

// Matching is case-sensitive, and a null type is treated like an empty one. Unlisted names such as
// "float3x3" give GS_SHADER_PARAM_UNKNOWN.
gs_shader_param_type get_shader_param_type(const char *type)
{
	if (!type)
		type = "";
	static const struct {
		const char *name;
		gs_shader_param_type type;
	} whole_names[] = {
		{"float", GS_SHADER_PARAM_FLOAT}, {"float2", GS_SHADER_PARAM_VEC2}, {"float3", GS_SHADER_PARAM_VEC3},
		{"float4", GS_SHADER_PARAM_VEC4}, {"int2", GS_SHADER_PARAM_INT2},   {"int3", GS_SHADER_PARAM_INT3},
		{"int4", GS_SHADER_PARAM_INT4},
	};
	for (const auto &entry : whole_names)
		if (strcmp(type, entry.name) == 0)
			return entry.type;
	// Only the prefix is compared, so "texture2d" and every other name starting with "texture" map
	// to the same type.
	if (strncmp(type, "texture", 7) == 0)
		return GS_SHADER_PARAM_TEXTURE;
	if (strcmp(type, "float4x4") == 0)
		return GS_SHADER_PARAM_MATRIX4X4;
	if (strcmp(type, "bool") == 0)
		return GS_SHADER_PARAM_BOOL;
	if (strcmp(type, "int") == 0)
		return GS_SHADER_PARAM_INT;
	if (strcmp(type, "string") == 0)
		return GS_SHADER_PARAM_STRING;
	return GS_SHADER_PARAM_UNKNOWN;
}

// The two short names ignore case, but the long ones must match exactly: "min_mag_mip_point" falls
// through to linear. So do null, "Linear" and any unknown text.
gs_sample_filter get_sample_filter(const char *filter)
{
	if (!filter)
		filter = "";
	if (astrcmpi(filter, "Anisotropy") == 0)
		return GS_FILTER_ANISOTROPIC;
	if (astrcmpi(filter, "Point") == 0 || strcmp(filter, "MIN_MAG_MIP_POINT") == 0)
		return GS_FILTER_POINT;
	static const struct {
		const char *name;
		gs_sample_filter filter;
	} exact_names[] = {
		{"MIN_MAG_POINT_MIP_LINEAR", GS_FILTER_MIN_MAG_POINT_MIP_LINEAR},
		{"MIN_POINT_MAG_LINEAR_MIP_POINT", GS_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT},
		{"MIN_POINT_MAG_MIP_LINEAR", GS_FILTER_MIN_POINT_MAG_MIP_LINEAR},
		{"MIN_LINEAR_MAG_MIP_POINT", GS_FILTER_MIN_LINEAR_MAG_MIP_POINT},
		{"MIN_LINEAR_MAG_POINT_MIP_LINEAR", GS_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR},
		{"MIN_MAG_LINEAR_MIP_POINT", GS_FILTER_MIN_MAG_LINEAR_MIP_POINT},
	};
	for (const auto &entry : exact_names)
		if (strcmp(filter, entry.name) == 0)
			return entry.filter;
	return GS_FILTER_LINEAR;
}

// Ignores case. "Clamp" has no test of its own because it shares the fallback with null and
// unknown names.
gs_address_mode get_address_mode(const char *mode)
{
	if (!mode)
		return GS_ADDRESS_CLAMP;
	if (astrcmpi(mode, "Wrap") == 0 || astrcmpi(mode, "Repeat") == 0)
		return GS_ADDRESS_WRAP;
	if (astrcmpi(mode, "Mirror") == 0)
		return GS_ADDRESS_MIRROR;
	if (astrcmpi(mode, "Border") == 0)
		return GS_ADDRESS_BORDER;
	if (astrcmpi(mode, "MirrorOnce") == 0)
		return GS_ADDRESS_MIRRORONCE;
	return GS_ADDRESS_CLAMP;
}

namespace {

// Unlike the pointer overload, this leaves the struct's fields as they are, since its caller frees
// the surrounding array straight afterwards.
void free_shader_var(shader_var_decl &decl)
{
	bfree(decl.type);
	bfree(decl.name);
	bfree(decl.mapping);
	da_free(decl.default_val);
}

// Chosen when the array itself is passed instead of its address.
template <class Vars> void free_shader_vars(Vars &vars)
{
	for (size_t i = 0; i < vars.num; i++)
		free_shader_var(vars.array[i]);
	da_free(vars);
}

} // namespace

void shader_parser_init(shader_parser *parser)
{
	*parser = {};
	// Must follow the clearing above, which would otherwise wipe the state set up here.
	cf_parser_init(&parser->parser);
}

// Releases what each declaration owns before the array that holds it, because the pointers are
// read from that array.
void shader_parser_free(shader_parser *parser)
{
	free_shader_vars(parser->params);
	for (size_t i = 0; i < parser->structs.num; i++) {
		bfree(parser->structs.array[i].name);
		free_shader_vars(parser->structs.array[i].members);
	}
	da_free(parser->structs);
	for (size_t i = 0; i < parser->samplers.num; i++) {
		shader_sampler_decl &decl = parser->samplers.array[i];
		bfree(decl.name);
		for (size_t s = 0; s < decl.states.num; s++)
			bfree(decl.states.array[s]);
		for (size_t v = 0; v < decl.values.num; v++)
			bfree(decl.values.array[v]);
		da_free(decl.states);
		da_free(decl.values);
	}
	da_free(parser->samplers);
	for (size_t i = 0; i < parser->funcs.num; i++) {
		shader_func_decl &decl = parser->funcs.array[i];
		bfree(decl.name);
		bfree(decl.return_type);
		bfree(decl.mapping);
		free_shader_vars(decl.params);
	}
	da_free(parser->funcs);
	cf_parser_free(&parser->parser);
}

void shader_sampler_convert(const shader_sampler_decl *sampler, gs_sampler_info *info)
{
	*info = {};
	// Starts from zeroed settings with an anisotropy of 1; states the sampler does not mention
	// keep these values.
	info->max_anisotropy = 1;
	for (size_t i = 0; i < sampler->states.num; i++) {
		const char *state = sampler->states.array[i];
		const char *value = sampler->values.array[i];
		// State names ignore case, unknown ones are skipped, and a repeated state keeps its last
		// value. For BorderColor one leading character is passed over before the hexadecimal
		// digits, so "x10" gives 16, and the check for empty text keeps the read inside the
		// string.
		if (astrcmpi(state, "Filter") == 0)
			info->filter = get_sample_filter(value);
		else if (astrcmpi(state, "AddressU") == 0)
			info->address_u = get_address_mode(value);
		else if (astrcmpi(state, "AddressV") == 0)
			info->address_v = get_address_mode(value);
		else if (astrcmpi(state, "AddressW") == 0)
			info->address_w = get_address_mode(value);
		else if (astrcmpi(state, "MaxAnisotropy") == 0)
			info->max_anisotropy = int(strtol(value, nullptr, 10));
		else if (astrcmpi(state, "BorderColor") == 0)
			info->border_color = uint32_t(strtol(*value ? value + 1 : value, nullptr, 16));
	}
}
