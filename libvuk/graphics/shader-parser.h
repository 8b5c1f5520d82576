/* The shader file parser that graphics back-ends use to learn a shader text's parameters,
 * sampler states, structures and functions, and to turn type names and sampler-state texts into
 * the graphics enumerations. */
#pragma once

#include "../util/c99defs.h"
#include "../util/cf-parser.h"
#include "graphics.h"

VUK_C_BEGIN

enum shader_var_kind {
	SHADER_VAR_IN = 0,
	SHADER_VAR_INOUT = 1,
	SHADER_VAR_OUT = 2,
	SHADER_VAR_UNIFORM = 3,
	SHADER_VAR_CONST = 4,
};

struct shader_var_decl {
	char *type;
	char *name;
	char *mapping; /* the semantic after ':', or null */
	enum shader_var_kind kind;
	int array_count; /* 0 when none was given */
	/* The back-end's own: -1 for top-level parameters, 0 otherwise. */
	int backend_slot;
	/* 32-bit integers or floats, in order. */
	DARRAY(uint8_t) default_val;
};

struct shader_sampler_decl {
	char *name;
	DARRAY(char *) states;
	DARRAY(char *) values; /* parallel to states; one token's text each */
};

struct shader_struct_decl {
	char *name;
	DARRAY(struct shader_var_decl) members;
};

struct shader_func_decl {
	char *name;
	char *return_type;
	char *mapping;
	DARRAY(struct shader_var_decl) params;
	/* Into the parser's token list: the body's "{", and where the cursor stood after it. */
	struct cf_token *start;
	struct cf_token *end;
};

/* Owned by the caller: made ready with shader_parser_init, and everything in it released with
 * shader_parser_free when done. */
struct shader_parser {
	struct cf_parser parser;
	DARRAY(struct shader_var_decl) params;
	DARRAY(struct shader_struct_decl) structs;
	DARRAY(struct shader_sampler_decl) samplers;
	DARRAY(struct shader_func_decl) funcs;
};

/* An empty parser, and the release of everything a parse put into it. */
EXPORT void shader_parser_init(struct shader_parser *parser);
EXPORT void shader_parser_free(struct shader_parser *parser);
/* True when no error-level message was recorded in the parser's error list. */
EXPORT bool shader_parse(struct shader_parser *parser, const char *shader, const char *file);

/* Names the parser does not know answer GS_SHADER_PARAM_UNKNOWN, GS_FILTER_LINEAR and
 * GS_ADDRESS_CLAMP. */
EXPORT enum gs_shader_param_type get_shader_param_type(const char *type);
EXPORT enum gs_sample_filter get_sample_filter(const char *filter);
EXPORT enum gs_address_mode get_address_mode(const char *address_mode);
EXPORT void shader_sampler_convert(const struct shader_sampler_decl *sampler, struct gs_sampler_info *info);

VUK_C_END
