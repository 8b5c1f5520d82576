/* Declaration strings of signals and procedures, such as
 * "void volume(ptr source, in out float volume)", parsed into name and parameters. */
#pragma once

#include "c99defs.h"
#include "darray.h"

VUK_C_BEGIN

enum call_param_type {
	CALL_PARAM_TYPE_VOID,
	CALL_PARAM_TYPE_INT,
	CALL_PARAM_TYPE_FLOAT,
	CALL_PARAM_TYPE_BOOL,
	CALL_PARAM_TYPE_PTR,
	CALL_PARAM_TYPE_STRING,
};

#define CALL_PARAM_IN (1 << 0)
#define CALL_PARAM_OUT (1 << 1)

struct decl_param {
	char *name;
	enum call_param_type type;
	uint32_t flags;
};

struct decl_info {
	char *name;
	/* The caller's text, not copied. */
	const char *decl_string;
	DARRAY(struct decl_param) params;
};

typedef struct decl_param decl_param;
typedef struct decl_info decl_info;

/* The record must start zeroed; on failure it is emptied. A non-void return type adds an
 * out parameter named "return". Any message is logged as one warning. */
EXPORT bool parse_decl_string(struct decl_info *decl, const char *decl_string);
EXPORT void decl_info_free(struct decl_info *decl);

VUK_C_END
