// The GPU encode thread of a mix and the graphics-thread side that feeds it shared textures.
#include "vuk-encoder-internal.hpp"
#include "media-io/video-io-internal.hpp"
#include "util/platform.h"
#include "util/profiler.h"

namespace {

// Carries finished output textures of a mix to its GPU encoders over two lists of keyed shared
// textures. output_gpu_encoders takes one from the available list, fills it and queues it, posting
// the semaphore once per frame interval. vuk_gpu_encode_thread answers the posts, runs the
// encoders one after another and puts the texture back. A lock key travels with each frame and
// says which key opens the texture next. mix_start_gpu_encode comes first, and mix_stop_gpu_encode
// must join the thread before mix_free_gpu_encode destroys what the thread uses.
constexpr uint32_t SHARED_KEYED_TEXTURE_FLAGS = GS_RENDER_TARGET | GS_SHARED_KM_TEX;
constexpr uint32_t WAIT_INFINITE = UINT32_MAX;

video_output *root_output(video_t *video)
{
	video_output *output = video;
	while (output && output->parent)
		output = output->parent;
	return output;
}

gpu_tex_frame pop_front(std::vector<gpu_tex_frame> &queue)
{
	gpu_tex_frame frame = queue.front();
	queue.erase(queue.begin());
	return frame;
}

// True on the first of each run of frame_rate_divisor frames. With a divisor of 3 the counter
// reads 0, 1, 2 and wraps, so frames 0, 3 and 6 pass; a divisor of 1 passes every frame.
bool divisor_lets_through(vuk_encoder *encoder)
{
	const uint32_t skip = encoder->frame_rate_divisor_counter++;
	if (encoder->frame_rate_divisor_counter >= encoder->frame_rate_divisor)
		encoder->frame_rate_divisor_counter = 0;
	return skip == 0;
}

// next_pts moves on by timebase_num times the divisor whether or not the encode worked, so a
// failed frame leaves a gap instead of shifting later ones. With 1001 and a divisor of 2, pts runs
// 0, 2002, 4004.
bool encode_frame(vuk_encoder *encoder, const gpu_tex_frame &frame, uint64_t key, uint64_t *next_key)
{
	vuk_encoder_packet packet = {};
	packet.timebase_num = static_cast<int32_t>(encoder->timebase_num * encoder->frame_rate_divisor);
	packet.timebase_den = static_cast<int32_t>(encoder->timebase_den);
	packet.encoder = encoder;
	bool received = false;
	void *data = encoder->context.data;

	profile_start("gpu_encode_frame");
	const uint64_t start_ns = os_gettime_ns();
	bool success;
	if (encoder->info.encode_texture2) {
		encoder_texture texture = {frame.handle, {frame.texture, frame.texture_uv, nullptr, nullptr}};
		success = encoder->info.encode_texture2(data, &texture, encoder->next_pts, key, next_key, &packet,
							&received);
	} else {
		success = encoder->info.encode_texture(data, frame.handle, encoder->next_pts, key, next_key, &packet,
						       &received);
	}
	const uint64_t end_ns = success ? os_gettime_ns() : 0;
	profile_end("gpu_encode_frame");

	if (frame.timestamp) {
		mutex_lock lock(&encoder->callbacks_mutex);
		encoder->packet_timings.push_back({encoder->next_pts, frame.timestamp, start_ns, end_ns, 0});
	}
	send_off_encoder_packet(encoder, success, received, &packet);
	encoder->next_pts += encoder->timebase_num * encoder->frame_rate_divisor;
	return success;
}

// Passes the texture along by key. With lock_key 5 and two encoders, the first opens with 5 and
// releases with 6, the second opens with 6 and releases with 0, unless an encoder writes another
// next key. If one sits the frame out, the count stays below the total and the final key is 6;
// key_out reports it either way for the next acquire.
void encode_to_encoders(const gpu_tex_frame &frame, const std::vector<vuk_encoder *> &encoders, uint64_t *key_out)
{
	uint64_t key = frame.lock_key;
	uint64_t next_key = key;
	size_t lock_count = 0;
	for (vuk_encoder *encoder : encoders) {
		// These checks run before the divisor counter moves, so an encoder that is waiting or
		// paused does not use up a step of its divisor cycle.
		if (encoder_waits_for_group(encoder, frame.timestamp) ||
		    encoder_waits_for_partners(encoder, frame.timestamp))
			continue;
		if (!vuk_encoder_pause_passes(encoder, frame.timestamp))
			continue;
		// exchange clears the request as it reads it, so one made while update runs stays set for
		// the next frame.
		if (encoder->reconfigure_requested.exchange(false) && encoder->info.update)
			encoder->info.update(encoder->context.data, encoder->context.settings);
		if (!divisor_lets_through(encoder))
			continue;
		if (!encoder->start_ts)
			encoder->start_ts = frame.timestamp;
		// The last encoder of the frame hands the lock back with 0, the producer's next key.
		next_key = ++lock_count == encoders.size() ? 0 : next_key + 1;
		encode_frame(encoder, frame, key, &next_key);
		key = next_key;
	}
	*key_out = next_key;
}

void destroy_frames(std::vector<gpu_tex_frame> &frames)
{
	for (gpu_tex_frame &frame : frames) {
		gs_texture_destroy(frame.texture);
		gs_texture_destroy(frame.texture_uv);
	}
	frames.clear();
}

} // namespace

