// What files that do not include the source record reach in it: the object header, the type
// record, the video and transition parts and a few states.
#pragma once

#include "vuk-source.h"

#include <cstdint>

struct vuk_context_data;
struct vuk_weak_ref;
struct vuk_source_video_state;
struct vuk_transition_state;
struct audio_monitor;

vuk_context_data *vuk_source_context(vuk_source *source);
const vuk_context_data *vuk_source_context(const vuk_source *source);
// The type record the source was made from.
const vuk_source_info *vuk_source_type_info(const vuk_source *source);
vuk_source_video_state &vuk_source_video(vuk_source *source);
const vuk_source_video_state &vuk_source_video(const vuk_source *source);
// Sources of kind transition only.
vuk_transition_state &vuk_source_transition(vuk_source *source);
const vuk_transition_state &vuk_source_transition(const vuk_source *source);
// The weak reference of the canvas the source is named in; null outside any canvas.
vuk_weak_ref *&vuk_source_canvas_link(vuk_source *source);
// The monitor that plays the source's audio; null while monitoring is off.
audio_monitor *&vuk_source_monitor(vuk_source *source);
// Set once the last strong reference is gone and the destroy runs.
bool vuk_source_destroying(const vuk_source *source);
// An audio input met again in another branch of a tree, which the mix hears as its own root and
// the composites above it leave out.
bool vuk_source_audio_duplicated(const vuk_source *source);
// Changes whenever the source's own picture may have changed.
uint64_t vuk_source_picture_serial(const vuk_source *source);
