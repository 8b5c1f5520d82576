/* A serializer that writes into a growable byte array owned by the caller. */
#pragma once

#include "c99defs.h"
#include "darray.h"
#include "serializer.h"

VUK_C_BEGIN

struct array_output_data {
	DARRAY(uint8_t) bytes;
	/* Where the next write goes; never beyond bytes.num, so writes there overwrite. */
	size_t cur_pos;
};

EXPORT void array_output_serializer_init(struct serializer *s, struct array_output_data *data);
/* Frees the bytes; cur_pos is left as it was. */
EXPORT void array_output_serializer_free(struct array_output_data *data);
/* Empties the array for reuse, keeping its storage. */
EXPORT void array_output_serializer_reset(struct array_output_data *data);

VUK_C_END
