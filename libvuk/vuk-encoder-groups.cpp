// Encoder groups start on one frame: the first frame time after every member started.
#include "vuk-internal.hpp"
#include "vuk-encoder.h"

// Encoders queue here as weak references under encoder_group_mutex until vuk_stamp_encoder_groups
// drains the list with a frame time, or vuk_free_ready_encoder_groups drops it unstamped. Both
// empty the list, so a queued reference is released once.
void vuk_encoder_group_ready(vuk_encoder *encoder)
{
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.encoder_group_mutex);
	state.ready_encoder_groups.push_back(vuk_encoder_get_weak_encoder(encoder));
}

void vuk_stamp_encoder_groups(uint64_t video_time)
{
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.encoder_group_mutex);
	for (vuk_weak_encoder *weak : state.ready_encoder_groups) {
		vuk_encoder *encoder = vuk_weak_encoder_get_encoder(weak);
		vuk_weak_encoder_release(weak);
		// The queue does not keep an encoder alive, so it may be gone by now.
		if (!encoder)
			continue;
		if (vuk_encoder_group *group = encoder->encoder_group) {
			mutex_lock group_lock(&group->mutex);
			// Zero means unset, so a group queued twice keeps its first time: stamped 5000, it
			// ignores 6000.
			if (group->num_encoders_started >= group->num_encoders && !group->start_timestamp)
				group->start_timestamp = video_time;
		}
		vuk_encoder_release(encoder);
	}
	state.ready_encoder_groups.clear();
}

void vuk_free_ready_encoder_groups(void)
{
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.encoder_group_mutex);
	for (vuk_weak_encoder *weak : state.ready_encoder_groups)
		vuk_weak_encoder_release(weak);
	state.ready_encoder_groups.clear();
}
