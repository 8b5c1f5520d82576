// The video output pipe: the frame cache, the "video-io: video thread" and its consumers.
#include "profile-name-internal.hpp"
#include "video-io-internal.hpp"
#include "util/base.h"
#include "util/bmem.h"
#include "util/dstr.h"
#include "util/profiler.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Carries raw frames from a producer to its consumers through a ring of cached slots. The producer
// locks a slot, fills it and unlocks it, which posts a semaphore; one thread then plays the oldest
// slot as often as its count asks and gives it back. data_mutex guards the ring's indices and
// counts, input_mutex the consumer list, while the stop flag and frame counters are atomics. Calls
// on a record with a parent act on the topmost one, except those that answer from the record's own
// info and frame time. Stopping joins the thread, and closing does so before it frees anything.
video_output *root_of(video_output *video)
{
	while (video->parent)
		video = video->parent;
	return video;
}

const video_output *root_of(const video_output *video)
{
	while (video->parent)
		video = video->parent;
	return video;
}

// Pairs with the release in store_flag: a thread that sees the flag set also sees what was written
// before it.
bool load_flag(const bool *flag)
{
	return __atomic_load_n(flag, __ATOMIC_ACQUIRE);
}

void store_flag(bool *flag, bool value)
{
	__atomic_store_n(flag, value, __ATOMIC_RELEASE);
}

int32_t load_count(const int32_t *count)
{
	return __atomic_load_n(count, __ATOMIC_RELAXED);
}

void free_input(video_input *input)
{
	for (video_frame &frame : input->frames)
		video_frame_free(&frame);
	video_scaler_destroy(input->scaler);
}

// Cycles through three buffers, so a scaled picture stays intact through the consumer's next two
// scalings. From index 0 the order is 1, 2, 0, 1. On failure data still points at the cached
// frame.
bool scale_for_input(video_input *input, video_data *data)
{
	input->current_frame = (input->current_frame + 1) % 3;
	video_frame *frame = &input->frames[input->current_frame];
	if (!video_scaler_scale(input->scaler, frame->data, frame->linesize, data->data, data->linesize))
		return false;
	for (size_t i = 0; i < MAX_AV_PLANES; i++) {
		data->data[i] = frame->data[i];
		data->linesize[i] = frame->linesize[i];
	}
	return true;
}

// Hands the oldest cached frame to every consumer once; true when that frame is shown for the
// last time.
bool deliver_frame(video_output *video)
{
	pthread_mutex_lock(&video->data_mutex);
	// The pointer stays good after the unlock: only this function moves first_added, and the slot
	// counts as taken until available_frames rises below.
	cached_frame_info *info = &video->cache[video->first_added];
	pthread_mutex_unlock(&video->data_mutex);

	// Callbacks run with this mutex held, so a disconnect from another thread waits for the pass
	// to end and its callback is not called afterwards.
	pthread_mutex_lock(&video->input_mutex);
	for (size_t i = 0; i < video->inputs.num; i++) {
		video_input *input = &video->inputs.array[i];
		video_data data;
		// The planes are set afresh for each consumer, because scaling redirects them to that
		// consumer's own buffers.
		for (size_t p = 0; p < MAX_AV_PLANES; p++) {
			data.data[p] = info->frame.data[p];
			data.linesize[p] = info->frame.linesize[p];
		}
		data.timestamp = info->timestamp;

		// The counter's old value decides, and it wraps at the divisor. With divisor 3 it reads 0,
		// 1, 2, 0, so frames 0, 3 and 6 are delivered; with divisor 1 it reads 0 every time. A
		// frame that fails to scale has still used its turn.
		const uint32_t skip = input->frame_rate_divisor_counter++;
		if (input->frame_rate_divisor_counter == input->frame_rate_divisor)
			input->frame_rate_divisor_counter = 0;
		if (skip)
			continue;
		if (input->scaler && !scale_for_input(input, &data)) {
			blog(LOG_WARNING, "video-io: Could not scale frame!");
			continue;
		}
		input->callback(input->param, &data);
	}
	pthread_mutex_unlock(&video->input_mutex);

	pthread_mutex_lock(&video->data_mutex);
	// A repeated frame moves on by one frame time: count 3 from time T is shown at T, T +
	// frame_time and T + 2 * frame_time.
	info->timestamp += video->frame_time;
	// The slot's turn ends when the count reaches exactly 0, so a frame must enter the cache with
	// a count of at least 1.
	const bool complete = --info->count == 0;
	if (complete) {
		video->first_added = (video->first_added + 1) % video->info.cache_size;
		// With every slot free again, the write index joins the read index, because
		// video_output_lock_frame does not advance it on an empty cache. With 3 slots and one
		// frame in slot 0, both indices become 1 here.
		if (++video->available_frames == video->info.cache_size)
			video->last_added = video->first_added;
	} else if (info->skipped > 0) {
		// Repeats added by a full cache are counted as they are played. A frame of count 1
		// extended by 2 has count 3 and skipped 2: the first two passes each add a skipped frame,
		// the third completes it.
		info->skipped--;
		__atomic_fetch_add(&video->skipped_frames, 1, __ATOMIC_RELAXED);
	}
	pthread_mutex_unlock(&video->data_mutex);
	return complete;
}

