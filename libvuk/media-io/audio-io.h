/* The raw audio pipe: its thread wakes every 1024 frames of audio time, has the input fill six mix
 * buses, clamps them and hands each bus to its consumers, converted where they asked. */
#pragma once

#include "audio-resampler.h"

VUK_C_BEGIN

#define AUDIO_OUTPUT_SUCCESS 0
#define AUDIO_OUTPUT_INVALIDPARAM -1
#define AUDIO_OUTPUT_FAIL -2

struct audio_data {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t frames;
	uint64_t timestamp;
};

struct audio_output_data {
	float *data[MAX_AUDIO_CHANNELS];
};

/* Mixes one block into mixes[bus].data[plane]; writes the block's timestamp; false delivers nothing. */
typedef bool (*audio_input_callback_t)(void *param, uint64_t start_ts, uint64_t end_ts, uint64_t *new_ts,
				       uint32_t active_mixers, struct audio_output_data *mixes);

struct audio_output_info {
	const char *name; /* not copied */
	uint32_t samples_per_sec;
	enum audio_format format;
	enum speaker_layout speakers;
	audio_input_callback_t input_callback;
	void *input_param;
};

/* Zero rate, format or speakers take the output's. */
struct audio_convert_request {
	uint32_t samples_per_sec;
	enum audio_format format;
	enum speaker_layout speakers;
	bool allow_clipping; /* the consumer reads the unclamped copy */
};

typedef void (*audio_output_callback_t)(void *param, size_t mix_idx, struct audio_data *data);

typedef struct audio_output audio_t;

EXPORT int audio_output_open(audio_t **audio, const struct audio_output_info *info);
EXPORT void audio_output_close(audio_t *audio);

EXPORT bool audio_output_connect(audio_t *audio, size_t mix_idx, const struct audio_convert_request *conversion,
				 audio_output_callback_t callback, void *param);
EXPORT void audio_output_disconnect(audio_t *audio, size_t mix_idx, audio_output_callback_t callback, void *param);

EXPORT bool audio_output_active(const audio_t *audio);

EXPORT size_t audio_output_get_block_size(const audio_t *audio);
EXPORT size_t audio_output_get_planes(const audio_t *audio);
EXPORT size_t audio_output_get_channels(const audio_t *audio);
EXPORT uint32_t audio_output_get_sample_rate(const audio_t *audio);
EXPORT const struct audio_output_info *audio_output_get_info(const audio_t *audio);

VUK_C_END
