// A seam for tests of the buffered file writer: holds its I/O thread back, so that writers fill
// the queue and must wait for room whatever the disk's speed.
#pragma once

#include "serializer.h"

// While held, the I/O thread takes nothing from the queue; freeing the serializer releases it.
// Only tests call it.
extern "C" EXPORT void buffered_file_serializer_hold_io(struct serializer *s, bool hold);
