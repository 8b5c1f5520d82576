/* Child processes whose standard output or input is a pipe, with their error output kept apart. */
#pragma once

#include "c99defs.h"

VUK_C_BEGIN

typedef struct os_process_args os_process_args_t;
typedef struct os_process_pipe os_process_pipe_t;

/* A null-terminated argument vector whose first element is the program. */
EXPORT os_process_args_t *os_process_args_create(const char *program);
EXPORT void os_process_args_add_arg(os_process_args_t *args, const char *arg);
EXPORT void os_process_args_add_argf(os_process_args_t *args, const char *format, ...) PRINTFATTR(2, 3);
/* The vector belongs to args and changes with the next added argument. */
EXPORT char **os_process_args_get_argv(const os_process_args_t *args);
EXPORT size_t os_process_args_get_argc(const os_process_args_t *args);
EXPORT void os_process_args_destroy(os_process_args_t *args);

/* type "r": the parent reads the child's output; "w": the parent writes its input.
 * The command line runs through /bin/sh -c; create2 runs the argument vector itself, without a shell. */
/* The running child's pipe (end it with os_process_pipe_destroy), or null when it cannot start. */
EXPORT os_process_pipe_t *os_process_pipe_create(const char *cmd_line, const char *type);
EXPORT os_process_pipe_t *os_process_pipe_create2(const os_process_args_t *args, const char *type);
/* Closes the pipes, waits for the child and answers its exit code. */
EXPORT int os_process_pipe_destroy(os_process_pipe_t *pipe);

/* Bytes moved; 0 at the end of the stream, on failure or for the wrong direction. */
EXPORT size_t os_process_pipe_read(os_process_pipe_t *pipe, uint8_t *data, size_t size);
EXPORT size_t os_process_pipe_read_err(os_process_pipe_t *pipe, uint8_t *data, size_t size);
EXPORT size_t os_process_pipe_write(os_process_pipe_t *pipe, const uint8_t *data, size_t size);

VUK_C_END
