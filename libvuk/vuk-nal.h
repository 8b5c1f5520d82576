/* Start codes of Annex B streams (H.264 and HEVC): where the next NAL unit begins. */
#pragma once

#include "util/c99defs.h"

#include <stdint.h>
#include <stddef.h>

VUK_C_BEGIN

/* The first start code at or after start that a byte follows, from its first zero (a four-byte code
 * included); end when there is none. */
EXPORT const uint8_t *vuk_nal_find_startcode(const uint8_t *start, const uint8_t *end);

VUK_C_END
