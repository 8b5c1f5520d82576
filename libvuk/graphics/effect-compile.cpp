// The compile step of an effect: parameters with their defaults and annotations, techniques and
// passes, and per pass one vertex and one pixel shader whose text holds only what the pass's entry
// function needs, followed by a main that calls it. Shader parameters are bound by name.
#include "effect-parser-internal.hpp"

#include "effect-grammar-internal.hpp"
#include "shader-parser.h"
#include "../util/base.h"
#include "../util/bmem.h"

#include <cstring>

namespace {

using name_list = DARRAY(char *);

// Hands over the storage itself instead of a copy, then resets the source, so the block has one
// owner and is freed once.
template <typename To, typename From> void move_bytes(To &to, From &from)
{
	to.da = from.da;
	da_init(from);
}

// The default value is moved out of decl, so a declaration can be compiled only once; the name is
// duplicated and stays with the parser as well.
void compile_value_param(effect_parser *ep, gs_effect_param *param, effect_param_decl *decl)
{
	param->name = bstrdup(decl->name);
	param->effect = ep->effect;
	move_bytes(param->default_val, decl->default_val);
	param->type = get_shader_param_type(decl->type);
}

void cat(dstr *text, const char *piece)
{
	if (piece && *piece)
		dstr_cat(text, piece);
}

/* Writers */

void write_param(effect_param_decl *param, dstr *shader, name_list *used_params)
{
	if (param->written)
		return;
	// A constant is fixed in the text, while a uniform gets its value from outside and must be
	// bound later, so only uniforms go on used_params. The list owns its copy of each name.
	if (param->is_const) {
		cat(shader, "const ");
	} else if (param->is_uniform) {
		cat(shader, "uniform ");
		char *name = bstrdup(param->name);
		da_push_back(*used_params, &name);
	}
	cat(shader, param->type);
	cat(shader, " ");
	cat(shader, param->name);
	if (param->array_count)
		dstr_catf(shader, "[%u]", param->array_count);
	cat(shader, ";\n");
	param->written = true;
}

void write_var(const effect_var_decl *var, dstr *shader)
{
	if (var->kind == SHADER_VAR_INOUT)
		cat(shader, "inout ");
	else if (var->kind == SHADER_VAR_OUT)
		cat(shader, "out ");
	else if (var->kind == SHADER_VAR_UNIFORM)
		cat(shader, "uniform ");
	cat(shader, var->type);
	cat(shader, " ");
	cat(shader, var->name);
	if (var->mapping) {
		cat(shader, " : ");
		cat(shader, var->mapping);
	}
}

void write_struct(effect_struct_decl *decl, dstr *shader)
{
	// Several functions may depend on one structure; the flag keeps its definition to one per
	// shader text.
	if (decl->written)
		return;
	cat(shader, "struct ");
	cat(shader, decl->name);
	cat(shader, " {");
	for (size_t i = 0; i < decl->members.num; i++) {
		cat(shader, "\n\t");
		write_var(&decl->members.array[i], shader);
		cat(shader, ";");
	}
	cat(shader, "\n};\n");
	decl->written = true;
}

void write_sampler(effect_sampler_decl *sampler, dstr *shader)
{
	if (sampler->written)
		return;
	cat(shader, "sampler_state ");
	cat(shader, sampler->name);
	cat(shader, " {");
	for (size_t i = 0; i < sampler->states.num; i++) {
		cat(shader, "\n\t");
		cat(shader, sampler->states.array[i]);
		cat(shader, " = ");
		cat(shader, sampler->values.array[i]);
		cat(shader, ";\n");
	}
	cat(shader, "\n};\n");
	sampler->written = true;
}

void write_func(effect_parser *ep, effect_func_decl *func, dstr *shader, name_list *used_params)
{
	// Set first, so functions that refer to each other end the recursion.
	func->written = true;

	// Dependencies go out before the function because the shader language wants a name declared
	// before its use. The recursion further down does the same for called functions, each bringing
	// its own dependencies first.
	for (size_t i = 0; i < func->param_deps.num; i++)
		if (effect_param_decl *param = effect_find_param(ep, func->param_deps.array[i]))
			write_param(param, shader, used_params);
	if (func->param_deps.num)
		cat(shader, "\n\n");

	for (size_t i = 0; i < func->sampler_deps.num; i++) {
		if (effect_sampler_decl *sampler = effect_find_sampler(ep, func->sampler_deps.array[i])) {
			write_sampler(sampler, shader);
			cat(shader, "\n");
		}
	}

	for (size_t i = 0; i < func->struct_deps.num; i++) {
		effect_struct_decl *decl = effect_find_struct(ep, func->struct_deps.array[i]);
		if (decl && !decl->written) {
			write_struct(decl, shader);
			cat(shader, "\n");
		}
	}

	for (size_t i = 0; i < func->func_deps.num; i++) {
		effect_func_decl *callee = effect_find_func(ep, func->func_deps.array[i]);
		if (callee && !callee->written) {
			write_func(ep, callee, shader, used_params);
			cat(shader, "\n\n");
		}
	}

	cat(shader, func->return_type);
	cat(shader, " ");
	cat(shader, func->name);
	cat(shader, "(");
	for (size_t i = 0; i < func->params.num; i++) {
		if (i)
			cat(shader, ", ");
		write_var(&func->params.array[i], shader);
	}
	cat(shader, ")\n");
	cat(shader, func->contents.array);
	cat(shader, "\n");
}

// A parameter reaches the wrapper when it has a mapping, or its structure's first member has one.
bool has_mapping(effect_parser *ep, const effect_var_decl *var)
{
	if (var->mapping)
		return true;
	const effect_struct_decl *decl = effect_find_struct(ep, var->type);
	return decl && decl->members.num && decl->members.array[0].mapping;
}

// main reuses the entry function's parameter names, so the call written in the pass must use those
// names too. A parameter without a mapping is left out; if its argument in the call is an effect
// parameter, make_shader_text has declared that at the top of the text.
void write_main_params(effect_parser *ep, const effect_func_decl *func, dstr *shader)
{
	bool first = true;
	for (size_t i = 0; i < func->params.num; i++) {
		const effect_var_decl *var = &func->params.array[i];
		if (!has_mapping(ep, var))
			continue;
		if (!first)
			cat(shader, ", ");
		first = false;
		cat(shader, var->type);
		cat(shader, " ");
		cat(shader, var->name);
		if (var->mapping) {
			cat(shader, " : ");
			cat(shader, var->mapping);
		}
	}
}

// For the program VSDefault(vert_in); this writes a main that takes vert_in and holds the line
// return VSDefault(vert_in); with the function's own return type. No semicolon is added here, so
// it has to come from the program tokens.
void write_main(effect_parser *ep, const effect_func_decl *func, const dstr *call, dstr *shader)
{
	cat(shader, "\n");
	cat(shader, func->return_type);
	cat(shader, " main(");
	write_main_params(ep, func, shader);
	cat(shader, ")");
	if (func->mapping) {
		cat(shader, " : ");
		cat(shader, func->mapping);
	}
	cat(shader, "\n{\n\treturn ");
	cat(shader, call->array);
	cat(shader, "\n}\n");
}

template <typename List> void clear_written(List &list)
{
	for (size_t i = 0; i < list.num; i++)
		list.array[i].written = false;
}

template <typename Program>
void make_shader_text(effect_parser *ep, dstr *shader, const Program &program, name_list *used_params)
{
	const cf_token *token = program.array;
	if (!token)
		return;
	while (token->type != CFTOKEN_NONE && token_is_blank(token))
		token++;
	// An empty program or NULL leaves the text empty. Nothing has been marked as written yet, so
	// this return needs no reset of the flags.
	if (token->type == CFTOKEN_NONE || strref_cmp(&token->str, "NULL") == 0)
		return;

	const cf_token *entry = token;
	dstr call = {};
	// One scan does two jobs: it joins the tokens into the call text and declares the effect
	// parameters named in it, which main then sees as globals.
	for (; token->type != CFTOKEN_NONE; token++) {
		if (effect_param_decl *param = effect_find_param(ep, &token->str))
			write_param(param, shader, used_params);
		dstr_cat_strref(&call, &token->str);
	}

	if (effect_func_decl *func = effect_find_func(ep, &entry->str)) {
		write_func(ep, func, shader, used_params);
		write_main(ep, func, &call, shader);
	}
	dstr_free(&call);

	// The flags describe one text only; left set, they would make the next shader miss the
	// declarations this one had.
	clear_written(ep->params);
	clear_written(ep->structs);
	clear_written(ep->funcs);
	clear_written(ep->samplers);
}

template <typename Bindings>
bool bind_shader_params(effect_parser *ep, Bindings *bindings, const name_list &used_params, gs_shader *shader)
{
	// Bindings follow the order of used_params. The effect's parameters must be compiled already,
	// since they are matched by name, and their array must not move afterwards, since the address
	// of an element is kept.
	da_resize(*bindings, used_params.num);
	for (size_t i = 0; i < used_params.num; i++) {
		const char *name = used_params.array[i];
		effect_param_binding &binding = bindings->array[i];
		binding.param = nullptr;
		for (size_t j = 0; j < ep->effect->params.num; j++) {
			if (strcmp(ep->effect->params.array[j].name, name) == 0) {
				binding.param = &ep->effect->params.array[j];
				break;
			}
		}
		// A name without an effect parameter leaves param null and goes on; a uniform that the
		// compiled shader does not have ends the binding with false.
		binding.sparam = gs_shader_get_param_by_name(shader, name);
		if (!binding.sparam) {
			blog(LOG_ERROR, "Effect shader parameter not found");
			return false;
		}
	}
	return true;
}

// Builds the text, compiles it and binds its uniforms. The shader is stored in the pass even when
// binding fails, so the pass still holds it then. The answer is true only with both a shader and
// complete bindings; a shader without uniforms has nothing to bind and succeeds.
bool compile_pass_shader(effect_parser *ep, const gs_technique *technique, gs_effect_pass *pass,
			 effect_pass_decl *pass_decl, size_t pass_index, gs_shader_type type)
{
	const bool vertex = type == GS_SHADER_VERTEX;
	dstr name = {};
	dstr_copy(&name, ep->effect->path ? ep->effect->path : "");
	dstr_cat(&name, vertex ? " (Vertex " : " (Pixel ");
	dstr_catf(&name, "shader, technique %s, pass %u)", technique->name, unsigned(pass_index));

	dstr shader_text = {};
	name_list used_params = {};
	if (vertex)
		make_shader_text(ep, &shader_text, pass_decl->vertex_program, &used_params);
	else
		make_shader_text(ep, &shader_text, pass_decl->pixel_program, &used_params);

	char *errors = nullptr;
	const char *text = shader_text.len ? shader_text.array : nullptr;
	gs_shader *shader = vertex ? gs_vertexshader_create(text, name.array, &errors)
				   : gs_pixelshader_create(text, name.array, &errors);
	if (vertex)
		pass->vertshader = shader;
	else
		pass->pixelshader = shader;

	// Messages are passed on whether or not a shader came back, so warnings reach the error list
	// too.
	if (errors && *errors)
		cf_adderror(&ep->cfp, "Error creating shader: $1", LEX_ERROR, errors, nullptr, nullptr);
	bfree(errors);

	bool bound = false;
	if (shader && vertex)
		bound = bind_shader_params(ep, &pass->vertshader_params, used_params, shader);
	else if (shader)
		bound = bind_shader_params(ep, &pass->pixelshader_params, used_params, shader);

	dstr_free(&name);
	dstr_free(&shader_text);
	for (size_t i = 0; i < used_params.num; i++)
		bfree(used_params.array[i]);
	da_free(used_params);
	return bound;
}

} // namespace

