// The records of a compiled effect, shared by the effect runtime and the compile step. Plain
// records: a zeroed one is empty.
#pragma once

#include "effect.h"
#include "../util/darray.h"

#include <cstring>

struct gs_effect_param {
	char *name;
	gs_shader_param_type type;
	bool dirty;
	DARRAY(uint8_t) cur_val;
	DARRAY(uint8_t) default_val;
	gs_effect *effect;
	gs_samplerstate *next_sampler;
	DARRAY(gs_effect_param) annotations;
};

struct effect_param_binding {
	gs_effect_param *param;
	gs_shader_param *sparam;
};

struct gs_effect_pass {
	char *name;
	gs_shader *vertshader;
	gs_shader *pixelshader;
	DARRAY(effect_param_binding) vertshader_params;
	DARRAY(effect_param_binding) pixelshader_params;
};

struct gs_technique {
	char *name;
	gs_effect *effect;
	DARRAY(gs_effect_pass) passes;
};

struct gs_effect {
	bool cached;
	char *path;
	DARRAY(gs_effect_param) params;
	DARRAY(gs_technique) techniques;
	gs_technique *cur_technique;
	gs_effect_pass *cur_pass;
	gs_effect_param *view_proj;
	gs_effect_param *world;
	graphics *context; // the one that created it
	gs_effect *next;   // link of the context's cached effects
	size_t loop_pass;
	bool looping;
};

// The first record of a darray whose name is exactly name, or null; unnamed records never match.
template <typename List> auto find_named(const List &list, const char *name)
{
	for (size_t i = 0; i < list.num; i++)
		if (list.array[i].name && name && strcmp(list.array[i].name, name) == 0)
			return &list.array[i];
	return decltype(&list.array[0])(nullptr);
}

// Frees everything the effect owns; the record itself stays the caller's.
void gs_effect_free(gs_effect *effect);
