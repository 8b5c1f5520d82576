// Encodes raw frames with libavcodec: the picture and sound come in the formats the encoders take
// (the core converts), are dated from the first picture and written as the encoders give packets.
#include "raw-media-recorder.hpp"
#include "stream-address.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cstring>

namespace {

// Turns raw pictures and sound into an encoded file. Opening picks a format that both the encoder
// and the core know from the two tables, opens one video encoder and one audio encoder per track,
// then the writer. Pictures go to their encoder one by one, while sound waits in its track until a
// whole encoder frame is there; both end in encode(), which hands the packets to the writer. The
// public methods take the mutex, and the private encode() and drain_audio() rely on their caller
// holding it. Times count from the first picture, so sound before it is left out.
template <typename Av, typename Core> struct format_pair {
	Av av;
	Core core;
};

// The first of each list is taken for an encoder that names no formats.
constexpr format_pair<AVPixelFormat, video_format> pixel_formats[] = {
	{AV_PIX_FMT_YUV420P, VIDEO_FORMAT_I420}, {AV_PIX_FMT_NV12, VIDEO_FORMAT_NV12},
	{AV_PIX_FMT_YUV444P, VIDEO_FORMAT_I444}, {AV_PIX_FMT_YUV422P, VIDEO_FORMAT_I422},
	{AV_PIX_FMT_BGRA, VIDEO_FORMAT_BGRA},    {AV_PIX_FMT_RGBA, VIDEO_FORMAT_RGBA},
	{AV_PIX_FMT_YUYV422, VIDEO_FORMAT_YUY2}, {AV_PIX_FMT_UYVY422, VIDEO_FORMAT_UYVY},
	{AV_PIX_FMT_GRAY8, VIDEO_FORMAT_Y800},
};

constexpr format_pair<AVSampleFormat, audio_format> sample_formats[] = {
	{AV_SAMPLE_FMT_FLTP, AUDIO_FORMAT_FLOAT_PLANAR}, {AV_SAMPLE_FMT_FLT, AUDIO_FORMAT_FLOAT},
	{AV_SAMPLE_FMT_S16, AUDIO_FORMAT_16BIT},         {AV_SAMPLE_FMT_S16P, AUDIO_FORMAT_16BIT_PLANAR},
	{AV_SAMPLE_FMT_S32, AUDIO_FORMAT_32BIT},         {AV_SAMPLE_FMT_S32P, AUDIO_FORMAT_32BIT_PLANAR},
	{AV_SAMPLE_FMT_U8, AUDIO_FORMAT_U8BIT},          {AV_SAMPLE_FMT_U8P, AUDIO_FORMAT_U8BIT_PLANAR},
};

// The encoder's first format, in its own order of preference, that the core can deliver.
template <typename Av, typename Core, size_t count>
bool choose_format(const Av *offered, Av end, const format_pair<Av, Core> (&pairs)[count], Av &av, Core &core)
{
	if (!offered) {
		av = pairs[0].av;
		core = pairs[0].core;
		return true;
	}
	// The outer loop runs over the encoder's list, so its order decides and not the table's: an
	// encoder offering S16 before FLTP gets AUDIO_FORMAT_16BIT, though FLTP stands first in the
	// table.
	for (const Av *format = offered; *format != end; format++)
		for (const format_pair<Av, Core> &pair : pairs)
			if (pair.av == *format) {
				av = pair.av;
				core = pair.core;
				return true;
			}
	return false;
}

// A null list offers nothing here, so choose_programme_format falls through to choose_format,
// which then takes the first pair of the table.
bool offers(const AVPixelFormat *offered, AVPixelFormat wanted)
{
	for (const AVPixelFormat *format = offered; format && *format != AV_PIX_FMT_NONE; format++)
		if (*format == wanted)
			return true;
	return false;
}

// The programme's own format when the encoder takes it, or the planar one of the same chroma layout:
// a lossless recording keeps the colours as drawn.
bool choose_programme_format(const AVCodec *codec, video_format programme, AVPixelFormat &av, video_format &core)
{
	// NV12 and I420 hold the same 4:2:0 chroma, only arranged differently. For an NV12 programme
	// and an encoder that lists YUV420P but not NV12, the second pass picks I420; for another
	// programme format both passes look for the same one.
	const video_format planar = programme == VIDEO_FORMAT_NV12 ? VIDEO_FORMAT_I420 : programme;
	for (video_format wanted : {programme, planar})
		for (const auto &pair : pixel_formats)
			if (pair.core == wanted && offers(codec->pix_fmts, pair.av)) {
				av = pair.av;
				core = pair.core;
				return true;
			}
	return choose_format(codec->pix_fmts, AV_PIX_FMT_NONE, pixel_formats, av, core);
}

// A name that is given decides alone: when no encoder has it the result is null, without a second
// try by id. An id of 0 stands for the container's default codec.
const AVCodec *find_encoder(const std::string &name, int id, AVCodecID container_default)
{
	if (!name.empty())
		return avcodec_find_encoder_by_name(name.c_str());
	return avcodec_find_encoder(id ? static_cast<AVCodecID>(id) : container_default);
}

bool open_codec(AVCodecContext *context, const std::string &options_text)
{
	AVDictionary *options = parse_option_words(options_text);
	// avcodec_open2 leaves the options it did not use in the dictionary, so the dictionary is
	// freed whether or not opening worked.
	const int result = avcodec_open2(context, context->codec, &options);
	av_dict_free(&options);
	return result >= 0;
}

} // namespace

