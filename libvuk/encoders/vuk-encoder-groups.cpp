// Encoder groups start on one frame: the first frame time after every member started. A group holds
// one strong reference per member and may free itself once its last started member stops.
#include "vuk-encoder-internal.hpp"

namespace {

// With the group's lock held; the lock is released before the group goes.
void free_encoder_group(vuk_encoder_group *group, mutex_lock &lock)
{
	// The members are moved out while the lock is held, so the group lists nobody from here on.
	// The pointers stay valid because the group's strong references now belong to this local list
	// until the second loop gives them back.
	std::vector<vuk_encoder *> members = std::move(group->members);
	for (vuk_encoder *member : members)
		member->encoder_group = nullptr;
	lock.unlock();
	for (vuk_encoder *member : members)
		vuk_encoder_release(member);
	vuk_delete(group);
}

} // namespace

vuk_encoder_group *vuk_encoder_group_create(void)
{
	return vuk_new<vuk_encoder_group>();
}

bool vuk_encoder_set_group(vuk_encoder *encoder, vuk_encoder_group *group)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_set_group", "encoder"))
		return false;
	// An active encoder has already been counted in its group's started total, so changing groups
	// now would leave that total wrong.
	if (encoder->active) {
		blog(LOG_ERROR, "vuk_encoder_set_group: encoder '%s' is already active", encoder->context.name);
		return false;
	}
	if (group && group != encoder->encoder_group) {
		// Checked before leaving the old group, so that a refusal changes nothing.
		mutex_lock lock(&group->mutex);
		if (group->num_encoders_started) {
			blog(LOG_ERROR, "vuk_encoder_set_group: specified group has started encoders");
			return false;
		}
	}
	// The new group's reference is taken before the old group is left. If the encoder is already
	// going away this fails and the old membership stays as it was. A null group needs no
	// reference and only leaves.
	vuk_encoder *reference = group ? vuk_encoder_get_ref(encoder) : nullptr;
	if (group && !reference)
		return false;
	if (vuk_encoder_group *old = encoder->encoder_group) {
		mutex_lock lock(&old->mutex);
		// The old group refuses too once any member runs, and the unused new reference is handed
		// back.
		if (old->num_encoders_started) {
			blog(LOG_ERROR, "vuk_encoder_set_group: encoder '%s' existing group has started encoders",
			     encoder->context.name);
			lock.unlock();
			vuk_encoder_release(reference);
			return false;
		}
		auto it = std::find(old->members.begin(), old->members.end(), encoder);
		if (it != old->members.end())
			old->members.erase(it);
		encoder->encoder_group = nullptr;
		lock.unlock();
		// This gives back the old group's reference. When the same group is passed again, the
		// encoder leaves and rejoins at the end of the list, with the reference taken above
		// keeping it alive in between.
		vuk_encoder_release(encoder);
	}
	if (!group)
		return true;
	mutex_lock lock(&group->mutex);
	// The group now owns the reference; leaving the group or free_encoder_group releases it.
	group->members.push_back(reference);
	encoder->encoder_group = group;
	return true;
}

void vuk_encoder_group_destroy(vuk_encoder_group *group)
{
	if (!group)
		return;
	mutex_lock lock(&group->mutex);
	if (group->num_encoders_started) {
		// A running group is only marked here, and encoder_group_free_if_done frees it after the
		// last started member has stopped.
		group->destroy_on_stop = true;
		return;
	}
	free_encoder_group(group, lock);
}

void encoder_group_free_if_done(vuk_encoder_group *group)
{
	// The group must not be null, and the caller must not touch it afterwards, as it may be gone.
	mutex_lock lock(&group->mutex);
	if (group->destroy_on_stop && !group->num_encoders_started)
		free_encoder_group(group, lock);
}

void encoder_group_member_started(vuk_encoder *encoder)
{
	vuk_encoder_group *group = encoder->encoder_group;
	if (!group)
		return;
	mutex_lock lock(&group->mutex);
	// With three members, the first two starts only count 1 and 2; the third makes 3 equal 3 and
	// queues the group for a timestamp.
	if (++group->num_encoders_started == group->members.size())
		vuk_encoder_group_ready(encoder);
}

void encoder_group_member_stopped(vuk_encoder *encoder)
{
	vuk_encoder_group *group = encoder->encoder_group;
	if (!group)
		return;
	mutex_lock lock(&group->mutex);
	// The zero check keeps the unsigned count from wrapping. The last stop clears the timestamp,
	// so the next run waits for a new common frame.
	if (group->num_encoders_started && --group->num_encoders_started == 0)
		group->start_timestamp = 0;
}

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
		// The queue holds weak references, so an encoder destroyed since it was queued gives null
		// and is skipped.
		vuk_encoder *encoder = vuk_weak_encoder_get_encoder(weak);
		vuk_weak_encoder_release(weak);
		if (!encoder)
			continue;
		if (vuk_encoder_group *group = encoder->encoder_group) {
			mutex_lock group_lock(&group->mutex);
			// The count is tested again because a member may have stopped since the group was
			// queued. A timestamp already set is kept, so a restarted member does not move the
			// start.
			if (group->num_encoders_started >= group->members.size() && !group->start_timestamp)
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
