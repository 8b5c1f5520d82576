// Declarations read from an effect text, the parser that reads them, and the compile step that
// turns them into the effect's parameters, techniques and per-pass shaders. Plain records: a
// zeroed one is empty; strings are bmalloc copies, lists are darrays.
#pragma once

#include "effect-internal.hpp"
#include "shader-parser.h"
#include "../util/cf-parser.h"
#include "../util/dstr.h"

// A top-level parameter, or one annotation of it.
struct effect_param_decl {
	char *type;
	char *name;
	DARRAY(uint8_t) default_val;
	bool is_const;
	bool is_uniform;
	bool is_texture;
	bool written;
	uint32_t array_count;
	DARRAY(effect_param_decl) annotations;
};

// A structure member or a function parameter.
struct effect_var_decl {
	char *type;
	char *name;
	char *mapping;
	shader_var_kind kind;
};

struct effect_struct_decl {
	char *name;
	DARRAY(effect_var_decl) members;
	bool written;
};

struct effect_func_decl {
	char *name;
	char *return_type;
	char *mapping;
	dstr contents; // the body from "{" to "}" as parsed
	DARRAY(effect_var_decl) params;
	// Names borrowed from earlier declarations, duplicates allowed.
	DARRAY(const char *) func_deps;
	DARRAY(const char *) struct_deps;
	DARRAY(const char *) param_deps;
	DARRAY(const char *) sampler_deps;
	bool written;
};

struct effect_sampler_decl {
	char *name;
	DARRAY(char *) states;
	DARRAY(char *) values;
	bool written;
};

// Program tokens: the non-blank tokens after "=" up to and including ";", then a zero token.
struct effect_pass_decl {
	char *name;
	DARRAY(cf_token) vertex_program;
	DARRAY(cf_token) pixel_program;
};

struct effect_technique_decl {
	char *name;
	DARRAY(effect_pass_decl) passes;
};

struct effect_parser {
	gs_effect *effect;
	DARRAY(effect_param_decl) params;
	DARRAY(effect_struct_decl) structs;
	DARRAY(effect_func_decl) funcs;
	DARRAY(effect_sampler_decl) samplers;
	DARRAY(effect_technique_decl) techniques;
	cf_parser cfp;
};

void effect_parser_init(effect_parser *ep);
void effect_parser_free(effect_parser *ep);
// True only when the text parsed without errors and every technique compiled.
bool effect_parser_parse(effect_parser *ep, gs_effect *effect, const char *effect_string, const char *file);

// First declaration of exactly that name, or null.
effect_struct_decl *effect_find_struct(effect_parser *ep, const strref *name);
effect_sampler_decl *effect_find_sampler(effect_parser *ep, const strref *name);
effect_func_decl *effect_find_func(effect_parser *ep, const strref *name);
effect_param_decl *effect_find_param(effect_parser *ep, const strref *name);
effect_struct_decl *effect_find_struct(effect_parser *ep, const char *name);
effect_sampler_decl *effect_find_sampler(effect_parser *ep, const char *name);
effect_func_decl *effect_find_func(effect_parser *ep, const char *name);
effect_param_decl *effect_find_param(effect_parser *ep, const char *name);

/* Compile step */
void effect_compile_param(effect_parser *ep, size_t index);
bool effect_compile_technique(effect_parser *ep, size_t index);
