// Demuxing and decoding of the media source's input: every stream but the best video and audio
// one is skipped, and each decoder keeps a few frames so the two come out in time order. A read
// that waits on the network gives up when cancelled or when no data comes for a while.
#include "media-file.hpp"

#include "libvuk/media-io/tls-verification.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

// Opens an input, decodes its best video and audio streams and hands out frames in time order,
// with positions counted in nanoseconds from the input's start. next reads packets until both
// active decoders have a frame queued, then returns the earlier one; seek empties the queues and
// sets the point before which frames are dropped. Waits inside libavformat go through interrupted,
// whose stall flag later decides how a failure is reported.
constexpr AVRational nanosecond = {1, 1000000000};
// Enough to cover how far a muxer interleaves one stream ahead of the other.
constexpr size_t most_queued_frames = 64;

// With a 1/90000 time base, 45000 ticks become 500,000,000 ns.
int64_t rescale_to_ns(int64_t value, AVRational time_base)
{
	return av_rescale_q(value, time_base, nanosecond);
}

} // namespace

std::string av_error_text(int error)
{
	char text[AV_ERROR_MAX_STRING_SIZE] = {};
	av_strerror(error, text, sizeof(text));
	return text;
}

// libavformat calls this often while it waits on the input: a cancel or a stall ends the wait.
int media_file::interrupted(void *opaque)
{
	auto *file = static_cast<media_file *>(opaque);
	// A non-zero answer makes libavformat abandon the blocking call, which then returns an error
	// to its caller here.
	if (file->cancel && file->cancel->load())
		return 1;
	// A limit of zero turns stall detection off, while cancelling still works.
	if (file->stall_limit.count() == 0)
		return 0;
	const auto now = std::chrono::steady_clock::now();
	// Bytes coming in count as a live input, however slowly they make up a packet.
	const int64_t bytes = file->format && file->format->pb ? file->format->pb->bytes_read : 0;
	if (bytes != file->bytes_seen) {
		file->bytes_seen = bytes;
		file->stall_deadline = now + file->stall_limit;
	}
	if (now < file->stall_deadline)
		return 0;
	// Remembered because libavformat's own result does not tell a stall from a cancel.
	file->stalled = true;
	return 1;
}

// Called before each blocking step, so that time spent between reads, such as while playback is
// paused, does not count as a stall.
void media_file::watch_for_stall()
{
	stall_deadline = std::chrono::steady_clock::now() + stall_limit;
}

std::string media_file::failure_text(int result) const
{
	if (stalled)
		return "no data for " + std::to_string(stall_limit.count()) + " s";
	return av_error_text(result);
}

void media_file::record_end(int result)
{
	end_message.clear();
	// Stall and cancel are tested before the result, since the code an interrupted read returns
	// would otherwise pass for an ordinary failure.
	if (stalled) {
		end = input_end::stalled;
		end_message = failure_text(result);
		return;
	}
	if (cancel && cancel->load()) {
		end = input_end::cancelled;
		return;
	}
	// Demuxers report the end of their data where the input under them failed.
	const int error = result == AVERROR_EOF && format->pb && format->pb->error < 0 ? format->pb->error : result;
	end = error == AVERROR_EOF ? input_end::finished : input_end::failed;
	if (end == input_end::failed)
		end_message = av_error_text(error);
}

// Also runs for a file that open gave up halfway; the free functions accept the null pointers left
// in that case.
media_file::~media_file()
{
	avcodec_free_context(&video.context);
	avcodec_free_context(&audio.context);
	avformat_close_input(&format);
	av_packet_free(&packet);
	av_frame_free(&scratch);
}

