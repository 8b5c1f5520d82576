// Pausing an output: a window cut out of its media between two video frame boundaries, kept by the
// output for raw media and by every encoder of an encoded output.
#include "vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"
#include "util/platform.h"

namespace {

// The encoders of the output's occupied slots, video 0 to 9 then audio 0 to 5: the lock order.
std::vector<vuk_encoder *> pause_encoders(const vuk_output *output, bool *has_video)
{
	std::vector<vuk_encoder *> encoders;
	// Video slots go in first, so front() is a video encoder whenever has_video is true;
	// pause_encoder_tracks takes its frame grid from it.
	for (vuk_encoder *encoder : output->video_encoders)
		if (encoder)
			encoders.push_back(encoder);
	*has_video = !encoders.empty();
	for (vuk_encoder *encoder : output->audio_encoders)
		if (encoder)
			encoders.push_back(encoder);
	return encoders;
}

// Both ends must be zero. A closed window stays set until its last frame has come, as
// on_raw_video_frame shows for raw media, so a new pause is refused until then.
bool window_can_open(const vuk_encoder_pause &pause)
{
	return !pause.pause_start && !pause.pause_end;
}

bool window_can_close(const vuk_encoder_pause &pause)
{
	return pause.pause_start && !pause.pause_end;
}

void open_window(vuk_encoder_pause &pause, uint64_t boundary)
{
	pause.pause_start = boundary;
}

void close_window(vuk_encoder_pause &pause, uint64_t boundary)
{
	pause.pause_end = boundary;
	// The offset grows only on closing: a window from 1040 to 1100 adds 60. Both ends stay set,
	// since frames inside the window may still arrive.
	pause.ts_offset += boundary - pause.pause_start;
}

// Every encoder gets the same boundary, or none changes.
bool pause_encoder_tracks(vuk_output *output, bool pause)
{
	bool has_video = false;
	const std::vector<vuk_encoder *> encoders = pause_encoders(output, &has_video);
	// The records stay locked from the first check to the last change, so none can change in
	// between and leave the tracks cut differently.
	for (vuk_encoder *encoder : encoders)
		pthread_mutex_lock(&encoder->pause.mutex);
	bool changed = false;
	// With audio encoders alone there is no video timestamp to place a boundary by, and the call
	// returns false.
	if (has_video) {
		const uint64_t boundary = next_pause_boundary(&encoders.front()->pause);
		changed = true;
		for (vuk_encoder *encoder : encoders)
			changed =
				changed && (pause ? window_can_open(encoder->pause) : window_can_close(encoder->pause));
		for (vuk_encoder *encoder : encoders) {
			if (!changed)
				break;
			encoder->paused = pause;
			if (pause)
				open_window(encoder->pause, boundary);
			else
				close_window(encoder->pause, boundary);
		}
	}
	for (auto it = encoders.rbegin(); it != encoders.rend(); ++it)
		pthread_mutex_unlock(&(*it)->pause.mutex);
	return changed;
}

bool pause_raw(vuk_output *output, bool pause)
{
	mutex_lock lock(&output->pause.mutex);
	const uint64_t boundary = next_pause_boundary(&output->pause);
	if (pause ? !window_can_open(output->pause) : !window_can_close(output->pause))
		return false;
	if (pause)
		open_window(output->pause, boundary);
	else
		close_window(output->pause, boundary);
	return true;
}

} // namespace

uint64_t pause_boundary(uint64_t last_video_ts, uint64_t now, uint64_t interval)
{
	// For last 1000, now 1025 and interval 10, distance is 45 and the result 1040. A now slightly
	// before last also works, because adding two intervals undoes the unsigned wrap. The interval
	// must not be zero; vuk_output_pause refuses that beforehand.
	const uint64_t distance = now - last_video_ts + 2 * interval;
	return last_video_ts + distance - distance % interval;
}

uint64_t next_pause_boundary(const vuk_encoder_pause *pause)
{
	return pause_boundary(pause->last_video_ts, os_gettime_ns(), vuk_get_frame_interval_ns());
}

bool vuk_output_pause(vuk_output *output, bool pause)
{
	if (!vuk_ptr_valid(output, "vuk_output_pause", "output"))
		return false;
	// Without video there is no frame grid to cut on.
	if (!(output->info.flags & VUK_OUTPUT_CAN_PAUSE) || !output->active || vuk_get_frame_interval_ns() == 0)
		return false;
	if (output->paused == pause)
		return true;
	const bool changed = output_is_encoded(output) ? pause_encoder_tracks(output, pause) : pause_raw(output, pause);
	if (changed) {
		output->paused = pause;
		emit_output_signal(output, pause ? "pause" : "unpause");
		blog(LOG_INFO, "output %s %spaused", output->context.name, pause ? "" : "un");
	}
	return changed;
}

bool vuk_output_paused(const vuk_output *output)
{
	return vuk_ptr_valid(output, "vuk_output_paused", "output") && output->paused;
}

uint64_t vuk_output_get_pause_offset(vuk_output *output)
{
	if (!vuk_ptr_valid(output, "vuk_output_get_pause_offset", "output"))
		return 0;
	// The total lacks a pause that is still open. pause_encoder_tracks adds to the encoders'
	// records, not to this one.
	mutex_lock lock(&output->pause.mutex);
	return output->pause.ts_offset;
}
