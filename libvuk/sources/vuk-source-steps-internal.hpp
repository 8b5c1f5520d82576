// The steps of sources that files across the library share: type lookup, creation and
// destruction, signals, audio hotkeys, capture callbacks, deferred updates and activation.
#pragma once

#include "vuk.h"
#include "media-io/audio-io.h"

const vuk_source_info *get_source_info(const char *id);

EXPORT vuk_source *create_source_object(const char *id, const char *name, const char *uuid, vuk_data *settings,
					vuk_data *hotkey_data, bool is_private, uint32_t last_vuk_ver,
					vuk_canvas *canvas);
EXPORT void vuk_source_destroy(vuk_source *source);
// Adds the source signal declarations; false when any failed (each failure is logged).
bool add_source_signals(vuk_source *source);
// Emits a source event: the core's signal (public sources only) first, then the source's own;
// either name may be null.
EXPORT void emit_source_signal(vuk_source *source, const char *core_signal, const char *source_signal);
// Registers the mute pair and the push-to-mute and push-to-talk hotkeys of a public audio input.
void register_audio_hotkeys(vuk_source *source);
void unregister_audio_hotkeys(vuk_source *source);
// The user-facing mute of a block delivered now: the user's mute, push-to-mute, push-to-talk or a
// disabled source.
EXPORT bool source_block_muted(vuk_source *source, uint64_t now);
// Hands a block to the capture callbacks, last added first.
EXPORT void source_call_audio_capture_callbacks(vuk_source *source, const struct audio_data *block, bool muted);
// Runs a video source's deferred update on the graphics thread's tick.
void source_apply_deferred_update(vuk_source *source);
void vuk_source_deactivate(vuk_source *source, int type);
void vuk_source_activate(vuk_source *source, int type);
