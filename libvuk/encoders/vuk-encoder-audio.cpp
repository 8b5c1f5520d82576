// The road of an audio block through an encoder: the pause check, the per-plane queues, alignment to
// the paired video's first frame, and encoding in frames of the type's size.
#include "vuk-encoder-internal.hpp"
#include "util/profiler.h"

#include <vector>

namespace {

constexpr uint64_t NS_PER_SECOND = 1000000000ULL;

// Division rounds down: 1024 frames at 48000 Hz give 21333333 ns.
uint64_t encoder_frames_to_ns(uint64_t frames, uint64_t sample_rate)
{
	return frames * NS_PER_SECOND / sample_rate;
}

// Also rounds down, so 21333333 ns at 48000 Hz gives 1023 frames, not 1024. The product fits 64
// bits for about four days at that rate, so pass differences between times rather than absolute
// timestamps.
uint64_t ns_to_frames(uint64_t ns, uint64_t sample_rate)
{
	return ns * sample_rate / NS_PER_SECOND;
}

// Grows to at least double, keeping wrapped data contiguous at the start.
void queue_reserve(vuk_audio_queue &queue, size_t needed)
{
	if (needed <= queue.capacity)
		return;
	const size_t capacity = std::max(queue.capacity * 2, needed);
	uint8_t *data = static_cast<uint8_t *>(bmalloc(capacity));
	// Wrapped data is copied in two parts. With capacity 8, start 6 and size 5, 2 bytes come from
	// the end and 3 from the beginning.
	const size_t first = std::min(queue.size, queue.capacity - queue.start);
	if (queue.size) {
		memcpy(data, queue.data + queue.start, first);
		memcpy(data + first, queue.data, queue.size - first);
	}
	bfree(queue.data);
	queue.data = data;
	queue.capacity = capacity;
	queue.start = 0;
}

// On a queue without storage size must be above zero, or the modulo would divide by zero;
// push_back_encoder_audio sees to that.
void queue_push(vuk_audio_queue &queue, const uint8_t *bytes, size_t size)
{
	queue_reserve(queue, queue.size + size);
	size_t end = (queue.start + queue.size) % queue.capacity;
	const size_t first = std::min(size, queue.capacity - end);
	memcpy(queue.data + end, bytes, first);
	memcpy(queue.data, bytes + first, size - first);
	queue.size += size;
}

// The caller must make sure that size bytes are queued, as nothing is checked here.
void queue_pop(vuk_audio_queue &queue, uint8_t *out, size_t size)
{
	const size_t first = std::min(size, queue.capacity - queue.start);
	memcpy(out, queue.data + queue.start, first);
	memcpy(out + first, queue.data, size - first);
	queue.start = (queue.start + size) % queue.capacity;
	queue.size -= size;
	if (!queue.size)
		queue.start = 0;
}

void push_back_encoder_audio(vuk_encoder *encoder, uint8_t *const planes[], size_t size, size_t skip)
{
	if (skip >= size)
		return;
	for (size_t plane = 0; plane < encoder->plane_count; plane++)
		if (planes[plane])
			queue_push(encoder->audio_queues[plane], planes[plane] + skip, size - skip);
}

// Silence from the video start up to the first sound, so that a late first block stays in step.
void push_back_silence(vuk_encoder *encoder, uint64_t from, uint64_t to)
{
	// Whole frames are counted first and then turned into bytes, which keeps planes aligned. A gap
	// of 5 ms at 48000 Hz with 4-byte blocks gives 240 frames, or 960 bytes. to must not lie
	// before from.
	const size_t size = ns_to_frames(to - from, encoder->sample_rate) * encoder->block_size;
	if (!size)
		return;
	std::vector<uint8_t> zeros(size, 0);
	uint8_t *planes[MAX_AV_PLANES] = {};
	for (size_t plane = 0; plane < encoder->plane_count; plane++)
		planes[plane] = zeros.data();
	push_back_encoder_audio(encoder, planes, size, 0);
}

// Re-queues what was collected before the video started, from the video start on.
void start_audio_from_buffer(vuk_encoder *encoder, uint64_t video_start)
{
	vuk_audio_queue detached[MAX_AV_PLANES];
	uint8_t *planes[MAX_AV_PLANES] = {};
	for (size_t plane = 0; plane < MAX_AV_PLANES; plane++) {
		detached[plane] = encoder->audio_queues[plane];
		// The queues are emptied without freeing, since detached now owns their storage. This lets
		// silence go in ahead of the old audio.
		encoder->audio_queues[plane] = {};
		vuk_audio_queue &queue = detached[plane];
		if (queue.size) {
			// Unwrapped so that one pointer reads the whole plane.
			queue_reserve(queue, queue.capacity + 1);
			planes[plane] = queue.data;
		}
	}
	const size_t size = detached[0].size;
	size_t skip = 0;
	if (encoder->first_audio_ts < video_start)
		skip = ns_to_frames(video_start - encoder->first_audio_ts, encoder->sample_rate) * encoder->block_size;
	else
		push_back_silence(encoder, video_start, encoder->first_audio_ts);
	push_back_encoder_audio(encoder, planes, size, skip);
	for (vuk_audio_queue &queue : detached)
		bfree(queue.data);
}

bool buffer_audio(vuk_encoder *encoder, audio_data *block)
{
	profile_start("buffer_audio");
	const size_t size = block->frames * encoder->block_size;
	vuk_encoder *paired = encoder->partner_encoders.empty()
				      ? nullptr
				      : vuk_weak_encoder_get_encoder(encoder->partner_encoders.front());
	bool encode = true;
	size_t skip = 0;
	// Zero in start_ts means not started. Without a paired encoder the first block starts the
	// audio, and this test also ensures that paired is not null in the two branches that read it.
	if (!encoder->start_ts && !paired) {
		encoder->start_ts = block->timestamp;
	} else if (!encoder->start_ts && !paired->start_ts) {
		encode = false;
	} else if (!encoder->start_ts) {
		const uint64_t video_start = paired->start_ts;
		const uint64_t end = block->timestamp + encoder_frames_to_ns(block->frames, encoder->sample_rate);
		if (end <= video_start) {
			encode = false;
		} else {
			if (block->timestamp < video_start) {
				// At 48000 Hz with 8-byte blocks, a block that begins 10 ms before the video loses
				// 480 frames, or 3840 bytes. What was queued earlier is older still, so it is
				// cleared.
				skip = ns_to_frames(video_start - block->timestamp, encoder->sample_rate) *
				       encoder->block_size;
				clear_encoder_audio(encoder);
			} else if (block->timestamp == video_start) {
				clear_encoder_audio(encoder);
			}
			encoder->start_ts = video_start;
			if (video_start < block->timestamp)
				start_audio_from_buffer(encoder, video_start);
		}
	}
	// Blocks are queued even when encode is false, so that start_audio_from_buffer has them once
	// the video start is known.
	push_back_encoder_audio(encoder, block->data, size, skip);
	vuk_encoder_release(paired);
	profile_end("buffer_audio");
	return encode;
}

} // namespace

