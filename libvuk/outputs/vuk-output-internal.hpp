// The output's internal calls between its files: the run's start and stop, raw media, the packet
// receivers and the interleaver.
#pragma once

#include "core/vuk-core-internal.hpp"
#include "encoders/vuk-encoder-pause-internal.hpp"
#include "vuk-encoder.h"

// A caption text waiting for a video packet of its track.
struct caption_text_entry {
	char text[129];
	double display_duration;
	struct caption_text_entry *next;
};

// The captions queued for one video track of an output.
struct output_caption_track {
	struct caption_text_entry *text_head;
	struct caption_text_entry *text_tail;
	pthread_mutex_t mutex;
	double next_caption_time;
	double last_cc_time;
	struct circbuf cc_data;
};

// The keyframes that encoders of one group produced at one pts, per video track: 0 none seen yet,
// 1 seen, 2 missing.
struct output_keyframe_group {
	struct vuk_encoder_group *group;
	int64_t pts;
	uint32_t required_tracks;
	int32_t seen_on_track[MAX_OUTPUT_VIDEO_ENCODERS];
};

struct output_packet_callback {
	vuk_output_packet_callback packet_cb;
	void *param;
};

struct vuk_output {
	vuk_context_data context;
	struct vuk_output_info info;
	bool owns_info_id;

	// The interleaver (vuk-output-interleave*.cpp), under interleaved_mutex.
	bool received_video[MAX_OUTPUT_VIDEO_ENCODERS];
	std::vector<output_keyframe_group> keyframe_groups;
	bool received_audio;
	std::atomic<bool> data_active;
	std::atomic<bool> end_data_capture_thread_active;
	// A thread was made and not joined yet, also once it finished.
	bool end_data_capture_thread_joinable;
	int64_t video_offsets[MAX_OUTPUT_VIDEO_ENCODERS];
	int64_t audio_offsets[MAX_OUTPUT_AUDIO_ENCODERS];
	int64_t highest_audio_ts;
	int64_t highest_video_ts[MAX_OUTPUT_VIDEO_ENCODERS];
	pthread_t end_data_capture_thread;
	// Signalled while no stop is in progress.
	os_event *stopping_event;
	pthread_mutex_t interleaved_mutex;
	std::vector<vuk_encoder_packet> interleaved_packets;
	size_t interleaver_max_batch_size;

	// A run's end and reconnecting.
	int stop_code;
	int reconnect_retry_sec;
	int reconnect_retry_max;
	int reconnect_retries;
	uint32_t reconnect_retry_cur_msec;
	float reconnect_retry_exp;
	pthread_t reconnect_thread;
	os_event *reconnect_stop_event;
	std::atomic<bool> reconnecting;
	// Taken once: by the stop that joins the thread, or by the thread that detaches itself.
	std::atomic<bool> reconnect_thread_active;
	uint32_t starting_drawn_count;
	uint32_t starting_lagged_count;
	int total_frames;
	std::atomic<bool> active;
	// The type's start answered true and its run has neither begun data capture nor ended: a type
	// that connects first is running, and a stop must reach it.
	std::atomic<bool> start_pending{false};
	std::atomic<bool> paused;

	// The delay queue (vuk-output-delay.cpp): items under delay_mutex, oldest first.
	uint32_t delay_sec;
	uint32_t delay_flags;
	std::atomic<uint32_t> active_delay_flags;
	std::atomic<uint64_t> active_delay_ns;
	vuk_encoder_packet_callback delay_callback;
	struct circbuf delay_data;
	pthread_mutex_t delay_mutex;
	std::atomic<int32_t> delay_restart_refs;
	std::atomic<bool> delay_active;
	std::atomic<bool> delay_capturing;

	// Wiring: raw pipes, or encoder tracks each held by one strong reference.
	video_t *video;
	audio_t *audio;
	vuk_encoder *video_encoders[MAX_OUTPUT_VIDEO_ENCODERS];
	vuk_encoder *audio_encoders[MAX_OUTPUT_AUDIO_ENCODERS];
	vuk_service *service;
	size_t mixer_mask;

	// Raw media (vuk-output-raw.cpp).
	struct vuk_encoder_pause pause;
	struct circbuf audio_buffer[MAX_AUDIO_MIXES][MAX_AV_PLANES];
	uint64_t audio_start_ts;
	uint64_t video_start_ts;
	size_t audio_size;
	size_t planes;
	size_t sample_rate;
	size_t total_audio_frames;

	uint32_t scaled_width;
	uint32_t scaled_height;
	bool video_conversion_set;
	bool audio_conversion_set;
	struct video_scale_request video_conversion;
	struct audio_convert_request audio_conversion;

	struct output_caption_track *caption_tracks[MAX_OUTPUT_VIDEO_ENCODERS];

	std::vector<encoder_packet_timing> packet_timings[MAX_OUTPUT_VIDEO_ENCODERS];
	pthread_mutex_t packet_callbacks_mutex;
	std::vector<output_packet_callback> packet_callbacks;
	vuk_output_reconnect_callback reconnect_callback;
	void *reconnect_callback_param;
	bool valid;
	int mutexes_made;

	char *last_error;
	// Plane i starts at float 1024 × i; a packed format may fill several planes' room.
	float raw_audio_scratch[MAX_AV_PLANES * AUDIO_OUTPUT_FRAMES];
};

const vuk_output_info *find_output_type(const char *id);
void vuk_output_destroy(vuk_output *output);
// An encoder being destroyed leaves every track slot of the output that holds it.
void vuk_output_remove_encoder_internal(vuk_output *output, vuk_encoder *encoder);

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