// One index serves the parsed and the finished list, so the effect's params must already be sized
// to match. view_proj and world keep the address of an element, so that array must not be resized
// later.
void effect_compile_param(effect_parser *ep, size_t index)
{
	effect_param_decl *decl = &ep->params.array[index];
	gs_effect_param *param = &ep->effect->params.array[index];
	compile_value_param(ep, param, decl);

	if (strcmp(decl->name, "ViewProj") == 0)
		ep->effect->view_proj = param;
	else if (strcmp(decl->name, "World") == 0)
		ep->effect->world = param;

	da_resize(param->annotations, decl->annotations.num);
	for (size_t i = 0; i < decl->annotations.num; i++)
		compile_value_param(ep, &param->annotations.array[i], &decl->annotations.array[i]);
}

bool effect_compile_technique(effect_parser *ep, size_t index)
{
	effect_technique_decl *decl = &ep->techniques.array[index];
	gs_technique *technique = &ep->effect->techniques.array[index];
	technique->name = bstrdup(decl->name);
	technique->effect = ep->effect;
	da_resize(technique->passes, decl->passes.num);

	// A failed shader clears this but does not stop the loop, so one run reports on the shaders of
	// every pass.
	bool compiled = true;
	for (size_t i = 0; i < decl->passes.num; i++) {
		effect_pass_decl *pass_decl = &decl->passes.array[i];
		gs_effect_pass *pass = &technique->passes.array[i];
		pass->name = bstrdup(pass_decl->name);

		const char *pass_name = pass_decl->name ? pass_decl->name : "";
		if (!compile_pass_shader(ep, technique, pass, pass_decl, i, GS_SHADER_VERTEX)) {
			blog(LOG_ERROR, "Pass (%zu) <%s> missing vertex shader!", i, pass_name);
			compiled = false;
		}
		if (!compile_pass_shader(ep, technique, pass, pass_decl, i, GS_SHADER_PIXEL)) {
			blog(LOG_ERROR, "Pass (%zu) <%s> missing pixel shader!", i, pass_name);
			compiled = false;
		}
	}
	return compiled;
}