// Each unlocked slot posts the semaphore once, so each wake plays one slot through all its
// repeats. A failing wait ends the thread as the stop flag does.
void *video_thread(void *param)
{
	auto *video = static_cast<video_output *>(param);
	os_set_thread_name("video-io: video thread");
	profile_register_root(video->profile_name.text, video->frame_time);

	while (os_sem_wait(video->update_semaphore) == 0) {
		if (load_flag(&video->stop))
			break;
		profile_start(video->profile_name.text);
		// The loop counts every pass but the last, which is counted after it: a count of 3 adds 2
		// here and 1 below.
		while (!load_flag(&video->stop) && !deliver_frame(video))
			__atomic_fetch_add(&video->total_frames, 1, __ATOMIC_RELAXED);
		__atomic_fetch_add(&video->total_frames, 1, __ATOMIC_RELAXED);
		profile_end(video->profile_name.text);
		profile_reenable_thread();
	}
	return nullptr;
}

bool needs_scaler(const video_output_info &info, const video_scale_request &conversion)
{
	if (conversion.width != info.width || conversion.height != info.height || conversion.format != info.format)
		return true;
	// Only full against not full matters, so a default range and a limited one need no conversion
	// between them.
	if ((conversion.range == VIDEO_RANGE_FULL) != (info.range == VIDEO_RANGE_FULL))
		return true;
	// sRGB shares Rec. 709's matrix and HLG shares PQ's.
	const auto matrix_of = [](video_colorspace space) {
		if (space == VIDEO_CS_SRGB)
			return VIDEO_CS_709;
		if (space == VIDEO_CS_2100_HLG)
			return VIDEO_CS_2100_PQ;
		return space;
	};
	// A default colour space on either side counts as a match. 601 against 709 needs the scaler,
	// sRGB against 709 does not.
	return conversion.colorspace != VIDEO_CS_DEFAULT && info.colorspace != VIDEO_CS_DEFAULT &&
	       matrix_of(conversion.colorspace) != matrix_of(info.colorspace);
}

bool init_input(const video_output *video, video_input *input)
{
	// Without a scaler the consumer's callback is given the cached planes themselves.
	if (!needs_scaler(video->info, input->conversion))
		return true;
	const video_scale_request source = {video->info.format, video->info.width, video->info.height,
					    video->info.range, video->info.colorspace};
	const int ret = video_scaler_create(&input->scaler, &input->conversion, &source, VIDEO_SCALE_FAST_BILINEAR);
	if (ret != VIDEO_SCALER_SUCCESS) {
		blog(LOG_ERROR, ret == VIDEO_SCALER_BAD_CONVERSION ? "video_input_init: Bad scale conversion type"
								   : "video_input_init: Failed to create scaler");
		return false;
	}
	// Allocated only once the scaler exists, so a failed setup leaves the caller nothing to free.
	for (video_frame &frame : input->frames)
		video_frame_init(&frame, input->conversion.format, input->conversion.width, input->conversion.height);
	return true;
}

// A consumer is the pair of callback and param, so one callback may be connected several times
// with different params. The caller holds input_mutex.
size_t find_input(const video_output *video, video_output_callback callback, void *param)
{
	for (size_t i = 0; i < video->inputs.num; i++)
		if (video->inputs.array[i].callback == callback && video->inputs.array[i].param == param)
			return i;
	return darray_invalid_index;
}

void log_skipped(const video_output *video)
{
	const int32_t skipped = load_count(&video->skipped_frames);
	const int32_t total = load_count(&video->total_frames);
	if (skipped)
		blog(LOG_INFO, "Video stopped, number of skipped frames due to encoding lag: %ld/%ld (%0.1f%%)",
		     long(skipped), long(total), total ? double(skipped) / double(total) * 100.0 : 0.0);
}

// Serves both a finished pipe and one whose opening failed halfway, relying on the zeroed record
// for the parts not reached. The thread must have ended or never have started.
void destroy_output(video_output *video)
{
	for (size_t i = 0; i < video->inputs.num; i++)
		free_input(&video->inputs.array[i]);
	da_free(video->inputs);
	for (cached_frame_info &entry : video->cache)
		video_frame_free(&entry.frame);
	os_sem_destroy(video->update_semaphore);
	if (video->mutexes_ready) {
		pthread_mutex_destroy(&video->data_mutex);
		pthread_mutex_destroy(&video->input_mutex);
	}
	free_media_profile_name(video->profile_name);
	bfree(video);
}

} // namespace

