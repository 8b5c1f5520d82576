// Reads a recording back through libavformat, packet by packet, and lists an MP4's boxes.
#include "media-probe.hpp"

#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

// Each step is the decode time of a packet minus that of the one before it, in the order the
// packets were read. With fewer than two packets the loop never runs and the result is 0.
double probed_stream::largest_dts_step() const
{
	double largest = 0.0;
	for (size_t i = 1; i < packets.size(); i++)
		largest = std::max(largest, seconds(packets[i].dts - packets[i - 1].dts));
	return largest;
}

// Adds the last packet's duration because its decode time marks only where it begins. With a time
// base of 1/1000, a first dts of 0, a last dts of 1960 and a duration of 40 give 2.0 seconds.
double probed_stream::decoded_seconds() const
{
	if (packets.empty())
		return 0.0;
	return seconds(packets.back().dts + packets.back().duration - packets.front().dts);
}

// The pointer leads into this object's own stream list, so it must not outlive the probed_file or
// a change to that list. It is null when no stream has the type.
const probed_stream *probed_file::first(const std::string &media_type) const
{
	for (const probed_stream &stream : streams)
		if (stream.media_type == media_type)
			return &stream;
	return nullptr;
}

size_t probed_file::count(const std::string &media_type) const
{
	size_t found = 0;
	for (const probed_stream &stream : streams)
		found += stream.media_type == media_type;
	return found;
}

// Keeps the payload of every packet in memory. When either opening step fails, the result has
// opened false and no streams, so callers check that first.
probed_file probe_media_file(const std::string &path)
{
	probed_file file;
	AVFormatContext *context = nullptr;
	// On failure avformat_open_input frees the context itself, so this return has nothing to
	// close, unlike the next one.
	if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
		return file;
	if (avformat_find_stream_info(context, nullptr) < 0) {
		avformat_close_input(&context);
		return file;
	}
	file.opened = true;
	file.format_name = context->iformat->name;
	// An unknown duration is a negative value and becomes 0. Known ones count in AV_TIME_BASE
	// units, so 2500000 becomes 2.5 seconds.
	file.duration_seconds = context->duration > 0 ? double(context->duration) / AV_TIME_BASE : 0.0;
	file.start_seconds = context->start_time != AV_NOPTS_VALUE ? double(context->start_time) / AV_TIME_BASE : 0.0;
	// One entry is pushed per stream, in index order. The packet loop relies on this when it uses
	// stream_index as an index into file.streams.
	for (unsigned index = 0; index < context->nb_streams; index++) {
		const AVStream *stream = context->streams[index];
		probed_stream probed;
		probed.codec = avcodec_get_name(stream->codecpar->codec_id);
		probed.media_type = av_get_media_type_string(stream->codecpar->codec_type);
		probed.time_base_num = stream->time_base.num;
		probed.time_base_den = stream->time_base.den;
		probed.start_seconds =
			stream->start_time != AV_NOPTS_VALUE ? av_q2d(stream->time_base) * stream->start_time : 0.0;
		file.streams.push_back(probed);
	}
	AVPacket *packet = av_packet_alloc();
	while (av_read_frame(context, packet) >= 0) {
		probed_packet probed;
		probed.pts = packet->pts;
		probed.dts = packet->dts;
		probed.duration = packet->duration;
		probed.keyframe = packet->flags & AV_PKT_FLAG_KEY;
		// The bytes are copied because the unref below gives up the packet's buffer.
		probed.bytes.assign(packet->data, packet->data + packet->size);
		file.streams[static_cast<size_t>(packet->stream_index)].packets.push_back(std::move(probed));
		av_packet_unref(packet);
	}
	av_packet_free(&packet);
	avformat_close_input(&context);
	return file;
}

namespace {

// Takes pictures until the decoder has none ready. Both "needs more input" and "drained" are
// negative results, so either one ends the loop.
void hand_over_pictures(AVCodecContext *decoder, AVFrame *frame, const AVStream *stream,
			const std::function<void(const decoded_luma &)> &reader)
{
	while (avcodec_receive_frame(decoder, frame) >= 0) {
		const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
		const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
		// The time is counted from the stream's start: at a time base of 1/90000, a start of 900
		// and a pts of 4500 give 0.04 seconds. The data pointer leads into the frame, which is
		// released after the call, so a reader must copy what it wants to keep.
		reader({frame->data[0], frame->linesize[0], frame->width, frame->height,
			av_q2d(stream->time_base) * double(pts - start),
			av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format))});
		av_frame_unref(frame);
	}
}

} // namespace

// The result tells whether a decoder was opened, not how many pictures the reader got.
bool decode_video_pictures(const std::string &path, const std::function<void(const decoded_luma &)> &reader)
{
	AVFormatContext *format = nullptr;
	if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
		return false;
	const AVCodec *codec = nullptr;
	// Any failure here leaves a negative index, which keeps the decoder null and opened false, so
	// control still reaches the two cleanup calls at the end.
	const int index = avformat_find_stream_info(format, nullptr) >= 0
				  ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
				  : -1;
	AVCodecContext *decoder = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
	const bool opened = decoder && avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) >= 0 &&
			    avcodec_open2(decoder, codec, nullptr) >= 0;
	if (opened) {
		const AVStream *stream = format->streams[index];
		AVPacket *packet = av_packet_alloc();
		AVFrame *frame = av_frame_alloc();
		while (av_read_frame(format, packet) >= 0) {
			if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
				hand_over_pictures(decoder, frame, stream, reader);
			av_packet_unref(packet);
		}
		// What the decoder holds back for reordering comes out at the end.
		avcodec_send_packet(decoder, nullptr);
		hand_over_pictures(decoder, frame, stream, reader);
		av_frame_free(&frame);
		av_packet_free(&packet);
	}
	avcodec_free_context(&decoder);
	avformat_close_input(&format);
	return opened;
}

std::vector<media_box> top_level_boxes(const std::string &path)
{
	// Opened at its end, so that tellg gives the file's size.
	std::ifstream file(path, std::ios::binary | std::ios::ate);
	std::vector<media_box> boxes;
	if (!file)
		return boxes;
	const uint64_t file_size = uint64_t(file.tellg());
	// A box header takes at least 8 bytes, so a shorter tail ends the walk.
	for (uint64_t offset = 0; offset + 8 <= file_size;) {
		unsigned char header[16] = {};
		file.seekg(std::streamoff(offset));
		file.read(reinterpret_cast<char *>(header), 8);
		uint64_t size = 0;
		// The size is big-endian: the bytes 00 00 00 20 give 32.
		for (int i = 0; i < 4; i++)
			size = size << 8 | header[i];
		// A size of 1 means that the real size follows the type as 64 bits; a size of 0 means that
		// the box runs to the end of the file.
		if (size == 1) {
			file.read(reinterpret_cast<char *>(header + 8), 8);
			size = 0;
			for (int i = 8; i < 16; i++)
				size = size << 8 | header[i];
		} else if (size == 0) {
			size = file_size - offset;
		}
		// A size under 8 could not even cover the header, and a size of 0 would keep the loop at
		// the same offset for good.
		if (size < 8 || offset + size > file_size)
			break;
		offset += size;
		boxes.push_back({std::string(reinterpret_cast<char *>(header + 4), 4), offset});
	}
	return boxes;
}
