// Writes encoded packets into a container through libavformat, to a file or a stream, and maps its
// failures onto the output's stop codes: a file that cannot be made is a bad path, a container that
// refuses the streams is unsupported, a full disk has its own code.
#include "media-file-writer.hpp"

#include "libvuk/media-io/tls-verification.h"
#include "libvuk/util/base.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include <cerrno>
#include <cstdio>
#include <sstream>

namespace {

std::string error_text(int error)
{
	char text[AV_ERROR_MAX_STRING_SIZE] = {};
	av_strerror(error, text, sizeof(text));
	return text;
}

// Errors from libavformat are negative, so an errno value has to go through AVERROR before it is
// compared. Only a full disk is told apart here; a broken connection, for one, comes out as the
// general error.
int stop_code_of(int error)
{
	return error == AVERROR(ENOSPC) ? VUK_OUTPUT_NO_SPACE : VUK_OUTPUT_ERROR;
}

// What a muxer answers when it cannot hold a codec or that many streams, as opposed to a write
// that failed.
int header_stop_code_of(int error)
{
	// With these codes AVERROR(EINVAL) gives unsupported, while AVERROR(ENOSPC) falls through to
	// stop_code_of and still reports a full disk.
	const int refusals[] = {AVERROR(EINVAL), AVERROR(ENOSYS), AVERROR(ENOTSUP), AVERROR_PATCHWELCOME,
				AVERROR_INVALIDDATA};
	for (const int refusal : refusals)
		if (error == refusal)
			return VUK_OUTPUT_UNSUPPORTED;
	return stop_code_of(error);
}

// A file the muxer refused holds nothing: it goes, rather than stay as an empty recording.
void remove_refused_file(const AVFormatContext *context, const std::string &url)
{
	if (!(context->oformat->flags & AVFMT_NOFILE) && url.find("://") == std::string::npos)
		std::remove(url.c_str());
}

AVCodecID codec_id_of(const std::string &codec)
{
	if (codec == "h264")
		return AV_CODEC_ID_H264;
	if (codec == "hevc")
		return AV_CODEC_ID_HEVC;
	if (codec == "av1")
		return AV_CODEC_ID_AV1;
	if (codec == "aac")
		return AV_CODEC_ID_AAC;
	if (codec == "opus")
		return AV_CODEC_ID_OPUS;
	// Other codecs are looked up by libavcodec's own descriptor names. An unknown name ends as
	// AV_CODEC_ID_NONE, which open turns into an unsupported stop code.
	const AVCodecDescriptor *descriptor = avcodec_descriptor_get_by_name(codec.c_str());
	return descriptor ? descriptor->id : AV_CODEC_ID_NONE;
}

media_stream describe_encoder(vuk_encoder *encoder, size_t track)
{
	media_stream stream;
	stream.type = vuk_encoder_get_type(encoder);
	stream.track = track;
	stream.codec = vuk_encoder_get_codec(encoder);
	uint8_t *extra = nullptr;
	size_t extra_size = 0;
	// The bytes are copied, so the description does not depend on the encoder's buffer. An encoder
	// without extra data leaves the vector empty, and add_stream then sets none.
	if (vuk_encoder_get_extra_data(encoder, &extra, &extra_size) && extra)
		stream.extra_data.assign(extra, extra + extra_size);
	vuk_data *settings = vuk_encoder_get_settings(encoder);
	// The setting is scaled by 1000 to bits per second, the unit send_buffer_for adds up: 6000
	// becomes 6000000, which at a 700 ms threshold is 525000 bytes.
	stream.bitrate = vuk_data_get_int(settings, "bitrate") * 1000;
	vuk_data_release(settings);
	if (stream.type == VUK_ENCODER_VIDEO) {
		stream.width = vuk_encoder_get_width(encoder);
		stream.height = vuk_encoder_get_height(encoder);
		const video_output_info *info = video_output_get_info(vuk_encoder_video(encoder));
		stream.fps_num = info->fps_num;
		// The divisor lowers the rate by enlarging the denominator, which keeps the fraction
		// exact: 60/1 with a divisor of 2 becomes 60/2, or 30 frames a second.
		stream.fps_den = info->fps_den * vuk_encoder_get_frame_rate_divisor(encoder);
	} else {
		stream.sample_rate = vuk_encoder_get_sample_rate(encoder);
		stream.channels = static_cast<uint32_t>(audio_output_get_channels(vuk_encoder_audio(encoder)));
		stream.frame_size = static_cast<uint32_t>(vuk_encoder_get_frame_size(encoder));
		stream.priming_samples = vuk_encoder_get_priming_samples(encoder);
	}
	return stream;
}

// The new stream belongs to the context, so a false return needs no cleanup here: open frees the
// whole context. Streams get their index in the order they are added, and stream_of relies on that
// matching the order of the descriptions.
bool add_stream(AVFormatContext *context, const media_stream &description)
{
	AVStream *stream = avformat_new_stream(context, nullptr);
	if (!stream)
		return false;
	// A description with a libavcodec encoder takes all its parameters from that encoder, and the
	// fields read below are ignored. Its codec name must still be set, since open checks it first.
	if (description.encoder) {
		stream->time_base = description.encoder->time_base;
		return avcodec_parameters_from_context(stream->codecpar, description.encoder) >= 0;
	}
	AVCodecParameters *parameters = stream->codecpar;
	parameters->codec_id = codec_id_of(description.codec);
	parameters->bit_rate = description.bitrate;
	if (!description.extra_data.empty()) {
		// The buffer must come from libavutil's allocator because libavformat frees it with the
		// parameters. The zeroed padding is there for parsers that read a little past the end.
		parameters->extradata = static_cast<uint8_t *>(
			av_mallocz(description.extra_data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
		memcpy(parameters->extradata, description.extra_data.data(), description.extra_data.size());
		parameters->extradata_size = static_cast<int>(description.extra_data.size());
	}
	if (description.type == VUK_ENCODER_VIDEO) {
		parameters->codec_type = AVMEDIA_TYPE_VIDEO;
		parameters->width = static_cast<int>(description.width);
		parameters->height = static_cast<int>(description.height);
		// One tick is one frame, so 30000/1001 gives a time base of 1001/30000. This is only a
		// wish: writing the header may replace it.
		stream->time_base = {static_cast<int>(description.fps_den), static_cast<int>(description.fps_num)};
		stream->avg_frame_rate = {static_cast<int>(description.fps_num), static_cast<int>(description.fps_den)};
	} else {
		parameters->codec_type = AVMEDIA_TYPE_AUDIO;
		parameters->sample_rate = static_cast<int>(description.sample_rate);
		av_channel_layout_default(&parameters->ch_layout, static_cast<int>(description.channels));
		parameters->frame_size = static_cast<int>(description.frame_size);
		parameters->initial_padding = static_cast<int>(description.priming_samples);
		stream->time_base = {1, static_cast<int>(description.sample_rate)};
	}
	return true;
}

} // namespace

// The caller owns the returned dictionary and must free it. A key listed twice keeps its last
// value.
AVDictionary *protocol_options_of(const media_destination &destination)
{
	AVDictionary *options = nullptr;
	for (const auto &[key, value] : destination.protocol_options)
		av_dict_set(&options, key.c_str(), value.c_str(), 0);
	media_tls_require_verification(&options);
	return options;
}

// Splits on white space, so a value cannot contain a space. "hls_time=2 hls_list_size=0" gives two
// entries, and "a=b=c" sets a to "b=c" because only the first equals sign divides. Words without a
// key or an equals sign are skipped. The caller frees the result.
AVDictionary *parse_option_words(const std::string &settings)
{
	AVDictionary *options = nullptr;
	std::istringstream words(settings);
	for (std::string word; words >> word;) {
		const size_t equals = word.find('=');
		if (equals == std::string::npos || equals == 0)
			continue;
		av_dict_set(&options, word.substr(0, equals).c_str(), word.substr(equals + 1).c_str(), 0);
	}
	return options;
}

// Empty encoder slots are skipped, but each description keeps its slot number as its track. With
// audio in slots 0 and 2 the tracks stay 0 and 2, which is what stream_of compares with a packet's
// track_idx.
std::vector<media_stream> describe_output_streams(vuk_output *output, bool every_video_track)
{
	std::vector<media_stream> streams;
	const size_t video_tracks = every_video_track ? MAX_OUTPUT_VIDEO_ENCODERS : 1;
	for (size_t track = 0; track < video_tracks; track++)
		if (vuk_encoder *video = vuk_output_get_video_encoder2(output, track))
			streams.push_back(describe_encoder(video, track));
	for (size_t track = 0; track < MAX_OUTPUT_AUDIO_ENCODERS; track++)
		if (vuk_encoder *audio = vuk_output_get_audio_encoder(output, track))
			streams.push_back(describe_encoder(audio, track));
	return streams;
}

// Counts ticks of 1/timebase_den second: a dts of 3 with a denominator of 30 is 100000
// microseconds. av_rescale keeps the product from overflowing 64 bits on the way.
int64_t packet_stream_usec(const vuk_encoder_packet &packet)
{
	return av_rescale(packet.dts, 1000000, packet.timebase_den);
}

int64_t packet_presentation_usec(const vuk_encoder_packet &packet)
{
	return av_rescale(packet.pts, 1000000, packet.timebase_den);
}

// Finishes a container that is still open, but its result is lost here. A caller that must know
// whether the end was written has to call close itself.
media_file_writer::~media_file_writer()
{
	close();
}

int media_file_writer::open(const std::string &path, const char *format_name, const std::string &muxer_settings,
			    const std::vector<media_stream> &streams)
{
	media_destination destination;
	destination.url = path;
	destination.log_name = path;
	destination.format_name = format_name;
	destination.muxer_settings = muxer_settings;
	return open(destination, streams);
}

// A context that outlives this call always has its header written, because every failure below
// frees it and sets it to null. write, close and bytes_written take a non-null context as proof of
// that.
int media_file_writer::open(const media_destination &destination, const std::vector<media_stream> &streams)
{
	// An earlier container is finished before its state is replaced. The counters are cleared
	// afterwards because close sets bytes_before_close itself.
	close();
	bytes_before_close = 0;
	packet_bytes = 0;
	last_open_error = 0;
	const char *name = destination.log_name.c_str();
	// With a null format name libavformat guesses the container from the address, such as from a
	// file's extension.
	int result =
		avformat_alloc_output_context2(&context, nullptr, destination.format_name, destination.url.c_str());
	if (result < 0 || !context) {
		blog(LOG_WARNING, "Could not find a container for '%s': %s", name, error_text(result).c_str());
		context = nullptr;
		last_open_error = result;
		return VUK_OUTPUT_BAD_PATH;
	}
	// Set before anything is opened, so that a blocking connect or write can be given up. The
	// stream output's callback answers 1 once its run is aborted.
	context->interrupt_callback = {destination.interrupt, destination.interrupt_param};
	for (const media_stream &stream : streams) {
		// One stream that cannot be added fails the whole open, rather than leaving a container
		// without it. last_open_error stays 0 here, as there is no libavformat code to report.
		if (codec_id_of(stream.codec) == AV_CODEC_ID_NONE || !add_stream(context, stream)) {
			blog(LOG_WARNING, "Could not add a %s stream to '%s'", stream.codec.c_str(), name);
			avformat_free_context(context);
			context = nullptr;
			return VUK_OUTPUT_UNSUPPORTED;
		}
	}
	AVDictionary *protocol_options = protocol_options_of(destination);
	// A muxer that opens its own files (a playlist's segments) gets the protocol's options itself.
	if (context->oformat->flags & AVFMT_NOFILE) {
		media_tls_verify_nested_opens(context);
	} else {
		// avio_open2 takes out the options it recognises and leaves the rest in the dictionary, so
		// those can still reach the muxer below.
		result = avio_open2(&context->pb, destination.url.c_str(), AVIO_FLAG_WRITE,
				    &context->interrupt_callback, &protocol_options);
		if (result < 0) {
			blog(LOG_WARNING, "Could not open '%s' for writing: %s", name, error_text(result).c_str());
			av_dict_free(&protocol_options);
			avformat_free_context(context);
			context = nullptr;
			last_open_error = result;
			return result == AVERROR(ENOSPC) ? VUK_OUTPUT_NO_SPACE : VUK_OUTPUT_BAD_PATH;
		}
	}
	AVDictionary *options = parse_option_words(destination.muxer_settings);
	// A key found in both keeps the value from the muxer settings.
	av_dict_copy(&options, protocol_options, AV_DICT_DONT_OVERWRITE);
	av_dict_free(&protocol_options);
	// The muxer may choose its own time base for each stream here, which is why write reads it
	// from the stream for every packet.
	result = avformat_write_header(context, &options);
	av_dict_free(&options);
	if (result < 0) {
		blog(LOG_WARNING, "Could not write the header of '%s': %s", name, error_text(result).c_str());
		// The file is closed before it is removed, since Windows does not delete a file that is
		// held open.
		avio_closep(&context->pb);
		remove_refused_file(context, destination.url);
		avformat_free_context(context);
		context = nullptr;
		last_open_error = result;
		return header_stop_code_of(result);
	}
	// Kept only once the open has succeeded; stream_of and the later log lines work from these
	// copies.
	file_path = destination.url;
	log_name = destination.log_name;
	descriptions = streams;
	return 0;
}

int media_file_writer::stream_of(const vuk_encoder_packet &packet) const
{
	// A further video encoder's packets have no stream here: mixed into the first one's they would
	// corrupt it.
	for (size_t index = 0; index < descriptions.size(); index++)
		if (descriptions[index].type == packet.type && descriptions[index].track == packet.track_idx)
			return static_cast<int>(index);
	return -1;
}

int media_file_writer::write(const vuk_encoder_packet &packet, int64_t base_usec)
{
	if (!context)
		return VUK_OUTPUT_ERROR;
	const int index = stream_of(packet);
	// A packet without a stream, or without a time base to divide by, is skipped and counts as a
	// success, so it does not end the run.
	if (index < 0 || !packet.timebase_den)
		return 0;
	AVStream *stream = context->streams[index];
	const AVRational packet_base = {1, packet.timebase_den};
	// The base is turned into the packet's ticks and taken from both timestamps. With a
	// denominator of 30, a base of 2000000 is 60 ticks, so a pts of 90 becomes 30, which is 1000
	// in a stream that counts milliseconds.
	const int64_t base = av_rescale(base_usec, packet.timebase_den, 1000000);
	AVPacket *out = av_packet_alloc();
	// The data is borrowed, not reference-counted, so libavformat copies what it has to hold back.
	// The caller may release its packet as soon as write returns.
	out->data = packet.data;
	out->size = static_cast<int>(packet.size);
	out->stream_index = index;
	out->pts = av_rescale_q_rnd(packet.pts - base, packet_base, stream->time_base,
				    static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
	out->dts = av_rescale_q_rnd(packet.dts - base, packet_base, stream->time_base,
				    static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
	if (packet.keyframe)
		out->flags |= AV_PKT_FLAG_KEY;
	// The muxer may hold packets back to interleave the streams by dts, so an error here can
	// belong to an earlier packet.
	const int result = av_interleaved_write_frame(context, out);
	av_packet_free(&out);
	if (result >= 0)
		packet_bytes += packet.size;
	if (result < 0) {
		blog(LOG_WARNING, "Could not write a packet to '%s': %s", log_name.c_str(), error_text(result).c_str());
		return stop_code_of(result);
	}
	return 0;
}

int media_file_writer::close()
{
	if (!context)
		return 0;
	// Also writes out the packets still held for interleaving, so it can fail like any write. It
	// needs a written header, which a non-null context guarantees.
	int result = av_write_trailer(context);
	bytes_before_close = packet_bytes;
	if (context->pb) {
		avio_flush(context->pb);
		// The trailer can succeed into the buffer while the flush fails, for example on a full
		// disk. An earlier error from the trailer is kept.
		if (result >= 0 && context->pb->error < 0)
			result = context->pb->error;
		// A stream has no size to ask: what was sent is where it got to.
		const int64_t size = avio_size(context->pb);
		bytes_before_close = static_cast<uint64_t>(size >= 0 ? size : avio_tell(context->pb));
	}
	// Freeing the context does not close its pb, so this comes first. It does nothing when the
	// muxer opened its own files and pb is null.
	avio_closep(&context->pb);
	avformat_free_context(context);
	context = nullptr;
	if (result < 0) {
		blog(LOG_WARNING, "Could not finish '%s': %s", log_name.c_str(), error_text(result).c_str());
		return stop_code_of(result);
	}
	return 0;
}

// After close this is the final count, and while open it is the position in the output. A muxer
// with its own files has no pb to ask, so the payload of the accepted packets stands in, without
// container overhead. No lock is taken: send_packets calls this on the writing thread and
// publishes the value through an atomic.
uint64_t media_file_writer::bytes_written() const
{
	if (!context)
		return bytes_before_close;
	if (!context->pb)
		return packet_bytes;
	return static_cast<uint64_t>(avio_tell(context->pb));
}