bool mix_start_gpu_encode(video_mix *mix)
{
	mix_gpu_encode &gpu = mix->gpu;
	gpu.stop = false;
	gpu.queue.reserve(GPU_ENCODE_POOL_SIZE);
	gpu.available.reserve(GPU_ENCODE_POOL_SIZE);
	const bool p010 = mix->ovi.output_format == VIDEO_FORMAT_P010;
	gs_enter_context(vuk->video.context);
	for (size_t i = 0; i < GPU_ENCODE_POOL_SIZE; i++) {
		gpu_tex_frame frame = {};
		const uint32_t width = mix->ovi.output_width;
		const uint32_t height = mix->ovi.output_height;
		const bool made = p010 ? gs_texture_create_p010(&frame.texture, &frame.texture_uv, width, height,
								SHARED_KEYED_TEXTURE_FLAGS)
				       : gs_texture_create_nv12(&frame.texture, &frame.texture_uv, width, height,
								SHARED_KEYED_TEXTURE_FLAGS);
		// Textures made before the failure stay in gpu.available, where mix_free_gpu_encode finds
		// them.
		if (!made || !frame.texture) {
			gs_leave_context();
			return false;
		}
		frame.handle = gs_texture_get_shared_handle(frame.texture);
		gpu.available.push_back(frame);
	}
	gs_leave_context();

	if (os_sem_init(&gpu.semaphore, 0) != 0 || os_event_init(&gpu.inactive, OS_EVENT_TYPE_MANUAL) != 0 ||
	    pthread_create(&gpu.thread, nullptr, vuk_gpu_encode_thread, mix) != 0)
		return false;
	os_event_signal(gpu.inactive);
	gpu.thread_started = true;
	return true;
}

void mix_free_gpu_encode(video_mix *mix)
{
	mix_gpu_encode &gpu = mix->gpu;
	os_sem_destroy(gpu.semaphore);
	gpu.semaphore = nullptr;
	os_event_destroy(gpu.inactive);
	gpu.inactive = nullptr;
	destroy_frames(gpu.queue);
	destroy_frames(gpu.available);
}

void mix_stop_gpu_encode(video_mix *mix)
{
	mix_gpu_encode &gpu = mix->gpu;
	if (!gpu.thread_started)
		return;
	// The flag goes up before the post, so the woken thread sees it and ends without encoding;
	// frames still queued stay there.
	gpu.stop = true;
	os_sem_post(gpu.semaphore);
	pthread_join(gpu.thread, nullptr);
	gpu.thread_started = false;
}

