// The MoQ source's decoding: one FFmpeg decoder per rendition, a keyframe wait, tolerated decoder
// errors, and one scaler and RGBA buffer kept while the pictures' size and format stay the same.
#include "module/moq-source.hpp"

#include "module/decoder-codecs.hpp"
#include "module/moq-entries.hpp"
#include "libvuk/util/base.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>

namespace vuk_moq {
namespace {

// Turns compressed video frames into RGBA pictures and hands them to the core. init_decoder opens
// a decoder from the catalog's description; each frame then goes from decode_frame through
// decode_locked, which sends a packet and takes a picture, to present_locked, which converts and
// outputs it. Decoder, scaler, buffer and counters are shared with the connection code under one
// mutex, which the functions ending in _locked expect to be held. After a new decoder or a flush,
// frames are skipped until a keyframe arrives.
constexpr int largest_side = 16384;
// The fifth counted error flushes the decoder; the ones before it are tolerated.
constexpr int errors_before_flush = 5;
// Bytes a scaling pass may write past the end of its last row: more than its widest vector store.
constexpr size_t scaler_overrun = 256;

// The matrix the stream signals; one it leaves unsaid is taken as BT.709, the matrix the core
// composes and encodes in.
int scaler_colorspace(AVColorSpace space)
{
	switch (space) {
	case AVCOL_SPC_BT470BG:
	case AVCOL_SPC_SMPTE170M:
		return SWS_CS_ITU601;
	case AVCOL_SPC_FCC:
		return SWS_CS_FCC;
	case AVCOL_SPC_SMPTE240M:
		return SWS_CS_SMPTE240M;
	case AVCOL_SPC_BT2020_NCL:
	case AVCOL_SPC_BT2020_CL:
		return SWS_CS_BT2020;
	default:
		return SWS_CS_ITU709;
	}
}

// Left to its defaults the scaler reads every YUV picture as BT.601; RGB pictures have no matrix.
void apply_picture_colorspace(SwsContext *scaler, const AVFrame *picture)
{
	// Reads the scaler's current values first, so that only the source matrix and range change
	// while the output side and the picture controls go back in as they were.
	int *inverse_table = nullptr;
	int *table = nullptr;
	int source_range = 0, destination_range = 0, brightness = 0, contrast = 0, saturation = 0;
	if (sws_getColorspaceDetails(scaler, &inverse_table, &source_range, &table, &destination_range, &brightness,
				     &contrast, &saturation) < 0)
		return;
	// Only a picture marked full range overrides the range; otherwise the one the scaler derived
	// from the pixel format stays.
	if (picture->color_range == AVCOL_RANGE_JPEG)
		source_range = 1;
	sws_setColorspaceDetails(scaler, sws_getCoefficients(scaler_colorspace(picture->colorspace)), source_range,
				 table, destination_range, brightness, contrast, saturation);
}

// FFmpeg returns null for a format it does not know, which must not reach a %s.
const char *format_name(int format)
{
	const char *name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
	return name ? name : "unknown";
}

// The core reads frame timestamps as nanoseconds.
uint64_t nanoseconds(uint64_t microseconds)
{
	// Saturates where the product would wrap: 1500 becomes 1500000, while anything above
	// 18446744073709551 gives the largest value.
	return microseconds > UINT64_MAX / 1000 ? UINT64_MAX : microseconds * 1000;
}

} // namespace

// Builds the decoder in a local handle without the mutex and swaps it in at the end. A failure
// before that leaves the previous decoder untouched.
bool MoqSource::init_decoder(const moq_video_config &config)
{
	// This copy, cut to 63 characters, serves the log and the empty check; the lookup below gets
	// the full text.
	const std::string codec =
		config.codec ? std::string(config.codec, std::min<size_t>(config.codec_len, 63)) : std::string();
	const AVCodecID codec_id =
		decoder_codec_id(std::string_view(config.codec ? config.codec : "", config.codec_len));
	if (codec.empty() || codec_id == AV_CODEC_ID_NONE) {
		blog(LOG_ERROR, "[vuk-moq] Unknown or unsupported codec: '%s'", codec.c_str());
		return false;
	}
	const AVCodec *decoder_type = avcodec_find_decoder(codec_id);
	if (!decoder_type) {
		blog(LOG_ERROR, "[vuk-moq] Decoder not found for codec ID: %d", static_cast<int>(codec_id));
		return false;
	}
	CodecContextHandle decoder(avcodec_alloc_context3(decoder_type));
	if (!decoder) {
		blog(LOG_ERROR, "[vuk-moq] Failed to allocate codec context");
		return false;
	}
	// The catalog may leave out the size. Zero then stands for unknown, and the opened decoder is
	// asked for it further down.
	uint32_t width = config.coded_width ? *config.coded_width : 0;
	uint32_t height = config.coded_height ? *config.coded_height : 0;
	if (width != 0)
		decoder->width = static_cast<int>(std::min<uint32_t>(width, INT_MAX));
	if (height != 0)
		decoder->height = static_cast<int>(std::min<uint32_t>(height, INT_MAX));
	// FFmpeg reads past the end of extradata and needs zeroed padding there. A description of 40
	// bytes gets a zeroed block of 104, with 40 as the stated size. The upper limit keeps the size
	// within an int even with the padding added.
	if (config.description && config.description_len > 0 && config.description_len <= INT_MAX - 64) {
		decoder->extradata = static_cast<uint8_t *>(av_mallocz(config.description_len + 64));
		if (decoder->extradata) {
			std::memcpy(decoder->extradata, config.description, config.description_len);
			decoder->extradata_size = static_cast<int>(config.description_len);
		}
	}
	// Size and extradata have to be set before this call, since the decoder reads them while
	// opening.
	if (avcodec_open2(decoder.get(), decoder_type, nullptr) < 0) {
		blog(LOG_ERROR, "[vuk-moq] Failed to open codec");
		return false;
	}
	if (width == 0 && decoder->width >= 1)
		width = static_cast<uint32_t>(decoder->width);
	if (height == 0 && decoder->height >= 1)
		height = static_cast<uint32_t>(decoder->height);
	{
		std::lock_guard guard(mutex_);
		// Also drops scaler and buffer, so the first picture of the new decoder rebuilds them even
		// at the same size, and clears the keyframe flag, so decoding starts afresh.
		free_decoder();
		decoder_ = std::move(decoder);
		codec_id_ = codec_id;
		frame_.width = width;
		frame_.height = height;
		// RGBA takes four bytes a pixel without row padding: 1920 pixels make 7680 bytes.
		frame_.linesize[0] = width * 4;
		frame_.timestamp = 0;
		frame_.format = VIDEO_FORMAT_RGBA;
	}
	blog(LOG_INFO, "[vuk-moq] Decoder initialized: codec=%s, dimensions=%ux%u (may be refined on first frame)",
	     codec.c_str(), width, height);
	return true;
}

// Needs the mutex. The size in frame_ stays, but present_locked rebuilds anyway because scaler and
// buffer are gone.
void MoqSource::free_decoder()
{
	scaler_.reset();
	decoder_.reset();
	buffer_.reset();
	// Pointed into the buffer just freed, so it must not stay set.
	frame_.data[0] = nullptr;
	codec_id_ = AV_CODEC_ID_NONE;
	have_keyframe_ = false;
	skipped_frames_ = 0;
	error_count_ = 0;
	pixel_format_ = -1;
}

// Closes the frame whatever the decoding came to, since the packet holds its own copy of the data.
// The close comes after the mutex is released.
void MoqSource::decode_frame(int32_t frame)
{
	{
		std::lock_guard guard(mutex_);
		decode_locked(frame);
	}
	moq().frame_close(frame);
}

void MoqSource::count_decoder_error(int code, const char *too_many_format, const char *first_format)
{
	// Not a failure: the decoder merely wants more input before it gives a picture, as is normal
	// with reordered frames.
	if (code == AVERROR(EAGAIN))
		return;
	error_count_++;
	// In a run of errors the first is logged with its reason, the second to fourth pass silently,
	// and the fifth flushes. A picture or a keyframe in between starts the count again.
	if (error_count_ >= errors_before_flush) {
		blog(LOG_WARNING, too_many_format, error_count_);
		avcodec_flush_buffers(decoder_.get());
		// The flush discards the reference pictures, so frames that depend on them cannot be
		// decoded until the next keyframe.
		have_keyframe_ = false;
		error_count_ = 0;
	} else if (error_count_ == 1) {
		char text[64];
		av_strerror(code, text, sizeof(text));
		blog(LOG_ERROR, first_format, text);
	}
}

void MoqSource::decode_locked(int32_t frame)
{
	// Checked under the mutex, because a teardown may have freed the decoder since frame_received
	// made its check.
	if (shutting_down_ || !decoder_)
		return;
	moq_chunk chunk = {};
	if (moq().frame_chunk(frame, 0, &chunk) < 0) {
		blog(LOG_ERROR, "[vuk-moq] Failed to get frame data");
		return;
	}
	if (!have_keyframe_) {
		if (!chunk.keyframe) {
			skipped_frames_++;
			// Logs the first skipped frame and then the 30th, 60th and so on, to keep a long wait
			// from filling the log.
			if (skipped_frames_ == 1 || skipped_frames_ % 30 == 0)
				blog(LOG_INFO, "[vuk-moq] Waiting for keyframe... (skipped %u frames so far)",
				     skipped_frames_);
			return;
		}
		blog(LOG_INFO, "[vuk-moq] Got keyframe after waiting for %u frames, payload_size=%zu", skipped_frames_,
		     chunk.size);
		// Clears whatever the decoder still holds, so the keyframe starts from an empty state.
		avcodec_flush_buffers(decoder_.get());
		have_keyframe_ = true;
		skipped_frames_ = 0;
		error_count_ = 0;
	} else if (chunk.keyframe) {
		// Errors before a keyframe do not count against the frames after it, so scattered ones do
		// not add up to a flush.
		skipped_frames_ = 0;
		error_count_ = 0;
	}
	// av_new_packet takes the size as an int, so a larger value would not survive the cast.
	if (chunk.size > static_cast<size_t>(INT_MAX)) {
		blog(LOG_WARNING, "[vuk-moq] Dropping a frame of %zu bytes: too large to decode", chunk.size);
		return;
	}
	// A packet of its own, so that the decoder finds the zeroed padding it reads past the end.
	PacketHandle packet(av_packet_alloc());
	if (!packet || av_new_packet(packet.get(), static_cast<int>(chunk.size)) < 0)
		return;
	if (chunk.size > 0)
		std::memcpy(packet->data, chunk.data, chunk.size);
	// Microseconds, carried through the decoder's reordering to the picture they belong to.
	packet->pts = packet->dts = static_cast<int64_t>(chunk.timestamp_us);
	const int sent = avcodec_send_packet(decoder_.get(), packet.get());
	// The decoder keeps its own reference to what it needs, so the packet can go before the
	// picture is fetched.
	packet.reset();
	if (sent < 0) {
		count_decoder_error(sent,
				    "[vuk-moq] Too many send errors (%u), flushing decoder and waiting for keyframe",
				    "[vuk-moq] Error sending packet to decoder: %s");
		return;
	}
	PictureHandle picture(av_frame_alloc());
	if (!picture)
		return;
	// A packet may yield no picture yet; that arrives here as EAGAIN and is not counted.
	const int received = avcodec_receive_frame(decoder_.get(), picture.get());
	if (received < 0) {
		count_decoder_error(received,
				    "[vuk-moq] Too many decode errors (%u), flushing decoder and waiting for keyframe",
				    "[vuk-moq] Error receiving frame from decoder: %s");
		return;
	}
	// With B-frames the picture out is an earlier one than the packet in, so it keeps its own time.
	present_locked(picture.get(), picture->pts >= 0 ? static_cast<uint64_t>(picture->pts) : chunk.timestamp_us);
}

// For callers without the mutex. decode_locked already holds it and so calls present_locked
// directly.
void MoqSource::present_picture(const AVFrame *picture, uint64_t timestamp_us)
{
	std::lock_guard guard(mutex_);
	present_locked(picture, timestamp_us);
}

// Makes scaler and buffer for the picture's size and format, and records both so that
// present_locked can recognise the next picture as the same. On false the picture is not shown.
bool MoqSource::rebuild_scaler(const AVFrame *picture)
{
	const int width = picture->width;
	const int height = picture->height;
	const int format = picture->format;
	if (static_cast<uint32_t>(width) != frame_.width || static_cast<uint32_t>(height) != frame_.height)
		blog(LOG_INFO, "[vuk-moq] Decoded frame dimensions changed: %ux%u -> %dx%d", frame_.width,
		     frame_.height, width, height);
	if (format != pixel_format_)
		blog(LOG_INFO, "[vuk-moq] Decoded frame pixel format changed: %d -> %d (%s)", pixel_format_, format,
		     format_name(format));
	// The limit bounds the allocation below: 16384 by 16384 pixels at four bytes is 1 GiB, and a
	// row of 65536 bytes still fits an int.
	if (width < 1 || width > largest_side || height < 1 || height > largest_side) {
		blog(LOG_ERROR, "[vuk-moq] Invalid decoded frame dimensions: %dx%d", width, height);
		return false;
	}
	if (format == AV_PIX_FMT_NONE) {
		blog(LOG_ERROR, "[vuk-moq] Invalid decoded frame pixel format: %d", format);
		return false;
	}
	// If a later step fails, scaler_ stays empty, so the next picture comes back here and does not
	// use a scaler for another format.
	scaler_.reset();
	// Source and destination have the same size, so only the pixel format is converted.
	ScalerHandle scaler(sws_getContext(width, height, static_cast<AVPixelFormat>(format), width, height,
					   AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
	if (!scaler) {
		blog(LOG_ERROR, "[vuk-moq] Failed to create scaling context for %dx%d pix_fmt=%d (%s)", width, height,
		     format, format_name(format));
		return false;
	}
	apply_picture_colorspace(scaler.get(), picture);
	const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
	// The scaler writes rows in whole vector widths, past the end of a row whose width is not a
	// multiple of them: the last row's overrun needs room of its own.
	std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size + scaler_overrun]);
	if (!buffer) {
		blog(LOG_ERROR, "[vuk-moq] Failed to allocate frame buffer for %dx%d (%zu bytes)", width, height, size);
		return false;
	}
	// Fields change only once both scaler and buffer exist. Replacing the buffer frees the old
	// one, so frame_.data[0] has to be set again below.
	buffer_ = std::move(buffer);
	scaler_ = std::move(scaler);
	pixel_format_ = format;
	frame_.width = static_cast<uint32_t>(width);
	frame_.height = static_cast<uint32_t>(height);
	frame_.linesize[0] = frame_.width * 4;
	frame_.data[0] = buffer_.get();
	blog(LOG_INFO, "[vuk-moq] Scaler initialized for %dx%d pix_fmt=%s", width, height, format_name(format));
	return true;
}

// Needs the mutex. Converts into the one buffer, which each picture overwrites, and passes frame_
// to the core.
void MoqSource::present_locked(const AVFrame *picture, uint64_t timestamp_us)
{
	// A picture that came out ends the run of errors.
	error_count_ = 0;
	// A stream may change size or format midway. Going from 1280x720 to 1920x1080 makes this false
	// and rebuilds once; the pictures after it match again.
	const bool same = scaler_ && buffer_ && static_cast<uint32_t>(picture->width) == frame_.width &&
			  static_cast<uint32_t>(picture->height) == frame_.height && picture->format == pixel_format_;
	if (!same && !rebuild_scaler(picture))
		return;
	// RGBA is packed into a single plane, so the other three entries stay empty.
	uint8_t *destination[4] = {buffer_.get(), nullptr, nullptr, nullptr};
	const int destination_stride[4] = {static_cast<int>(frame_.linesize[0]), 0, 0, 0};
	sws_scale(scaler_.get(), picture->data, picture->linesize, 0, static_cast<int>(frame_.height), destination,
		  destination_stride);
	frame_.timestamp = nanoseconds(timestamp_us);
	vuk_source_output_video(source_, &frame_);
}

} // namespace vuk_moq
