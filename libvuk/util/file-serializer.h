/* Serializers over a file opened by UTF-8 path; the safe output one writes under a temporary
 * name and puts the file in place when it is freed. */
#pragma once

#include "c99defs.h"
#include "serializer.h"

VUK_C_BEGIN

/* Each init answers false when the file cannot be opened; a serializer that was set up is freed
 * with its own free call. */
EXPORT bool file_input_serializer_init(struct serializer *s, const char *path);
EXPORT void file_input_serializer_free(struct serializer *s);

EXPORT bool file_output_serializer_init(struct serializer *s, const char *path);
/* Writes path + temp_ext; freeing replaces path with it in one rename, but only when every
 * write, the flush and the close succeeded. Otherwise the old file stays and an error is logged. */
EXPORT bool file_output_serializer_init_safe(struct serializer *s, const char *path, const char *temp_ext);
EXPORT void file_output_serializer_free(struct serializer *s);

VUK_C_END
