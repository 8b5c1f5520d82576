// The pattern encoder type: libx264 at ultrafast and zero latency, no B-frames.
#include "pattern-encoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace moq_module_test {
namespace {

struct PatternEncoder {
	AVCodecContext *context = nullptr;
	AVFrame *picture = nullptr;
	AVPacket *packet = nullptr;
	std::vector<uint8_t> bytes;
	uint32_t frames = 0;
};

int keyframe_interval_setting = 10;
std::mutex pts_mutex;
std::map<uint32_t, int64_t> published_pts;

void free_encoder(PatternEncoder *encoder)
{
	avcodec_free_context(&encoder->context);
	av_frame_free(&encoder->picture);
	av_packet_free(&encoder->packet);
	delete encoder;
}

void *create(vuk_data *, vuk_encoder *owner)
{
	const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
	if (!codec)
		return nullptr;
	auto *encoder = new PatternEncoder();
	encoder->context = avcodec_alloc_context3(codec);
	encoder->context->width = static_cast<int>(vuk_encoder_get_width(owner));
	encoder->context->height = static_cast<int>(vuk_encoder_get_height(owner));
	encoder->context->pix_fmt = AV_PIX_FMT_YUV420P;
	encoder->context->time_base = {1, 30};
	encoder->context->gop_size = keyframe_interval_setting;
	encoder->context->keyint_min = keyframe_interval_setting;
	encoder->context->max_b_frames = 0;
	av_opt_set(encoder->context->priv_data, "preset", "ultrafast", 0);
	av_opt_set(encoder->context->priv_data, "tune", "zerolatency", 0);
	av_opt_set(encoder->context->priv_data, "x264-params", "repeat-headers=1:scenecut=0", 0);
	if (avcodec_open2(encoder->context, codec, nullptr) < 0) {
		free_encoder(encoder);
		return nullptr;
	}
	encoder->picture = av_frame_alloc();
	encoder->picture->width = encoder->context->width;
	encoder->picture->height = encoder->context->height;
	encoder->picture->format = AV_PIX_FMT_YUV420P;
	av_frame_get_buffer(encoder->picture, 0);
	encoder->packet = av_packet_alloc();
	return encoder;
}

bool encode(void *data, encoder_raw_frame *frame, vuk_encoder_packet *packet, bool *received)
{
	auto *encoder = static_cast<PatternEncoder *>(data);
	AVFrame *picture = encoder->picture;
	av_frame_make_writable(picture);
	const uint32_t index = encoder->frames++;
	for (int y = 0; y < picture->height; y++)
		for (int x = 0; x < picture->width; x++)
			picture->data[0][y * picture->linesize[0] + x] = pattern_luma(
				index, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
				static_cast<uint32_t>(picture->width), static_cast<uint32_t>(picture->height));
	for (int plane = 1; plane < 3; plane++)
		for (int y = 0; y < picture->height / 2; y++)
			std::memset(picture->data[plane] + y * picture->linesize[plane], 128,
				    static_cast<size_t>(picture->width / 2));
	picture->pts = frame->pts;
	picture->pict_type = AV_PICTURE_TYPE_NONE;
	if (avcodec_send_frame(encoder->context, picture) < 0)
		return false;
	const int got = avcodec_receive_packet(encoder->context, encoder->packet);
	if (got == AVERROR(EAGAIN)) {
		*received = false;
		return true;
	}
	if (got < 0)
		return false;
	encoder->bytes.assign(encoder->packet->data, encoder->packet->data + encoder->packet->size);
	packet->data = encoder->bytes.data();
	packet->size = encoder->bytes.size();
	packet->pts = encoder->packet->pts;
	{
		// Without B-frames and delay, each packet is the frame just sent.
		std::lock_guard guard(pts_mutex);
		published_pts[index] = packet->pts;
	}
	packet->dts = encoder->packet->dts;
	packet->timebase_num = 1;
	packet->timebase_den = 30;
	packet->type = VUK_ENCODER_VIDEO;
	packet->keyframe = (encoder->packet->flags & AV_PKT_FLAG_KEY) != 0;
	av_packet_unref(encoder->packet);
	*received = true;
	return true;
}

} // namespace

void register_pattern_encoder(int keyframe_interval)
{
	keyframe_interval_setting = keyframe_interval;
	vuk_encoder_info info = {};
	info.id = "pattern_h264";
	info.type = VUK_ENCODER_VIDEO;
	info.codec = "h264";
	info.get_name = [](void *) { return "Pattern H.264"; };
	info.create = create;
	info.destroy = [](void *data) { free_encoder(static_cast<PatternEncoder *>(data)); };
	info.encode = encode;
	vuk_register_encoder(&info);
}

int64_t pattern_pts(uint32_t index)
{
	std::lock_guard guard(pts_mutex);
	auto found = published_pts.find(index);
	return found == published_pts.end() ? -1 : found->second;
}

void clear_pattern_pts()
{
	std::lock_guard guard(pts_mutex);
	published_pts.clear();
}

uint8_t pattern_luma(uint32_t index, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
	const uint32_t bit = y * pattern_rows / height * pattern_columns + x * pattern_columns / width;
	return (index >> bit) & 1 ? 235 : 16;
}

uint32_t pattern_index(const uint8_t *rgba, uint32_t width, uint32_t height, uint32_t stride)
{
	uint32_t index = 0;
	for (uint32_t row = 0; row < pattern_rows; row++)
		for (uint32_t column = 0; column < pattern_columns; column++) {
			const uint32_t x = (2 * column + 1) * width / (2 * pattern_columns);
			const uint32_t y = (2 * row + 1) * height / (2 * pattern_rows);
			if (rgba[y * stride + x * 4 + 1] > 128)
				index |= 1u << (row * pattern_columns + column);
		}
	return index;
}

double pattern_psnr(const uint8_t *rgba, uint32_t width, uint32_t height, uint32_t stride, uint32_t index)
{
	double squared = 0;
	for (uint32_t y = 0; y < height; y++)
		for (uint32_t x = 0; x < width; x++) {
			// Limited-range luma comes back as full-range grey.
			const double expected = pattern_luma(index, x, y, width, height) == 235 ? 255.0 : 0.0;
			const double difference = rgba[y * stride + x * 4 + 1] - expected;
			squared += difference * difference;
		}
	const double mean = squared / (static_cast<double>(width) * height);
	return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

} // namespace moq_module_test
