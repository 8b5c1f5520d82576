// The output's internal calls between its files: the run's start and stop, raw media, the packet
// receivers and the interleaver.
#pragma once

#include "core/vuk-internal.hpp"
#include "vuk-encoder.h"

inline bool output_is_encoded(const vuk_output *output)
{
	return (output->info.flags & VUK_OUTPUT_ENCODED) != 0;
}

inline bool output_has_video(const vuk_output *output)
{
	return (output->info.flags & VUK_OUTPUT_VIDEO) != 0;
}

inline bool output_has_audio(const vuk_output *output)
{
	return (output->info.flags & VUK_OUTPUT_AUDIO) != 0;
}

// Visits the encoders of the tracks the output takes, video tracks 0 to 9 and audio tracks 0 to 5,
// audio first when asked.
template <typename Visit> void for_each_track_encoder(const vuk_output *output, bool audio_first, Visit visit)
{
	auto video = [&] {
		if (output_has_video(output))
			for (vuk_encoder *encoder : output->video_encoders)
				if (encoder)
					visit(encoder);
	};
	auto audio = [&] {
		if (output_has_audio(output))
			for (vuk_encoder *encoder : output->audio_encoders)
				if (encoder)
					visit(encoder);
	};
	if (audio_first) {
		audio();
		video();
	} else {
		video();
		audio();
	}
}

// Logs an operation that does not fit the output's kind: " raw", "n encoded", or the missing kind.
void log_output_misuse(const vuk_output *output, const char *operation, const char *kind);
// The misuse checks of most operations; false (after the warning) when refused.
bool output_is_raw_with(const vuk_output *output, const char *operation, uint32_t media_flag);
bool output_is_encoded_with(const vuk_output *output, const char *operation, uint32_t media_flag);

// Emits one of the output's signals with the parameter "output" alone.
EXPORT void emit_output_signal(vuk_output *output, const char *signal);
EXPORT bool output_stop_in_progress(const vuk_output *output);

// Capturing, connecting before data capture, or in a reconnect cycle: a run a stop has to end.
inline bool output_running(const vuk_output *output)
{
	return output->active || output->start_pending || output->reconnecting;
}

// Caption tracks of the video slots (vuk-output-wiring.cpp).
output_caption_track *create_caption_track(void);
void free_caption_track(output_caption_track *track);
void free_caption_texts(output_caption_track *track);

// The run (vuk-output-start.cpp, vuk-output-stop.cpp).
bool output_start_internal(vuk_output *output);
void output_stop_internal(vuk_output *output, bool force, uint64_t timestamp);
// An encoder failed: the output's run ends at once with the given code unless its type reports another.
EXPORT void output_stop_on_encoder_error(vuk_output *output, int code);
void end_data_capture_internal(vuk_output *output, bool signal);
void join_end_data_capture_thread(vuk_output *output);
// The sum over the tracks of twice the longest packet duration by each track's own.
EXPORT size_t interleaver_batch_size(const vuk_output *output, uint32_t fps_num, uint32_t fps_den);
// Logs the frame statistics of a run that ends.
void log_output_statistics(const vuk_output *output);

// Raw media (vuk-output-raw.cpp).
EXPORT void on_raw_video_frame(void *param, struct video_data *frame);
EXPORT void on_raw_audio_block(void *param, size_t mix_idx, struct audio_data *block);
void free_raw_audio_buffers(vuk_output *output);
// The audio format of a raw run: rate, planes and bytes per frame of one plane.
void prepare_raw_audio(vuk_output *output);
void connect_raw_audio(vuk_output *output);
void disconnect_raw_audio(vuk_output *output);

// Packet receivers (vuk-output-interleave.cpp).
EXPORT void forward_encoded_packet(void *param, struct vuk_encoder_packet *packet,
				   struct encoder_packet_timing *timing);
EXPORT void interleave_packets(void *param, struct vuk_encoder_packet *packet, struct encoder_packet_timing *timing);
// Under the interleave lock.
EXPORT void clear_interleave_state(vuk_output *output);
EXPORT void release_interleaved_packets(vuk_output *output);
EXPORT void insert_interleaved_packet(vuk_output *output, const vuk_encoder_packet &packet);
void drop_leading_packets(vuk_output *output, size_t count);

// The start of the interleaved stream (vuk-output-interleave-start.cpp), under the interleave lock.
bool drop_premature_packets(vuk_output *output);
bool align_interleave_start(vuk_output *output);
EXPORT size_t find_interleave_start_index(const vuk_output *output);

// Captions (vuk-output-captions.cpp): under the interleave lock, before the packet callbacks.
struct sei_message;
EXPORT void insert_due_captions(vuk_output *output, struct vuk_encoder_packet *packet);
// Under the caption track's lock.
EXPORT bool add_caption_to_packet(vuk_output *output, struct vuk_encoder_packet *packet);
// One SEI unit of H.264 holding the messages, with emulation prevention; empty when one is empty.
EXPORT std::vector<uint8_t> render_sei(const sei_message *head);

// Reconnecting (vuk-output-reconnect.cpp): how reconnect threads are made and wait, replaceable in
// tests so that no test waits the real back-off.
struct output_reconnect_seam {
	int (*create_thread)(pthread_t *thread, void *(*run)(void *), void *param);
	int (*wait)(os_event *event, uint32_t milliseconds);
	// Until the lost run's end-capture thread has ended; false when a stop cancelled the cycle.
	bool (*wait_for_capture_end)(vuk_output *output);
};
EXPORT extern output_reconnect_seam reconnect_seam;

// The delay queue (vuk-output-delay.cpp).
EXPORT bool output_delay_start(vuk_output *output);
EXPORT void output_delay_packet_received(void *param, struct vuk_encoder_packet *packet,
					 struct encoder_packet_timing *timing);
// A copy of the packet joins the queue, stamped now.
EXPORT void output_delay_queue_packet(vuk_output *output, const struct vuk_encoder_packet *packet,
				      const struct encoder_packet_timing *timing, uint64_t now);
EXPORT bool output_delay_process(vuk_output *output, uint64_t now);
EXPORT void output_delay_clear(vuk_output *output);
// Queues a stop item for the delayed run; the type's stop gets the item's time.
void output_delay_stop(vuk_output *output);
// Arms the delay when data capture begins: the encoders' receiver, given the one behind the queue.
vuk_encoder_packet_callback arm_output_delay(vuk_output *output, vuk_encoder_packet_callback receiver);
// The receiver that packets reach once out of the queue.
vuk_encoder_packet_callback output_packet_receiver(const vuk_output *output);

// Pausing (vuk-output-pause.cpp), with the record's lock held.
EXPORT uint64_t next_pause_boundary(const vuk_encoder_pause *pause);
// The frame boundary on the grid of the last video frame, more than one and at most two intervals
// after now.
EXPORT uint64_t pause_boundary(uint64_t last_video_ts, uint64_t now, uint64_t interval);