// One encoder with its timing state, counted in the context's time base. For video next_pts is the
// lowest time the next picture may get; for audio it is the exact time of the next frame.
struct raw_media_recorder::track {
	AVCodecContext *context = nullptr;
	vuk_encoder_type type = VUK_ENCODER_VIDEO;
	size_t index = 0;
	int64_t next_pts = 0;
	bool dated = false;
	// Audio waiting for a whole encoder frame, per plane.
	std::vector<std::vector<uint8_t>> pending;
	// Samples per channel, not bytes; each plane in pending holds this many.
	size_t pending_samples = 0;

	// The track owns its context, while the streams given to the writer only point to it.
	~track() { avcodec_free_context(&context); }
};

raw_media_recorder::raw_media_recorder() = default;

// Finishes a recording that is still open, with its stop code discarded; after an earlier close()
// this does nothing.
raw_media_recorder::~raw_media_recorder()
{
	close();
}

int raw_media_recorder::open(const recorder_settings &settings)
{
	std::lock_guard lock(mutex);
	// A null name lets av_guess_format go by the file extension in the address.
	const char *format_name = settings.format_name.empty() ? nullptr : settings.format_name.c_str();
	const AVOutputFormat *format = av_guess_format(format_name, settings.url.c_str(), nullptr);
	if (!format) {
		blog(LOG_WARNING, "No container '%s' for the FFmpeg output", settings.format_name.c_str());
		return VUK_OUTPUT_UNSUPPORTED;
	}
	// Such containers store the codec headers once, outside the packets. The encoders must know
	// this before they are opened, so the flag is set on each context ahead of open_codec.
	const bool global_header = (format->flags & AVFMT_GLOBALHEADER) != 0;
	std::vector<media_stream> streams;

	const AVCodec *video_codec =
		find_encoder(settings.video_encoder, settings.video_encoder_id, format->video_codec);
	AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
	if (!video_codec || !choose_programme_format(video_codec, settings.format, pixel_format, core_video_format)) {
		blog(LOG_WARNING, "No usable video encoder '%s'", settings.video_encoder.c_str());
		return VUK_OUTPUT_UNSUPPORTED;
	}
	video = std::make_unique<track>();
	AVCodecContext *context = video->context = avcodec_alloc_context3(video_codec);
	context->width = static_cast<int>(settings.width);
	context->height = static_cast<int>(settings.height);
	// One tick lasts one frame: at 30000/1001 frames per second it is 1001/30000 s, so pictures in
	// step are numbered 0, 1, 2.
	context->time_base = {static_cast<int>(settings.fps_den), static_cast<int>(settings.fps_num)};
	context->framerate = {static_cast<int>(settings.fps_num), static_cast<int>(settings.fps_den)};
	context->pix_fmt = pixel_format;
	context->color_range = settings.range == VIDEO_RANGE_FULL ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
	context->colorspace = settings.colorspace == VIDEO_CS_601 ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
	// A group size or bit rate of 0 leaves the encoder's own default in place.
	if (settings.gop_size > 0)
		context->gop_size = settings.gop_size;
	if (settings.video_bitrate_kbps > 0)
		context->bit_rate = settings.video_bitrate_kbps * 1000;
	if (global_header)
		context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	if (!open_codec(context, settings.video_settings)) {
		blog(LOG_WARNING, "Could not open the video encoder '%s'", video_codec->name);
		video.reset();
		return VUK_OUTPUT_UNSUPPORTED;
	}
	streams.push_back({});
	streams.back().codec = avcodec_get_name(context->codec_id);
	streams.back().encoder = context;

	const AVCodec *audio_codec =
		find_encoder(settings.audio_encoder, settings.audio_encoder_id, format->audio_codec);
	AVSampleFormat sample_format = AV_SAMPLE_FMT_NONE;
	// Without audio tracks a missing audio encoder is no error and the file gets video alone.
	if (settings.audio_tracks &&
	    (!audio_codec || !choose_format(audio_codec->sample_fmts, AV_SAMPLE_FMT_NONE, sample_formats, sample_format,
					    core_audio_format))) {
		blog(LOG_WARNING, "No usable audio encoder '%s'", settings.audio_encoder.c_str());
		video.reset();
		return VUK_OUTPUT_UNSUPPORTED;
	}
	audio.clear();
	for (size_t index = 0; index < settings.audio_tracks; index++) {
		auto added = std::make_unique<track>();
		added->type = VUK_ENCODER_AUDIO;
		added->index = index;
		context = added->context = avcodec_alloc_context3(audio_codec);
		context->sample_rate = static_cast<int>(settings.sample_rate);
		av_channel_layout_default(&context->ch_layout, static_cast<int>(settings.channels));
		context->sample_fmt = sample_format;
		context->time_base = {1, static_cast<int>(settings.sample_rate)};
		if (settings.audio_bitrate_kbps > 0)
			context->bit_rate = settings.audio_bitrate_kbps * 1000;
		if (global_header)
			context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
		if (!open_codec(context, settings.audio_settings)) {
			blog(LOG_WARNING, "Could not open the audio encoder '%s'", audio_codec->name);
			video.reset();
			audio.clear();
			return VUK_OUTPUT_UNSUPPORTED;
		}
		// Planar stereo gets two buffers of one channel each, interleaved stereo one buffer with
		// both channels. write_audio and drain_audio tell the layout from this count; mono has one
		// plane and the same byte counts either way.
		const size_t planes = av_sample_fmt_is_planar(sample_format) ? settings.channels : 1;
		added->pending.resize(planes);
		media_stream stream;
		stream.type = VUK_ENCODER_AUDIO;
		stream.track = index;
		stream.codec = avcodec_get_name(context->codec_id);
		stream.encoder = context;
		streams.push_back(stream);
		audio.push_back(std::move(added));
	}

	media_destination destination;
	destination.url = settings.url;
	destination.log_name = address_for_log(settings.url);
	destination.format_name = format_name;
	destination.muxer_settings = settings.muxer_settings;
	// The writer is opened after the encoders because each stream carries the context of an opened
	// one.
	const int code = writer.open(destination, streams);
	if (code) {
		video.reset();
		audio.clear();
		return code;
	}
	url = settings.url;
	colorspace = settings.colorspace;
	range = settings.range;
	sample_rate = settings.sample_rate;
	channels = settings.channels;
	// The next picture sets a new zero time. Until open_ok is set, the write methods return 0
	// without touching the tracks.
	started = false;
	open_ok = true;
	return 0;
}

