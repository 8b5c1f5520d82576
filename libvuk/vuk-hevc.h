/* HEVC bitstream helpers for encoder and output plug-ins: keyframes, drop priorities,
 * length-prefixed units and parameter sets. */
#pragma once

#include "util/c99defs.h"

#include <stdint.h>
#include <stddef.h>

VUK_C_BEGIN

struct vuk_encoder_packet;

/* Whether the first picture unit is an IRAP picture. */
EXPORT bool vuk_hevc_keyframe(const uint8_t *data, size_t size);
EXPORT void vuk_parse_hevc_packet(struct vuk_encoder_packet *hevc_packet, const struct vuk_encoder_packet *src);
EXPORT int vuk_parse_hevc_packet_priority(const struct vuk_encoder_packet *packet);
EXPORT void vuk_extract_hevc_headers(const uint8_t *packet, size_t size, uint8_t **new_packet_data,
				     size_t *new_packet_size, uint8_t **header_data, size_t *header_size,
				     uint8_t **sei_data, size_t *sei_size);

VUK_C_END
