/* Named signals of a core object: listeners connect callbacks by name, the object emits a
 * calldata pack that every connected callback and then every global callback receives. */
#pragma once

#include "c99defs.h"
#include "calldata.h"

VUK_C_BEGIN

typedef struct signal_handler signal_handler;
typedef struct signal_handler signal_handler_t;

typedef void (*signal_callback)(void *data, calldata *params);
typedef void (*global_signal_callback)(void *data, const char *signal_name, calldata *params);
typedef signal_callback signal_callback_t;
typedef global_signal_callback global_signal_callback_t;

/* A new handler holding one reference, dropped by signal_handler_destroy. */
EXPORT signal_handler *signal_handler_create(void);
/* Drops the object's reference; connections made with signal_handler_connect_ref keep it alive. */
EXPORT void signal_handler_destroy(signal_handler *handler);

/* Declares one signal, e.g. "void rename(ptr source, string new_name, string prev_name)"; false
 * when the declaration does not parse or the name is taken. */
EXPORT bool signal_handler_add(signal_handler *handler, const char *signal_decl);

EXPORT void signal_handler_connect(signal_handler *handler, const char *signal, signal_callback callback, void *data);
/* Also holds a reference on the handler for the life of the connection. */
EXPORT void signal_handler_connect_ref(signal_handler *handler, const char *signal, signal_callback callback,
				       void *data);
EXPORT void signal_handler_disconnect(signal_handler *handler, const char *signal, signal_callback callback,
				      void *data);

/* Calls every connection of the signal, then every global callback, on the calling thread. */
EXPORT void signal_handler_signal(signal_handler *handler, const char *signal, calldata *params);

EXPORT void signal_handler_connect_global(signal_handler *handler, global_signal_callback callback, void *data);
EXPORT void signal_handler_disconnect_global(signal_handler *handler, global_signal_callback callback, void *data);

/* From inside a callback: removes the connection that is running it once its emission ends. */
EXPORT void signal_handler_remove_current(void);

VUK_C_END