extern "C" {

// Fills in out only on success. Size and frame rate must be nonzero, as both halves of the rate
// are used as divisors.
int video_output_open(video_t **out, const video_output_info *info)
{
	if (!out || !info || !info->width || !info->height || !info->fps_num || !info->fps_den)
		return VIDEO_OUTPUT_INVALIDPARAM;

	auto *video = static_cast<video_output *>(bzalloc(sizeof(video_output)));
	video->info = *info;
	// A cache needs at least one slot: the full-cache path writes to the newest one.
	if (video->info.cache_size > MAX_CACHE_SIZE)
		video->info.cache_size = MAX_CACHE_SIZE;
	if (video->info.cache_size < 1)
		video->info.cache_size = 1;
	// Nanoseconds per frame, rounded down: 60/1 gives 16666666 and 30000/1001 gives 33366666.
	// Widening first keeps the product from overflowing 32 bits.
	video->frame_time = uint64_t(info->fps_den) * 1000000000ull / info->fps_num;
	video->profile_name = make_media_profile_name("video_thread", info->name ? info->name : "");

	if (mutex_init_recursive(&video->data_mutex) != 0)
		goto fail;
	if (mutex_init_recursive(&video->input_mutex) != 0) {
		// destroy_output skips both mutexes until mutexes_ready is set, so the one already made is
		// destroyed here.
		pthread_mutex_destroy(&video->data_mutex);
		goto fail;
	}
	video->mutexes_ready = true;
	if (os_sem_init(&video->update_semaphore, 0) != 0)
		goto fail;

	for (size_t i = 0; i < video->info.cache_size; i++)
		video_frame_init(&video->cache[i].frame, info->format, info->width, info->height);
	video->available_frames = video->info.cache_size;

	// Started last, since the thread uses the mutexes, the semaphore and the cache at once.
	if (pthread_create(&video->thread, nullptr, video_thread, video) != 0)
		goto fail;
	video->thread_started = true;

	*out = video;
	return VIDEO_OUTPUT_SUCCESS;

fail:
	destroy_output(video);
	return VIDEO_OUTPUT_FAIL;
}

void video_output_close(video_t *video)
{
	if (!video)
		return;
	video = root_of(video);
	// Joins the thread first, so no callback is running when the consumers are freed.
	video_output_stop(video);
	pthread_mutex_lock(&video->input_mutex);
	for (size_t i = 0; i < video->inputs.num; i++)
		free_input(&video->inputs.array[i]);
	// Keeps destroy_output from freeing the same consumers a second time.
	video->inputs.num = 0;
	pthread_mutex_unlock(&video->input_mutex);
	destroy_output(video);
}

bool video_output_connect(video_t *video, const video_scale_request *conversion, video_output_callback callback,
			  void *param)
{
	return video_output_connect2(video, conversion, 1, callback, param);
}

// Answers false for a pair that is already connected and leaves that consumer as it was. A null
// conversion asks for the pipe's own picture.
bool video_output_connect2(video_t *video, const video_scale_request *conversion, uint32_t frame_rate_divisor,
			   video_output_callback callback, void *param)
{
	if (!video || !callback || !frame_rate_divisor)
		return false;
	video = root_of(video);

	pthread_mutex_lock(&video->input_mutex);
	bool success = false;
	if (find_input(video, callback, param) == darray_invalid_index) {
		video_input input = {};
		input.callback = callback;
		input.param = param;
		input.frame_rate_divisor = frame_rate_divisor;
		if (conversion)
			input.conversion = *conversion;
		else
			input.conversion = {video->info.format, video->info.width, video->info.height,
					    video->info.range, video->info.colorspace};
		if (!input.conversion.width)
			input.conversion.width = video->info.width;
		if (!input.conversion.height)
			input.conversion.height = video->info.height;

		success = init_input(video, &input);
		if (success) {
			// The first consumer starts a new count of frames, unless gpu_refs shows that the
			// counters are already in use.
			if (video->inputs.num == 0) {
				if (!load_count(&video->gpu_refs)) {
					__atomic_store_n(&video->skipped_frames, 0, __ATOMIC_RELAXED);
					__atomic_store_n(&video->total_frames, 0, __ATOMIC_RELAXED);
				}
				store_flag(&video->raw_active, true);
			}
			da_push_back(video->inputs, &input);
		}
	}
	pthread_mutex_unlock(&video->input_mutex);
	return success;
}

bool video_output_disconnect2(video_t *video, video_output_callback callback, void *param)
{
	if (!video || !callback)
		return false;
	video = root_of(video);

	pthread_mutex_lock(&video->input_mutex);
	const size_t index = find_input(video, callback, param);
	const bool found = index != darray_invalid_index;
	if (found) {
		// Freed before the erase, after which this index no longer names the same consumer.
		free_input(&video->inputs.array[index]);
		da_erase(video->inputs, index);
		if (video->inputs.num == 0) {
			store_flag(&video->raw_active, false);
			if (!load_count(&video->gpu_refs))
				log_skipped(video);
		}
	}
	pthread_mutex_unlock(&video->input_mutex);
	return found;
}

void video_output_disconnect(video_t *video, video_output_callback callback, void *param)
{
	video_output_disconnect2(video, callback, param);
}

bool video_output_active(const video_t *video)
{
	return video && load_flag(&root_of(video)->raw_active);
}

bool video_output_lock_frame(video_t *video, video_frame *frame, int count, uint64_t timestamp)
{
	if (!video)
		return false;
	video = root_of(video);

	pthread_mutex_lock(&video->data_mutex);
	bool locked = false;
	if (video->available_frames == 0) {
		// No slot is free, so the newest frame is stretched and the extra showings are marked as
		// skipped.
		cached_frame_info *newest = &video->cache[video->last_added];
		newest->count += count;
		newest->skipped += count;
	} else {
		// On an empty cache last_added already names the free slot, so it advances only when other
		// frames are waiting.
		if (video->available_frames != video->info.cache_size)
			video->last_added = (video->last_added + 1) % video->info.cache_size;
		cached_frame_info *entry = &video->cache[video->last_added];
		entry->timestamp = timestamp;
		entry->count = count;
		entry->skipped = 0;
		*frame = entry->frame;
		// The caller gets the slot's own plane pointers and fills them without the mutex. The
		// thread does not reach this slot before video_output_unlock_frame posts for it.
		locked = true;
	}
	pthread_mutex_unlock(&video->data_mutex);
	return locked;
}

// Call once after each lock that returned true, when the planes are filled. Only here does the
// slot count as taken; an unpaired call would wake the thread for a slot nobody filled.
void video_output_unlock_frame(video_t *video)
{
	if (!video)
		return;
	video = root_of(video);
	pthread_mutex_lock(&video->data_mutex);
	video->available_frames--;
	os_sem_post(video->update_semaphore);
	pthread_mutex_unlock(&video->data_mutex);
}

void video_output_stop(video_t *video)
{
	if (!video)
		return;
	video = root_of(video);
	if (load_flag(&video->stop))
		return;
	// Set before the post, so the woken thread finds the flag and leaves. Frames still cached are
	// not delivered.
	store_flag(&video->stop, true);
	os_sem_post(video->update_semaphore);
	if (video->thread_started) {
		pthread_join(video->thread, nullptr);
		video->thread_started = false;
	}
}

bool video_output_stopped(video_t *video)
{
	return !video || load_flag(&root_of(video)->stop);
}

video_format video_output_get_format(const video_t *video)
{
	return video ? root_of(video)->info.format : VIDEO_FORMAT_NONE;
}

uint32_t video_output_get_width(const video_t *video)
{
	return video ? root_of(video)->info.width : 0;
}

uint32_t video_output_get_height(const video_t *video)
{
	return video ? root_of(video)->info.height : 0;
}

// The rate as a fraction: 30000/1001 gives about 29.97.
double video_output_get_frame_rate(const video_t *video)
{
	if (!video)
		return 0.0;
	const video_output_info &info = root_of(video)->info;
	return double(info.fps_num) / double(info.fps_den);
}

uint32_t video_output_get_skipped_frames(const video_t *video)
{
	return video ? uint32_t(load_count(&root_of(video)->skipped_frames)) : 0;
}

uint32_t video_output_get_total_frames(const video_t *video)
{
	return video ? uint32_t(load_count(&root_of(video)->total_frames)) : 0;
}

// The pointer leads into the record, so it is good only as long as the record lives.
const video_output_info *video_output_get_info(const video_t *video)
{
	return video ? &video->info : nullptr;
}

uint64_t video_output_get_frame_time(const video_t *video)
{
	return video ? video->frame_time : 0;
}

void video_output_log_skipped_frames(video_t *video)
{
	if (video)
		log_skipped(root_of(video));
}

void video_output_reset_frame_counts(video_t *video)
{
	if (!video)
		return;
	video = root_of(video);
	__atomic_store_n(&video->skipped_frames, 0, __ATOMIC_RELAXED);
	__atomic_store_n(&video->total_frames, 0, __ATOMIC_RELAXED);
}

video_t *video_output_alloc(void)
{
	return static_cast<video_output *>(bzalloc(sizeof(video_output)));
}

} // extern "C"
