/* Named procedures of a core object, called with a calldata pack that carries their
 * inputs and receives their outputs. */
#pragma once

#include "c99defs.h"
#include "calldata.h"

VUK_C_BEGIN

typedef struct proc_handler proc_handler;
typedef struct proc_handler proc_handler_t;

typedef void (*proc_handler_proc)(void *data, calldata *params);
typedef proc_handler_proc proc_handler_proc_t;

/* A new handler: free it with proc_handler_destroy. */
EXPORT proc_handler *proc_handler_create(void);
EXPORT void proc_handler_destroy(proc_handler *handler);

/* Declares a procedure, e.g. "void get_volume(out float volume)"; the callback comes before its
 * data. */
EXPORT void proc_handler_add(proc_handler *handler, const char *decl_string, proc_handler_proc proc, void *data);

/* True when the procedure exists and was called. The callback runs outside the handler's lock. */
EXPORT bool proc_handler_call(proc_handler *handler, const char *name, calldata *params);

VUK_C_END
