// The source record's parts and states for the files that do not include the record.
#include "vuk-source-access.hpp"
#include "vuk-source-internal.hpp"

// Gives the address of a part inside the record, not a copy, so it lives as long as the source
// does. These accessors do not test the source; the caller must pass a non-null one.
vuk_context_data *vuk_source_context(vuk_source *source)
{
	return &source->context;
}

const vuk_context_data *vuk_source_context(const vuk_source *source)
{
	return &source->context;
}

const vuk_source_info *vuk_source_type_info(const vuk_source *source)
{
	return &source->info;
}

vuk_source_video_state &vuk_source_video(vuk_source *source)
{
	return source->video;
}

const vuk_source_video_state &vuk_source_video(const vuk_source *source)
{
	return source->video;
}

vuk_transition_state &vuk_source_transition(vuk_source *source)
{
	return source->transition;
}

const vuk_transition_state &vuk_source_transition(const vuk_source *source)
{
	return source->transition;
}

// Returns the pointer field itself by reference, so a caller can replace the link as well as read
// it. Assigning does not release the old reference; that is left to the caller.
vuk_weak_ref *&vuk_source_canvas_link(vuk_source *source)
{
	return source->canvas;
}

audio_monitor *&vuk_source_monitor(vuk_source *source)
{
	return source->monitor;
}

bool vuk_source_destroying(const vuk_source *source)
{
	return source->destroying.load();
}

bool vuk_source_audio_duplicated(const vuk_source *source)
{
	return source->audio_is_duplicated;
}

uint64_t vuk_source_picture_serial(const vuk_source *source)
{
	return source->picture_serial.load();
}