video_scale_request raw_media_recorder::video_request() const
{
	std::lock_guard lock(mutex);
	video_scale_request request = {};
	request.format = core_video_format;
	// The size is read from the encoder's context, so it is 0 when there is no video track, as
	// after close().
	request.width = video ? static_cast<uint32_t>(video->context->width) : 0;
	request.height = video ? static_cast<uint32_t>(video->context->height) : 0;
	request.range = range;
	request.colorspace = colorspace;
	return request;
}

audio_convert_request raw_media_recorder::audio_request() const
{
	std::lock_guard lock(mutex);
	audio_convert_request request = {};
	request.samples_per_sec = sample_rate;
	request.format = core_audio_format;
	request.speakers = static_cast<speaker_layout>(channels);
	return request;
}

// Sends one frame, or null to start draining, then writes the packets that are ready. An encoder
// may hold back several frames and then give more than one packet, so the loop runs until it wants
// more input (EAGAIN) or is drained (EOF); both count as success. A writer's stop code ends the
// loop at once.
int raw_media_recorder::encode(track &encoder, AVFrame *frame)
{
	int result = avcodec_send_frame(encoder.context, frame);
	if (result < 0 && result != AVERROR_EOF) {
		blog(LOG_WARNING, "The %s encoder refused a frame", encoder.context->codec->name);
		return VUK_OUTPUT_ENCODE_ERROR;
	}
	AVPacket *packet = av_packet_alloc();
	int code = 0;
	while (!code && (result = avcodec_receive_packet(encoder.context, packet)) >= 0) {
		// The writer takes times in units of one over the time base's denominator.
		const AVRational base = encoder.context->time_base;
		vuk_encoder_packet out = {};
		out.data = packet->data;
		out.size = static_cast<size_t>(packet->size);
		// A tick is num/den seconds, so multiplying by num gives units of 1/den: with a time base
		// of 1001/30000, pts 2 becomes 2002.
		out.pts = packet->pts * base.num;
		out.dts = packet->dts * base.num;
		out.timebase_num = 1;
		out.timebase_den = base.den;
		out.type = encoder.type;
		out.keyframe = (packet->flags & AV_PKT_FLAG_KEY) != 0;
		out.track_idx = encoder.index;
		code = writer.write(out, 0);
		// out.data points into this packet, so it is released only after the write.
		av_packet_unref(packet);
	}
	av_packet_free(&packet);
	if (!code && result != AVERROR(EAGAIN) && result != AVERROR_EOF)
		code = VUK_OUTPUT_ENCODE_ERROR;
	return code;
}