std::unique_ptr<media_file> media_file::open(const media_open_request &request, std::string &error)
{
	std::unique_ptr<media_file> file(new media_file);
	// Allocated here rather than by avformat_open_input, because the interrupt callback has to be
	// in place before the first connection attempt.
	file->format = avformat_alloc_context();
	file->packet = av_packet_alloc();
	file->scratch = av_frame_alloc();
	if (!file->format || !file->packet || !file->scratch) {
		error = "out of memory";
		return nullptr;
	}
	file->cancel = request.cancel;
	file->stall_limit = request.stall_limit;
	file->format->interrupt_callback.callback = interrupted;
	// The callback keeps a raw pointer. Returning the unique_ptr moves the ownership, not the
	// object, so the pointer stays good.
	file->format->interrupt_callback.opaque = file.get();
	const AVInputFormat *input_format = nullptr;
	if (!request.format.empty()) {
		input_format = av_find_input_format(request.format.c_str());
		if (!input_format) {
			error = "unknown input format '" + request.format + "'";
			return nullptr;
		}
	}
	std::string url;
	AVDictionary *options = nullptr;
	if (!open_options_for(request.input, url, &options, error)) {
		av_dict_free(&options);
		return nullptr;
	}
	media_tls_verify_nested_opens(file->format);
	// A failed open frees the context itself.
	file->watch_for_stall();
	int result = avformat_open_input(&file->format, url.c_str(), input_format, &options);
	av_dict_free(&options);
	if (result < 0) {
		error = file->failure_text(result);
		return nullptr;
	}
	file->watch_for_stall();
	result = avformat_find_stream_info(file->format, nullptr);
	if (result < 0) {
		error = file->failure_text(result);
		return nullptr;
	}
	file->video.kind = media_kind::video;
	file->audio.kind = media_kind::audio;
	// A missing stream also counts as success, which is why the check for having neither follows.
	if (!file->open_decoder(file->video, AVMEDIA_TYPE_VIDEO, error) ||
	    !file->open_decoder(file->audio, AVMEDIA_TYPE_AUDIO, error))
		return nullptr;
	if (!file->has_video() && !file->has_audio()) {
		error = "no video or audio stream";
		return nullptr;
	}
	// Inputs such as broadcast recordings may start at a large timestamp; subtracting it lets
	// positions begin near zero.
	if (file->format->start_time != AV_NOPTS_VALUE)
		file->start_ns = rescale_to_ns(file->format->start_time, AV_TIME_BASE_Q);
	if (file->format->duration != AV_NOPTS_VALUE && file->format->duration > 0)
		file->duration = rescale_to_ns(file->format->duration, AV_TIME_BASE_Q);
	return file;
}

// A stream whose codec has no decoder here is left out rather than refusing the whole input.
bool media_file::open_decoder(stream_decoder &decoder, AVMediaType type, std::string &error)
{
	const AVCodec *codec = nullptr;
	const int index = av_find_best_stream(format, type, -1, -1, &codec, 0);
	if (index < 0 || !codec)
		return true;
	AVStream *stream = format->streams[index];
	AVCodecContext *context = avcodec_alloc_context3(codec);
	if (!context) {
		error = "out of memory";
		return false;
	}
	int result = avcodec_parameters_to_context(context, stream->codecpar);
	if (result >= 0) {
		// Tells the decoder the unit of the packets' timestamps, and must be set before it opens.
		context->pkt_timebase = stream->time_base;
		result = avcodec_open2(context, codec, nullptr);
	}
	if (result < 0) {
		avcodec_free_context(&context);
		error = std::string("cannot open the ") + codec->name + " decoder: " + av_error_text(result);
		return false;
	}
	decoder.index = index;
	decoder.context = context;
	decoder.time_base = stream->time_base;
	if (type == AVMEDIA_TYPE_VIDEO) {
		// At 25 fps a frame lasts 40,000,000 ns. With no usable rate the duration is not set here.
		const AVRational rate = av_guess_frame_rate(format, stream, nullptr);
		if (rate.num > 0 && rate.den > 0)
			decoder.frame_duration_ns = av_rescale(1000000000, rate.den, rate.num);
	}
	return true;
}

// True while an active decoder has nothing queued, since earliest can only compare streams that
// each have a frame. The cap ends the search when one stream stays silent, so the other's frames
// do not pile up in memory.
bool media_file::wants_packets() const
{
	if (video.frames.size() + audio.frames.size() >= most_queued_frames)
		return false;
	for (const stream_decoder *decoder : {&video, &audio})
		if (decoder->context && !decoder->finished && decoder->frames.empty())
			return true;
	return false;
}