void output_gpu_encoders(video_mix *mix, bool raw_active, frame_info info)
{
	mix_gpu_encode &gpu = mix->gpu;
	while (info.count > 0) {
		// With no free texture, or with more intervals to fill while a frame is queued, the newest
		// queued frame is repeated. For a count of 3 with a frame queued and a texture free, two
		// passes raise that frame's count and the last queues the new picture; each pass posts
		// once.
		if (gpu.available.empty() || (!gpu.queue.empty() && info.count > 1)) {
			if (gpu.queue.empty())
				return;
			gpu.queue.back().count++;
			os_sem_post(gpu.semaphore);
		} else {
			gpu_tex_frame frame = pop_front(gpu.available);
			// A texture handed out earlier is reacquired with the key its last user released it
			// with; a fresh one was never released and skips this.
			if (frame.released) {
				gs_texture_acquire_sync(frame.texture, frame.lock_key, WAIT_INFINITE);
				frame.released = false;
			}
			// A swap takes the picture out of encode_textures, so it is copied when raw output is
			// active or another pass of this loop still needs it.
			if (raw_active || info.count > 1) {
				gs_copy_texture(frame.texture, mix->encode_textures[0]);
			} else {
				std::swap(frame.texture, mix->encode_textures[0]);
				std::swap(frame.texture_uv, mix->encode_textures[1]);
			}
			frame.count = 1;
			frame.timestamp = info.timestamp;
			frame.released = true;
			frame.handle = gs_texture_get_shared_handle(frame.texture);
			gs_texture_release_sync(frame.texture, ++frame.lock_key);
			gpu.queue.push_back(frame);
			os_sem_post(gpu.semaphore);
		}
		info.count--;
	}
}

// Each wake stands for one frame interval. The thread holds the lock to take and return a frame
// but encodes without it, on references that keep the encoders alive.
void *vuk_gpu_encode_thread(void *param)
{
	video_mix *mix = static_cast<video_mix *>(param);
	mix_gpu_encode &gpu = mix->gpu;
	const uint64_t interval = mix->video ? video_output_get_frame_time(mix->video) : 0;
	int wakes_to_skip = 1;

	os_set_thread_name("vuk gpu encode thread");
	const char *profile_name = profile_store_name(vuk->name_store, "vuk_gpu_encode_thread(%g\u00a0ms)",
						      static_cast<double>(interval) / 1000000.0);
	profile_register_root(profile_name, interval);

	std::vector<vuk_encoder *> encoders;
	encoders.reserve(8);
	while (gpu.semaphore && os_sem_wait(gpu.semaphore) == 0) {
		if (gpu.stop)
			break;
		// Staying one post behind keeps the newest frame queued for repeats.
		if (wakes_to_skip > 0) {
			wakes_to_skip--;
			continue;
		}
		profile_start(profile_name);
		os_event_reset(gpu.inactive);

		gpu_tex_frame frame;
		{
			mutex_lock lock(&gpu.mutex);
			frame = pop_front(gpu.queue);
			video_output *root = root_output(mix->video);
			if (root)
				root->total_frames++;
			for (vuk_encoder *encoder : gpu.encoders)
				if (vuk_encoder *ref = vuk_encoder_get_ref(encoder))
					encoders.push_back(ref);
		}

		uint64_t next_key = frame.lock_key;
		encode_to_encoders(frame, encoders, &next_key);

		{
			mutex_lock lock(&gpu.mutex);
			frame.lock_key = next_key;
			if (--frame.count > 0) {
				// A lagged frame is encoded once per interval it stands for.
				frame.timestamp += interval;
				// Back at the front, the repeat is encoded before newer frames. A count of 3 gives
				// times t, t + interval and t + 2 intervals, and raises skipped_frames by 2.
				gpu.queue.insert(gpu.queue.begin(), frame);
				video_output *root = root_output(mix->video);
				if (root)
					root->skipped_frames++;
			} else {
				gpu.available.push_back(frame);
			}
		}

		os_event_signal(gpu.inactive);
		for (vuk_encoder *encoder : encoders)
			vuk_encoder_release(encoder);
		encoders.clear();
		profile_end(profile_name);
		profile_reenable_thread();
	}
	return nullptr;
}