int raw_media_recorder::write_video(const video_data &frame)
{
	std::lock_guard lock(mutex);
	if (!open_ok)
		return 0;
	if (!started) {
		// The first picture sets the zero time for the whole recording, and write_audio drops
		// sound until this has happened.
		started = true;
		first_video_ns = frame.timestamp;
	}
	AVCodecContext *context = video->context;
	AVFrame *picture = av_frame_alloc();
	picture->format = context->pix_fmt;
	picture->width = context->width;
	picture->height = context->height;
	if (av_frame_get_buffer(picture, 0) < 0) {
		av_frame_free(&picture);
		return VUK_OUTPUT_ERROR;
	}
	int source_lines[4] = {};
	for (int plane = 0; plane < 4; plane++)
		source_lines[plane] = static_cast<int>(frame.linesize[plane]);
	av_image_copy(picture->data, picture->linesize, const_cast<const uint8_t **>(frame.data), source_lines,
		      context->pix_fmt, context->width, context->height);
	// A late frame never goes back in time: the encoder needs rising times.
	const int64_t dated = av_rescale_q(static_cast<int64_t>(frame.timestamp - first_video_ns), {1, 1000000000},
					   context->time_base);
	// With next_pts at 5, a picture dated 4 is sent as 5, while one dated 8 keeps its 8 and leaves
	// a gap; next_pts is then 9.
	picture->pts = std::max(dated, video->next_pts);
	video->next_pts = picture->pts + 1;
	const int code = encode(*video, picture);
	// The encoder takes its own reference to the frame's buffers, so the frame can be freed here
	// even when no packet has come out yet.
	av_frame_free(&picture);
	return code;
}

