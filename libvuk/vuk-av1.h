/* AV1 bitstream helpers for encoder and output plug-ins: keyframes, sequence headers and metadata
 * OBUs. */
#pragma once

#include "util/c99defs.h"

#include <stdint.h>
#include <stddef.h>

VUK_C_BEGIN

#define VUK_AV1_METADATA_TYPE_ITUT_T35 4

/* Whether the first frame or frame header is a shown key frame. */
EXPORT bool vuk_av1_keyframe(const uint8_t *data, size_t size);
/* Copies every OBU to the packet buffer, sequence headers and metadata to the header buffer as well;
 * new buffers (bfree) or null. */
EXPORT void vuk_extract_av1_headers(const uint8_t *data, size_t size, uint8_t **new_packet_data,
				    size_t *new_packet_size, uint8_t **header_data, size_t *header_size);
/* A new metadata OBU around the payload (bfree), also stored in out and out_size. */
EXPORT uint8_t *metadata_obu(const uint8_t *payload, size_t size, uint8_t **out, size_t *out_size,
			     uint8_t metadata_type);
EXPORT uint8_t *metadata_obu_itu_t35(const uint8_t *payload, size_t size, uint8_t **out, size_t *out_size);

VUK_C_END