void clear_encoder_audio(vuk_encoder *encoder)
{
	for (vuk_audio_queue &queue : encoder->audio_queues) {
		bfree(queue.data);
		queue = {};
	}
}

// Trims or drops a block that touches a pause and returns true for a drop. The lock covers the
// pause fields, which are read and reset here. The block's fields are changed in place, so the
// caller passes its own copy.
bool audio_pause_check(vuk_encoder_pause *pause, audio_data *data, size_t sample_rate, size_t block_size)
{
	mutex_lock lock(&pause->mutex);
	bool drop = false;
	if (pause->pause_start) {
		const uint64_t end = data->timestamp + encoder_frames_to_ns(data->frames, sample_rate);
		if (pause->pause_start >= data->timestamp) {
			if (pause->pause_start <= end) {
				// The pause begins inside the block, so the part before it is kept. With 480
				// frames at 48000 Hz and a pause 5 ms in, 240 remain.
				data->frames = static_cast<uint32_t>(
					ns_to_frames(pause->pause_start - data->timestamp, sample_rate));
				drop = data->frames == 0;
			}
		} else if (pause->pause_end < data->timestamp || pause->pause_end > end) {
			drop = true;
		} else {
			// The pause ends inside the block, so its head is cut: an end 4 ms in removes 192 of
			// 480 frames. Clearing the pause fields afterwards lets later blocks through.
			const uint64_t cutoff = ns_to_frames(pause->pause_end - data->timestamp, sample_rate);
			// Every plane moves by whole frames of its own width.
			for (size_t plane = 0; plane < MAX_AV_PLANES && data->data[plane]; plane++)
				data->data[plane] += cutoff * block_size;
			data->frames -= static_cast<uint32_t>(cutoff);
			data->timestamp = pause->pause_start;
			pause->pause_start = 0;
			pause->pause_end = 0;
			drop = data->frames == 0;
		}
	}
	data->timestamp -= pause->ts_offset;
	return drop;
}

void receive_audio(void *param, size_t, audio_data *data)
{
	vuk_encoder *encoder = static_cast<vuk_encoder *>(param);
	profile_start("receive_audio");
	// A shallow copy: the pause check moves plane pointers, frame count and timestamp without
	// disturbing the caller's block.
	audio_data block = *data;
	if (!encoder->first_received) {
		encoder->first_audio_ts = block.timestamp;
		encoder->first_received = true;
		clear_encoder_audio(encoder);
	}
	if (!audio_pause_check(&encoder->pause, &block, encoder->sample_rate, encoder->block_size) &&
	    buffer_audio(encoder, &block)) {
		const size_t frame_bytes = encoder->frame_size_bytes;
		// A block rarely matches the encoder's frame size, so zero, one or several frames may come
		// out. Any remainder waits in the queues for the next block.
		while (encoder->audio_queues[0].size >= frame_bytes) {
			encoder_raw_frame frame = {};
			for (size_t plane = 0; plane < encoder->plane_count; plane++) {
				queue_pop(encoder->audio_queues[plane], encoder->audio_frames[plane], frame_bytes);
				frame.data[plane] = encoder->audio_frames[plane];
				frame.linesize[plane] = static_cast<uint32_t>(frame_bytes);
			}
			frame.frames = static_cast<uint32_t>(encoder->frame_size);
			frame.pts = encoder->next_pts;
			if (!do_encode(encoder, &frame, nullptr))
				break;
			// The pts counts audio frames, not time, and moves on after a successful encode.
			encoder->next_pts += static_cast<int64_t>(encoder->frame_size);
		}
	}
	profile_end("receive_audio");
}