// Cuts the waiting sound into frames of the encoder's size. With a frame size of 1024 and 2500
// samples waiting, two frames go out and 452 samples stay for the next call. With final set these
// 452 go as one short frame, provided the encoder accepts a short last one.
int raw_media_recorder::drain_audio(track &audio_track, bool final)
{
	AVCodecContext *context = audio_track.context;
	// A frame size of 0 means the encoder sets none, so whatever is waiting goes out as one frame.
	const bool any_size =
		context->frame_size == 0 || (context->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
	const bool short_last = any_size || (context->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
	const size_t planes = audio_track.pending.size();
	// The bytes of one sample in one plane: for stereo float 4 when planar, 4 * 2 = 8 when
	// interleaved.
	const size_t sample_bytes = static_cast<size_t>(av_get_bytes_per_sample(context->sample_fmt)) *
				    (planes == 1 ? static_cast<size_t>(channels) : 1);
	for (;;) {
		size_t samples = any_size ? audio_track.pending_samples : static_cast<size_t>(context->frame_size);
		// The test for 0 samples ends the loop for an encoder that takes any size once its buffer
		// is empty; without it the loop would go on with empty frames.
		if (audio_track.pending_samples < samples || !samples) {
			if (!final || !short_last || !audio_track.pending_samples)
				return 0;
			samples = audio_track.pending_samples;
		}
		AVFrame *frame = av_frame_alloc();
		frame->nb_samples = static_cast<int>(samples);
		frame->format = context->sample_fmt;
		frame->sample_rate = context->sample_rate;
		av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
		if (av_frame_get_buffer(frame, 0) < 0) {
			av_frame_free(&frame);
			return VUK_OUTPUT_ERROR;
		}
		for (size_t plane = 0; plane < planes; plane++) {
			std::vector<uint8_t> &bytes = audio_track.pending[plane];
			memcpy(frame->data[plane], bytes.data(), samples * sample_bytes);
			// The same number of bytes leaves the front of each plane, which keeps the channels
			// aligned.
			bytes.erase(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(samples * sample_bytes));
		}
		audio_track.pending_samples -= samples;
		frame->pts = audio_track.next_pts;
		// The audio time base is one sample, so the time advances by the samples sent and the
		// frames follow without gaps.
		audio_track.next_pts += static_cast<int64_t>(samples);
		const int code = encode(audio_track, frame);
		av_frame_free(&frame);
		if (code)
			return code;
	}
}

int raw_media_recorder::write_audio(size_t index, const audio_data &frames)
{
	std::lock_guard lock(mutex);
	// Sound from before the first picture is dropped by whole buffers. This also keeps the
	// unsigned subtraction below from wrapping around.
	if (!open_ok || !started || index >= audio.size() || frames.timestamp < first_video_ns)
		return 0;
	track &audio_track = *audio[index];
	// Only the first buffer's timestamp is used; later times come from counting samples. At 48000
	// Hz a first buffer 20 ms after the picture starts at 20000000 * 48000 / 1000000000 = 960.
	if (!audio_track.dated) {
		audio_track.dated = true;
		audio_track.next_pts =
			av_rescale(static_cast<int64_t>(frames.timestamp - first_video_ns), sample_rate, 1000000000);
	}
	AVCodecContext *context = audio_track.context;
	const size_t planes = audio_track.pending.size();
	const size_t bytes = static_cast<size_t>(av_get_bytes_per_sample(context->sample_fmt)) * frames.frames *
			     (planes == 1 ? static_cast<size_t>(channels) : 1);
	for (size_t plane = 0; plane < planes; plane++)
		audio_track.pending[plane].insert(audio_track.pending[plane].end(), frames.data[plane],
						  frames.data[plane] + bytes);
	audio_track.pending_samples += frames.frames;
	return drain_audio(audio_track, false);
}

int raw_media_recorder::close()
{
	std::lock_guard lock(mutex);
	if (!open_ok)
		return 0;
	// Cleared first, so a second close(), or the destructor after it, returns at once.
	open_ok = false;
	int code = 0;
	for (auto &audio_track : audio) {
		// The waiting samples must go in before the null frame, after which the encoder accepts no
		// more input. Once something fails, the remaining encoders are left undrained.
		if (!code)
			code = drain_audio(*audio_track, true);
		if (!code)
			code = encode(*audio_track, nullptr);
	}
	// With no picture written there is nothing in the video encoder to drain.
	if (!code && started)
		code = encode(*video, nullptr);
	// The writer is closed even after an error, and before the tracks free the contexts its
	// streams point to.
	const int close_code = writer.close();
	video.reset();
	audio.clear();
	// The first failure is the one reported; the writer's code counts only when draining went
	// well.
	return code ? code : close_code;
}

uint64_t raw_media_recorder::bytes_written() const
{
	std::lock_guard lock(mutex);
	return writer.bytes_written();
}
