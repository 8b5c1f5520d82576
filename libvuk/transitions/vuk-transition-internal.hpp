// The transition part of a source record and the steps of it that the source's creation, tick,
// tree walks, destruction and saved form call.
#pragma once

#include "vuk-defs.h"
#include "vuk-data.h"
#include "graphics/graphics.h"
#include "graphics/matrix4.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

struct vuk_transition_state {
	uint64_t start_time;
	uint64_t duration;
	// Guards the render targets; a swap holds it from begin to end.
	pthread_mutex_t texture_mutex;
	gs_texrender *texrender[2];
	// Guards the sides, their active flags, the running flags, the mode and the manual values.
	pthread_mutex_t mutex;
	int mutexes_made;
	vuk_source *sources[2];
	float manual_clamp;
	float manual_torque;
	float manual_target;
	float manual_val;
	std::atomic<bool> transitioning_video;
	std::atomic<bool> transitioning_audio;
	bool source_active[2];
	uint32_t alignment;
	uint32_t cx;
	uint32_t cy;
	uint32_t fixed_duration;
	bool use_fixed_duration;
	int32_t mode;
	int32_t scale_type;
	matrix4 matrices[2];
};

// Creation: both locks and both render targets; false when any could not be made.
bool transition_init(vuk_source *transition);
// Final free: the locks, and the render targets inside the graphics context.
void transition_free(vuk_source *transition);
// The per-frame step of the video tick: size, placement, manual position, the end of a run whose
// time is up, render targets.
void transition_tick(vuk_source *transition, float seconds);
// Calls back with (transition, A) then (transition, B), under the transition mutex.
void transition_enum_sources(vuk_source *transition, void (*callback)(vuk_source *, vuk_source *, void *), void *param);
// The saved keys, written and read by the saved form of sources.
EXPORT void transition_save(vuk_source *transition, vuk_data *data);
EXPORT void transition_load(vuk_source *transition, vuk_data *data);

// Shared by the transition's files.
bool transition_valid(const vuk_source *transition, const char *function);
// Position at a system time: the manual position, or the share of the duration that passed.
float transition_position_at(const vuk_source *transition, uint64_t t);
// B becomes A; the caller holds the transition mutex.
void transition_hand_over(vuk_source *transition);
void transition_update_size(vuk_source *transition);
void transition_update_matrix(vuk_source *transition, int side);
// The run ended: the type's stop callback, then the stop signals.
void transition_stopped(vuk_source *transition);
// The tick's end of a run whose position reached 1 at this frame's time: its video part, and the
// whole run when its sound is done or nothing mixes it. Drawn or not, the run ends on time.
void transition_end_finished_picture(vuk_source *transition);
