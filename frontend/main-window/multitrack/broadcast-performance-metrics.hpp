// Broadcast performance metrics of a multitrack stream: when each video keyframe was captured,
// encoded and sent, and how many frames were rendered, lagged, skipped, dropped and sent since the
// previous one, appended to the keyframe as SEI messages (H.264, HEVC) or metadata OBUs (AV1).
#pragma once

#include "libvuk/vuk-encoder.h"
#include "libvuk/vuk-output.h"

// The stream output's packet callback; the parameter is unused.
void bpm_inject(vuk_output *output, vuk_encoder_packet *packet, encoder_packet_timing *timing, void *param);
// Frees what was kept for the output; call it once the callback is removed.
void bpm_remove_output(vuk_output *output);
