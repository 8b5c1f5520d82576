// The audio part of the core: buffering limits of the last reset, the deduplication source and
// the state the core audio mix keeps from block to block.
#pragma once

#include "vuk-defs.h"
#include "media-io/audio-io.h"
#include "util/circbuf.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Closed and freed by shutdown after the video part.
void vuk_close_audio(void);
void vuk_free_audio(void);

// Stands in for the audio reset in tests: the core's audio output and the monitoring device id
// (null for none) that monitors read.
EXPORT void vuk_set_audio_monitoring_for_tests(audio_t *output, const char *device_id);
// Each audio start plays monitors to the system's default device again.
void vuk_audio_monitoring_start(void);

struct audio_block_range {
	uint64_t start;
	uint64_t end;
};

struct vuk_audio_state {
	uint16_t max_buffering_ticks = 45;
	bool fixed_buffering = false;
	bool dedup_connected = false;
	vuk_source *dedup_source = nullptr;

	// Block to block, on the audio thread only.
	uint32_t samples_per_sec = 0;
	size_t channels = 0;
	std::vector<vuk_source *> render_order;
	// Sources whose buses are added into the mix; held through the render order.
	std::vector<vuk_source *> root_nodes;
	uint64_t buffered_ts = 0;
	struct circbuf buffered_timestamps = {};
	uint64_t buffering_wait_ticks = 0;
	int total_buffering_ticks = 0;
};

// The input callback of the core audio output.
EXPORT bool core_audio_render(void *param, uint64_t start_ts, uint64_t end_ts, uint64_t *new_ts, uint32_t active_mixers,
			      struct audio_output_data *mixes);
// Tests call the mix without the audio thread: this resets the state a reset would, for stereo.
EXPORT void vuk_audio_mix_prepare_for_tests(uint32_t samples_per_sec, uint16_t max_buffering_ticks,
					    bool fixed_buffering);
// Frees what the mix kept between blocks.
void vuk_audio_mix_free(void);
