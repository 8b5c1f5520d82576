/* H.264 bitstream helpers for encoder and output plug-ins: keyframes, drop priorities,
 * length-prefixed units, parameter sets and the avcC decoder configuration record. */
#pragma once

#include "util/c99defs.h"

#include <stdint.h>
#include <stddef.h>

VUK_C_BEGIN

struct vuk_encoder_packet;

/* Drop priorities of packets: a higher value is more important to keep. */
enum vuk_nal_priority {
	VUK_NAL_PRIORITY_DISPOSABLE = 0,
	VUK_NAL_PRIORITY_LOW = 1,
	VUK_NAL_PRIORITY_HIGH = 2,
	VUK_NAL_PRIORITY_HIGHEST = 3,
};

EXPORT const uint8_t *vuk_avc_find_startcode(const uint8_t *start, const uint8_t *end);
/* Whether the first slice is an IDR slice. */
EXPORT bool vuk_avc_keyframe(const uint8_t *data, size_t size);
/* Fills avc_packet with length-prefixed units in a counted buffer; release it with
 * vuk_encoder_packet_release. */
EXPORT void vuk_parse_avc_packet(struct vuk_encoder_packet *avc_packet, const struct vuk_encoder_packet *src);
EXPORT int vuk_parse_avc_packet_priority(const struct vuk_encoder_packet *packet);
/* Splits a packet into its parameter sets, its SEI and the rest, each a new buffer (bfree) or null. */
EXPORT void vuk_extract_avc_headers(const uint8_t *packet, size_t size, uint8_t **new_packet_data,
				    size_t *new_packet_size, uint8_t **header_data, size_t *header_size,
				    uint8_t **sei_data, size_t *sei_size);
/* The avcC record of the stream's last SPS and PPS in a new buffer (bfree); 0 on failure. */
EXPORT size_t vuk_parse_avc_header(uint8_t **header, const uint8_t *data, size_t size);

VUK_C_END
