/* Faders (slider position, decibels and multiplier along one of three curves) and volume meters
 * (RMS, peak and input peak per channel, in dB). */
#pragma once

#include "util/c99defs.h"
#include "vuk-defs.h"
#include "media-io/audio-io.h"

VUK_C_BEGIN

enum vuk_fader_type {
	VUK_FADER_CUBIC = 0,
	VUK_FADER_IEC = 1, /* the piecewise-linear meter scale */
	VUK_FADER_LOG = 2,
};

enum vuk_peak_meter_type {
	SAMPLE_PEAK_METER = 0,
	TRUE_PEAK_METER = 1,
};

typedef struct vuk_fader vuk_fader_t;
typedef struct vuk_volmeter vuk_volmeter_t;

typedef void (*vuk_fader_changed_t)(void *param, float db);
typedef void (*vuk_volmeter_updated_t)(void *param, const float magnitude[MAX_AUDIO_CHANNELS],
				       const float peak[MAX_AUDIO_CHANNELS],
				       const float input_peak[MAX_AUDIO_CHANNELS]);

/* 20·log10(mul); 0 gives minus infinity. */
EXPORT float vuk_mul_to_db(float mul);
/* 10^(db/20); a value that is not finite gives 0. */
EXPORT float vuk_db_to_mul(float db);

EXPORT vuk_fader_t *vuk_fader_create(enum vuk_fader_type type);
EXPORT void vuk_fader_destroy(vuk_fader_t *fader);
EXPORT bool vuk_fader_set_db(vuk_fader_t *fader, const float db);
EXPORT float vuk_fader_get_db(vuk_fader_t *fader);
EXPORT bool vuk_fader_set_deflection(vuk_fader_t *fader, const float def);
EXPORT float vuk_fader_get_deflection(vuk_fader_t *fader);
EXPORT bool vuk_fader_set_mul(vuk_fader_t *fader, const float mul);
EXPORT float vuk_fader_get_mul(vuk_fader_t *fader);
EXPORT float (*vuk_fader_db_to_def(vuk_fader_t *fader))(float);
/* The fader follows the source's volume and sets it; it holds no reference, and the source's
 * "destroy" detaches it. */
EXPORT bool vuk_fader_attach_source(vuk_fader_t *fader, vuk_source *source);
EXPORT void vuk_fader_detach_source(vuk_fader_t *fader);
EXPORT void vuk_fader_add_callback(vuk_fader_t *fader, vuk_fader_changed_t callback, void *param);
EXPORT void vuk_fader_remove_callback(vuk_fader_t *fader, vuk_fader_changed_t callback, void *param);

EXPORT vuk_volmeter_t *vuk_volmeter_create(enum vuk_fader_type type);
EXPORT void vuk_volmeter_destroy(vuk_volmeter_t *volmeter);
EXPORT void vuk_volmeter_set_peak_meter_type(vuk_volmeter_t *volmeter, enum vuk_peak_meter_type peak_meter_type);
/* The meter measures every block the source outputs, scaled by the source's volume. */
EXPORT bool vuk_volmeter_attach_source(vuk_volmeter_t *volmeter, vuk_source *source);
EXPORT void vuk_volmeter_detach_source(vuk_volmeter_t *volmeter);
EXPORT void vuk_volmeter_add_callback(vuk_volmeter_t *volmeter, vuk_volmeter_updated_t callback, void *param);
/* The fewer of the attached source's channels (0 without a source) and the core audio's (2 without
 * audio). */
EXPORT int vuk_volmeter_get_nr_channels(vuk_volmeter_t *volmeter);
EXPORT void vuk_volmeter_remove_callback(vuk_volmeter_t *volmeter, vuk_volmeter_updated_t callback, void *param);

VUK_C_END
