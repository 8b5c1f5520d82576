/* The parameter pack of signals and procedures: a flat byte stack of named values
 * that the caller fills, callbacks read and overwrite, and the caller reads back. */
#pragma once

#include "c99defs.h"
#include "bmem.h"

#include <string.h>

VUK_C_BEGIN

/* Each entry: name size (with terminator), name, data size, data; a zero name size ends the stack.
 * Values sit at arbitrary byte offsets and are always copied bytewise. */
struct calldata {
	uint8_t *stack;
	size_t size;
	size_t capacity;
	bool fixed;
};

typedef struct calldata calldata;
typedef struct calldata calldata_t;

/* Stack buffer the core's emitters build their packs on. */
#define CALLDATA_FIXED_SIZE 128

static inline void calldata_clear(calldata *data)
{
	if (data->stack) {
		data->size = sizeof(size_t);
		memset(data->stack, 0, sizeof(size_t));
	}
}

static inline void calldata_init(calldata *data)
{
	memset(data, 0, sizeof(*data));
}

/* Uses caller memory that is never reallocated nor freed; a value that would not fit is refused. */
static inline void calldata_init_fixed(calldata *data, uint8_t *stack, size_t size)
{
	data->stack = stack;
	data->capacity = size;
	data->fixed = true;
	data->size = 0;
	calldata_clear(data);
}

static inline void calldata_free(calldata *data)
{
	if (!data->fixed)
		bfree(data->stack);
}

/* Bytes one entry takes in a pack. */
static inline size_t calldata_entry_size(const char *name, size_t data_size)
{
	return sizeof(size_t) + strlen(name) + 1 + sizeof(size_t) + data_size;
}

/* Bytes a string entry takes; a null string is stored as an empty value. */
static inline size_t calldata_string_entry_size(const char *name, const char *str)
{
	return calldata_entry_size(name, str ? strlen(str) + 1 : 0);
}

/* For emitters whose values can be long texts: uses the caller's stack memory when entries of
 * entries_size bytes fit in it, else a heap pack, so no value is refused. Free with calldata_free.
 */
static inline void calldata_init_fitting(calldata *data, uint8_t *stack, size_t stack_size, size_t entries_size)
{
	if (entries_size + sizeof(size_t) < stack_size)
		calldata_init_fixed(data, stack, stack_size);
	else
		calldata_init(data);
}

EXPORT void calldata_set_data(calldata *data, const char *name, const void *in, size_t size);
/* True, with the bytes copied to out, when the entry exists and holds exactly size bytes. */
EXPORT bool calldata_get_data(const calldata *data, const char *name, void *out, size_t size);
/* Points into the pack itself; valid until the pack is next written or freed. */
EXPORT bool calldata_get_string(const calldata *data, const char *name, const char **str);

static inline void calldata_set_int(calldata *data, const char *name, long long val)
{
	calldata_set_data(data, name, &val, sizeof(val));
}

static inline void calldata_set_float(calldata *data, const char *name, double val)
{
	calldata_set_data(data, name, &val, sizeof(val));
}

static inline void calldata_set_bool(calldata *data, const char *name, bool val)
{
	calldata_set_data(data, name, &val, sizeof(val));
}

static inline void calldata_set_ptr(calldata *data, const char *name, void *ptr)
{
	calldata_set_data(data, name, &ptr, sizeof(ptr));
}

static inline void calldata_set_string(calldata *data, const char *name, const char *str)
{
	if (str)
		calldata_set_data(data, name, str, strlen(str) + 1);
	else
		calldata_set_data(data, name, NULL, 0);
}

static inline bool calldata_get_int(const calldata *data, const char *name, long long *val)
{
	return calldata_get_data(data, name, val, sizeof(*val));
}

static inline bool calldata_get_float(const calldata *data, const char *name, double *val)
{
	return calldata_get_data(data, name, val, sizeof(*val));
}

static inline bool calldata_get_bool(const calldata *data, const char *name, bool *val)
{
	return calldata_get_data(data, name, val, sizeof(*val));
}

static inline bool calldata_get_ptr(const calldata *data, const char *name, void *p_ptr)
{
	return calldata_get_data(data, name, p_ptr, sizeof(void *));
}

static inline long long calldata_int(const calldata *data, const char *name)
{
	long long val = 0;
	calldata_get_int(data, name, &val);
	return val;
}

static inline double calldata_float(const calldata *data, const char *name)
{
	double val = 0.0;
	calldata_get_float(data, name, &val);
	return val;
}

static inline bool calldata_bool(const calldata *data, const char *name)
{
	bool val = false;
	calldata_get_bool(data, name, &val);
	return val;
}

static inline void *calldata_ptr(const calldata *data, const char *name)
{
	void *val = NULL;
	calldata_get_ptr(data, name, &val);
	return val;
}

static inline const char *calldata_string(const calldata *data, const char *name)
{
	const char *val = NULL;
	calldata_get_string(data, name, &val);
	return val;
}

VUK_C_END
