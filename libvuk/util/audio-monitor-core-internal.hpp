// What a monitor reads of the core and of its source beyond the public calls; the core's side
// defines these, since the core's global and the audio namespace cannot meet in one file.
#pragma once

#include "../vuk-defs.h"
#include "../media-io/audio-io.h"

#include <cstddef>
#include <cstdint>

struct audio_monitor;

// Copies the core's monitoring device id; false when none is set.
bool audio_monitor_core_device_id(char *id, size_t size);
// The same without waiting: false also while another thread holds the monitoring lock.
bool audio_monitor_core_try_device_id(char *id, size_t size);
// Rate and speaker layout of the core's audio output; false when there is none.
bool audio_monitor_core_format(uint32_t &samples_per_sec, speaker_layout &speakers);
void audio_monitor_core_add(audio_monitor *monitor);
void audio_monitor_core_remove(audio_monitor *monitor);
// Puts `fresh` in the place of `old`, in the core's list and as its source's monitor.
void audio_monitor_core_replace(audio_monitor *old, audio_monitor *fresh, vuk_source *source);
int64_t audio_monitor_source_sync_offset(const vuk_source *source);