bool media_file::read_packet()
{
	watch_for_stall();
	const int result = av_read_frame(format, packet);
	// No data yet is not the end: returning true lets the loop in next try again.
	if (result == AVERROR(EAGAIN))
		return true;
	if (result < 0) {
		// The reason is recorded first; draining then still delivers the frames the decoders held
		// back.
		record_end(result);
		finish_all();
		return false;
	}
	for (stream_decoder *decoder : {&video, &audio})
		if (decoder->context && packet->stream_index == decoder->index)
			decode(*decoder, packet);
	av_packet_unref(packet);
	return true;
}

// A packet the decoder refuses is skipped: one damaged packet should not end playback.
void media_file::decode(stream_decoder &decoder, const AVPacket *input)
{
	// A null input starts the drain, and its result is ignored so that frames still inside the
	// decoder are collected below.
	if (avcodec_send_packet(decoder.context, input) < 0 && input)
		return;
	// One packet may yield no frame or several, so the decoder is emptied each time.
	while (avcodec_receive_frame(decoder.context, scratch) >= 0) {
		decoded_frame out;
		out.kind = decoder.kind;
		// A frame without a timestamp is placed where the previous one ended.
		int64_t position = decoder.next_position_ns;
		if (scratch->best_effort_timestamp != AV_NOPTS_VALUE)
			position = rescale_to_ns(scratch->best_effort_timestamp, decoder.time_base) - start_ns;
		int64_t length = decoder.frame_duration_ns;
		// 1024 samples at 48000 Hz last 21,333,333 ns.
		if (decoder.kind == media_kind::audio && scratch->sample_rate > 0)
			length = av_rescale(scratch->nb_samples, 1000000000, scratch->sample_rate);
		out.position_ns = position;
		out.end_ns = position + length;
		decoder.next_position_ns = out.end_ns;
		// The clone holds its own reference to the picture or sound data, so scratch can be reused
		// at once.
		out.frame.reset(av_frame_clone(scratch));
		av_frame_unref(scratch);
		if (out.frame)
			decoder.frames.push_back(std::move(out));
	}
}

void media_file::finish_all()
{
	for (stream_decoder *decoder : {&video, &audio}) {
		if (!decoder->context || decoder->finished)
			continue;
		decode(*decoder, nullptr);
		// Keeps wants_packets from waiting for a stream that has ended, and keeps a later call
		// from draining it again.
		decoder->finished = true;
	}
}

// On equal positions video wins, as it is looked at first. Null means both queues are empty.
media_file::stream_decoder *media_file::earliest()
{
	stream_decoder *first = nullptr;
	for (stream_decoder *decoder : {&video, &audio})
		if (!decoder->frames.empty() &&
		    (!first || decoder->frames.front().position_ns < first->frames.front().position_ns))
			first = decoder;
	return first;
}

bool media_file::next(decoded_frame &out)
{
	for (;;) {
		while (wants_packets() && read_packet()) {
		}
		stream_decoder *decoder = earliest();
		// Empty queues after reading mean the input has ended, so false is the end of playback;
		// the recorded end tells why.
		if (!decoder)
			return false;
		out = std::move(decoder->frames.front());
		decoder->frames.pop_front();
		// After a seek to 1000 ms, a frame from 960 to 1000 ms is dropped and one from 980 to 1020
		// ms is kept. The second test keeps a frame of zero length that lies exactly on the
		// target.
		if (out.end_ns > skip_before_ns || out.position_ns >= skip_before_ns)
			return true;
	}
}

bool media_file::seek(int64_t position_ns)
{
	const int64_t target = av_rescale_q(start_ns + position_ns, nanosecond, AV_TIME_BASE_Q);
	watch_for_stall();
	// Lands on a keyframe at or before the target, since decoding cannot start between keyframes.
	// A failed seek leaves the queues and decoders untouched.
	if (av_seek_frame(format, -1, target, AVSEEK_FLAG_BACKWARD) < 0)
		return false;
	for (stream_decoder *decoder : {&video, &audio}) {
		if (!decoder->context)
			continue;
		// Flushing also ends a drain, so the decoder accepts packets again and finished can be
		// cleared, even after the end was reached.
		avcodec_flush_buffers(decoder->context);
		decoder->frames.clear();
		decoder->finished = false;
		decoder->next_position_ns = position_ns;
	}
	skip_before_ns = position_ns;
	return true;
}
