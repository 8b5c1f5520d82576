/* A file output serializer whose writes are queued in memory and written to disk by its own
 * I/O thread, so that a real-time caller never waits for the disk below the queue limit. */
#pragma once

#include "c99defs.h"
#include "serializer.h"

VUK_C_BEGIN

/* max_bufsize 0 means 256 MiB of queue, chunk_size 0 means 1 MiB chunks. False when the file
 * or the I/O thread cannot be made; otherwise free it with buffered_file_serializer_free. */
EXPORT bool buffered_file_serializer_init(struct serializer *s, const char *path, size_t max_bufsize,
					  size_t chunk_size);
EXPORT bool buffered_file_serializer_init_defaults(struct serializer *s, const char *path);
/* Writes everything still queued, ends the I/O thread and closes the file. */
EXPORT void buffered_file_serializer_free(struct serializer *s);

VUK_C_END
