// "vuk_x264": H.264 through libavcodec's libx264, from NV12 or I420 frames. Packets are Annex B with
// the SPS and PPS before every keyframe; the extra data is the SPS and PPS alone, and the encoder's
// own SEI goes out once, through the core, before each receiver's first packet.
#include "codec-context.hpp"
#include "media-encoders.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"
#include "libvuk/vuk-avc.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/dstr.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Wraps one libx264 context in the callbacks the core drives. The pointer x264_create returns
// comes back to the encode, update, data and destroy callbacks as their shared state. Opening
// reads the settings and stores the parameter sets; each encode call lends the raw planes to
// libavcodec, runs encode_one and assembles the resulting bytes in a buffer the state owns. The
// extra data is stored during creation, while the SEI can exist only after the first packet. Of
// the settings, only the rate fields are applied again later.
struct x264_encoder {
	vuk_encoder *encoder;
	codec_context_ptr context;
	av_frame_ptr frame;
	av_packet_ptr packet;
	uint32_t height = 0;
	std::vector<uint8_t> extra_data;
	// Empty until take_sei finds an SEI in the first packet.
	std::vector<uint8_t> sei;
	// Backs the data pointer of the packet handed to the core, so those bytes last only until the
	// next packet is assembled or the encoder is destroyed.
	std::vector<uint8_t> packet_bytes;
	bool first_packet = true;
};

const char *name_of(const x264_encoder *x264)
{
	return vuk_encoder_get_name(x264->encoder);
}

// The rate-control fields, at creation and whenever the bitrate changes while running.
void apply_rate(AVCodecContext *context, vuk_data *settings)
{
	const std::string control = vuk_data_get_string(settings, "rate_control");
	// Settings are in kilobits and libavcodec counts bits: 2500 becomes 2,500,000.
	const int64_t bitrate = vuk_data_get_int(settings, "bitrate") * 1000;
	const bool use_bufsize = vuk_data_get_bool(settings, "use_bufsize");
	// Without a custom size the buffer holds one second at the chosen bitrate.
	const int64_t buffer = use_bufsize ? vuk_data_get_int(settings, "buffer_size") * 1000 : bitrate;
	// CBR sets target, ceiling and buffer; ABR sets the target alone; VBR leaves the target at 0
	// so that crf steers quality under the ceiling and buffer; CRF leaves all three at 0.
	context->bit_rate = control == "CRF" || control == "VBR" ? 0 : bitrate;
	context->rc_max_rate = control == "CBR" || control == "VBR" ? bitrate : 0;
	context->rc_buffer_size = control == "CBR" || control == "VBR" ? static_cast<int>(buffer) : 0;
}

// Only tags the stream, so that players interpret the samples correctly; the samples themselves
// are not converted. sRGB shares its matrix and primaries with BT.709 and differs in the transfer
// curve.
void apply_color(AVCodecContext *context, const video_output_info *video)
{
	context->color_range = video->range == VIDEO_RANGE_FULL ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
	switch (video->colorspace) {
	case VIDEO_CS_601:
		context->colorspace = AVCOL_SPC_SMPTE170M;
		context->color_primaries = AVCOL_PRI_SMPTE170M;
		context->color_trc = AVCOL_TRC_SMPTE170M;
		break;
	case VIDEO_CS_SRGB:
		context->colorspace = AVCOL_SPC_BT709;
		context->color_primaries = AVCOL_PRI_BT709;
		context->color_trc = AVCOL_TRC_IEC61966_2_1;
		break;
	default:
		context->colorspace = AVCOL_SPC_BT709;
		context->color_primaries = AVCOL_PRI_BT709;
		context->color_trc = AVCOL_TRC_BT709;
		break;
	}
}

// "x264opts" is space-separated key=value pairs, passed to libx264 as its parameters.
std::string x264_params(vuk_data *settings, bool cbr)
{
	std::istringstream words(vuk_data_get_string(settings, "x264opts"));
	// Filler keeps the rate constant and, unlike NAL HRD, lets libx264 take a new rate while running.
	std::string params = cbr ? "filler=1" : "";
	for (std::string word; words >> word;) {
		// A colon separates parameters in the joined string, so a word containing one would split
		// into two. With CBR, "me=hex fast subme=4" gives "filler=1:me=hex:subme=4": the word
		// without a value is dropped.
		if (word.find('=') == std::string::npos || word.find(':') != std::string::npos)
			continue;
		if (!params.empty())
			params += ':';
		params += word;
	}
	return params;
}

// The context fields and options have to be set before the codec opens, and the extra data can be
// read only after it. On failure the half-built state is left for x264_create to delete.
bool open_encoder(x264_encoder *x264, vuk_data *settings)
{
	const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
	if (!codec) {
		blog(LOG_ERROR, "[%s] libavcodec has no libx264 encoder", name_of(x264));
		return false;
	}
	video_t *video = vuk_encoder_video(x264->encoder);
	const video_output_info *info = video_output_get_info(video);
	const uint32_t divisor = vuk_encoder_get_frame_rate_divisor(x264->encoder);
	AVCodecContext *context = avcodec_alloc_context3(codec);
	// The state owns the context from here on, so the early return below does not leak it.
	x264->context.reset(context);
	context->width = static_cast<int>(vuk_encoder_get_width(x264->encoder));
	context->height = static_cast<int>(vuk_encoder_get_height(x264->encoder));
	x264->height = static_cast<uint32_t>(context->height);
	// Everything but NV12 is taken as I420, which relies on x264_video_info having asked the core
	// for one of the two.
	context->pix_fmt = info->format == VIDEO_FORMAT_NV12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
	// Frames are numbered in the pipe's ticks, as the core dates them.
	context->time_base = {1, static_cast<int>(info->fps_num)};
	// The divisor lowers the rate through the denominator: 60000/1001 with a divisor of 2 gives
	// 60000/2002, about 29.97 fps.
	context->framerate = {static_cast<int>(info->fps_num), static_cast<int>(info->fps_den * divisor)};
	const double fps = static_cast<double>(info->fps_num) / (info->fps_den * divisor);
	const int64_t keyint_sec = vuk_data_get_int(settings, "keyint_sec");
	// Rounded to whole frames: 2 s at 29.97 fps is 59.94, so 60. A setting of 0 means a keyframe
	// at least every 250 frames.
	context->gop_size = keyint_sec > 0 ? static_cast<int>(keyint_sec * fps + 0.5) : 250;
	// A service may limit B-frames (a MoQ track carries its frames in presentation order);
	// otherwise the preset decides.
	if (vuk_data_has_user_value(settings, "bf"))
		context->max_b_frames = static_cast<int>(std::clamp<int64_t>(vuk_data_get_int(settings, "bf"), 0, 16));
	// The extra data takes the parameter sets; keyframes get them back below.
	context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	// Threads split each picture: threads on separate pictures would hold back a picture per thread
	// (a third of a second at 30 fps on eight cores), which a live stream's viewers wait for.
	context->thread_count = 0;
	context->thread_type = FF_THREAD_SLICE;
	apply_color(context, info);

	const std::string control = vuk_data_get_string(settings, "rate_control");
	// The same function serves x264_update, so a running encoder and a new one map the settings
	// alike.
	apply_rate(context, settings);
	AVDictionary *options = nullptr;
	// These go through the dictionary because they are libx264's private options, not fields of
	// the context.
	av_dict_set(&options, "preset", vuk_data_get_string(settings, "preset"), 0);
	const char *profile = vuk_data_get_string(settings, "profile");
	// An empty profile or tune is left out, so libx264 keeps its own choice.
	if (*profile)
		av_dict_set(&options, "profile", profile, 0);
	const char *tune = vuk_data_get_string(settings, "tune");
	if (*tune)
		av_dict_set(&options, "tune", tune, 0);
	// The other two modes have a target bitrate, and a crf would compete with it.
	if (control == "CRF" || control == "VBR")
		av_dict_set_int(&options, "crf", vuk_data_get_int(settings, "crf"), 0);
	const std::string params = x264_params(settings, control == "CBR");
	if (!params.empty())
		av_dict_set(&options, "x264-params", params.c_str(), 0);
	// Opening the codec turns an unset count (the preset decides) into 0, so it is read before.
	const std::string b_frames = context->max_b_frames >= 0 ? std::to_string(context->max_b_frames) : "(preset)";
	const bool opened = open_codec_context(context, codec, &options, name_of(x264));
	av_dict_free(&options);
	if (!opened)
		return false;

	// With the global header flag set, libavcodec fills the extradata while opening. The copy is
	// what keyframes are prefixed with and what x264_extra_data hands out.
	x264->extra_data.assign(context->extradata, context->extradata + context->extradata_size);
	x264->frame.reset(av_frame_alloc());
	x264->packet.reset(av_packet_alloc());
	blog(LOG_INFO,
	     "[%s] settings:\n\trate_control: %s\n\tbitrate:      %lld\n\tkeyint:       %d\n\tpreset:       %s\n"
	     "\tprofile:      %s\n\ttune:         %s\n\tb-frames:     %s\n\twidth:        %d\n\theight:       "
	     "%d\n\tx264 params:  %s",
	     name_of(x264), control.c_str(), static_cast<long long>(vuk_data_get_int(settings, "bitrate")),
	     context->gop_size, vuk_data_get_string(settings, "preset"), *profile ? profile : "(default)",
	     *tune ? tune : "(default)", b_frames.c_str(), context->width, context->height, params.c_str());
	return true;
}

// The core holds the returned pointer until x264_destroy. On failure nothing is kept, and the
// translated reason is stored on the encoder before null is returned.
void *x264_create(vuk_data *settings, vuk_encoder *encoder)
{
	x264_encoder *x264 = new x264_encoder;
	x264->encoder = encoder;
	if (!open_encoder(x264, settings)) {
		vuk_encoder_set_last_error(encoder, plugin_text("X264.OpenFailed"));
		delete x264;
		return nullptr;
	}
	return x264;
}

void x264_destroy(void *data)
{
	// The smart pointers in the state release the context, frame and packet.
	delete static_cast<x264_encoder *>(data);
}

// The first packet carries the encoder's SEI: it is kept apart for the core to send once.
void take_sei(x264_encoder *x264, std::vector<uint8_t> &bytes)
{
	uint8_t *rest = nullptr, *headers = nullptr, *sei = nullptr;
	size_t rest_size = 0, headers_size = 0, sei_size = 0;
	// The split parts arrive in buffers of their own, which are freed below whether or not they
	// were used.
	vuk_extract_avc_headers(bytes.data(), bytes.size(), &rest, &rest_size, &headers, &headers_size, &sei,
				&sei_size);
	if (sei && sei_size) {
		x264->sei.assign(sei, sei + sei_size);
		// The SEI leaves the packet once it is stored, otherwise it would go out twice. The
		// parameter sets are left out too, as x264_encode adds them to keyframes itself. A packet
		// without an SEI stays as it was.
		bytes.assign(rest, rest + rest_size);
	}
	bfree(rest);
	bfree(headers);
	bfree(sei);
}

bool x264_encode(void *data, encoder_raw_frame *raw, vuk_encoder_packet *packet, bool *received)
{
	x264_encoder *x264 = static_cast<x264_encoder *>(data);
	AVCodecContext *context = x264->context.get();
	AVFrame *frame = x264->frame.get();
	// The frame object is reused for each picture and only borrows the core's planes. As they
	// carry no reference count, libavcodec copies what it needs to keep beyond the call.
	frame->format = context->pix_fmt;
	frame->width = context->width;
	frame->height = context->height;
	frame->pts = raw->pts;
	// NV12 has a luma plane and one of interleaved chroma; I420 has three separate planes.
	const int planes = context->pix_fmt == AV_PIX_FMT_NV12 ? 2 : 3;
	for (int plane = 0; plane < planes; plane++) {
		frame->data[plane] = raw->data[plane];
		frame->linesize[plane] = static_cast<int>(raw->linesize[plane]);
	}
	// No packet is not a failure: with B-frames or lookahead the encoder holds pictures back, so
	// the call succeeds with received set to false.
	const int result = encode_one(context, frame, x264->packet.get(), name_of(x264));
	if (result < 0)
		return false;
	*received = result > 0;
	if (!*received)
		return true;

	AVPacket *out = x264->packet.get();
	const bool keyframe = out->flags & AV_PKT_FLAG_KEY;
	// A copy, because take_sei may shorten the bytes and the libavcodec packet is released before
	// returning.
	std::vector<uint8_t> bytes(out->data, out->data + out->size);
	if (x264->first_packet) {
		take_sei(x264, bytes);
		x264->first_packet = false;
	}
	x264->packet_bytes.clear();
	// The global header flag keeps the parameter sets out of the encoder's packets, so without
	// this prefix a receiver joining at a keyframe could not start decoding.
	if (keyframe)
		x264->packet_bytes = x264->extra_data;
	x264->packet_bytes.insert(x264->packet_bytes.end(), bytes.begin(), bytes.end());
	packet->data = x264->packet_bytes.data();
	packet->size = x264->packet_bytes.size();
	// Both stamps stay in ticks of the context's time base. With B-frames pts and dts differ,
	// since packets come out in decoding order.
	packet->pts = out->pts;
	packet->dts = out->dts;
	packet->type = VUK_ENCODER_VIDEO;
	packet->keyframe = keyframe;
	// The parser is given the packet itself, so data and size have to be filled in first.
	packet->priority = vuk_parse_avc_packet_priority(packet);
	packet->drop_priority = packet->priority;
	av_packet_unref(out);
	return true;
}

// Only bitrate, rate control and buffer settings take effect here; preset, profile, tune, keyframe
// interval and x264opts are read when the encoder is opened.
bool x264_update(void *data, vuk_data *settings)
{
	// libx264 takes a new bitrate from the context on its next frame.
	apply_rate(static_cast<x264_encoder *>(data)->context.get(), settings);
	return true;
}

// The pointer refers to the encoder's own vector, which is assigned only on opening, so it holds
// until the encoder is destroyed and the caller must not free it.
bool x264_extra_data(void *data, uint8_t **extra_data, size_t *size)
{
	x264_encoder *x264 = static_cast<x264_encoder *>(data);
	*extra_data = x264->extra_data.data();
	*size = x264->extra_data.size();
	return !x264->extra_data.empty();
}

// Returns false until the first packet has been encoded, and afterwards too if that packet carried
// no SEI. The bytes remain the encoder's.
bool x264_sei_data(void *data, uint8_t **sei, size_t *size)
{
	x264_encoder *x264 = static_cast<x264_encoder *>(data);
	*sei = x264->sei.data();
	*size = x264->sei.size();
	return !x264->sei.empty();
}

// Other formats are turned into a request for I420, so that frames reach x264_encode in a plane
// layout it can pass on.
void x264_video_info(void *, video_scale_request *info)
{
	if (info->format != VIDEO_FORMAT_NV12 && info->format != VIDEO_FORMAT_I420)
		info->format = VIDEO_FORMAT_I420;
}

void x264_defaults(vuk_data *settings)
{
	vuk_data_set_default_int(settings, "bitrate", 2500);
	// While this is off, buffer_size is ignored and the buffer follows the bitrate.
	vuk_data_set_default_bool(settings, "use_bufsize", false);
	vuk_data_set_default_int(settings, "buffer_size", 2500);
	vuk_data_set_default_int(settings, "keyint_sec", 0);
	vuk_data_set_default_int(settings, "crf", 23);
	vuk_data_set_default_string(settings, "rate_control", "CBR");
	vuk_data_set_default_string(settings, "preset", "veryfast");
	vuk_data_set_default_string(settings, "profile", "");
	vuk_data_set_default_string(settings, "tune", "");
	vuk_data_set_default_string(settings, "x264opts", "");
}

// Serves both the rate control list and the buffer checkbox, since the size field depends on the
// two together. VBR shows bitrate and crf, CRF hides the bitrate and buffer fields, and CBR and
// ABR hide crf.
bool rate_control_modified(vuk_properties *props, vuk_property *, vuk_data *settings)
{
	const std::string control = vuk_data_get_string(settings, "rate_control");
	const bool uses_bitrate = control != "CRF";
	const bool uses_crf = control == "CRF" || control == "VBR";
	vuk_property_set_visible(vuk_properties_get(props, "bitrate"), uses_bitrate);
	vuk_property_set_visible(vuk_properties_get(props, "use_bufsize"), uses_bitrate);
	vuk_property_set_visible(vuk_properties_get(props, "buffer_size"),
				 uses_bitrate && vuk_data_get_bool(settings, "use_bufsize"));
	vuk_property_set_visible(vuk_properties_get(props, "crf"), uses_crf);
	return true;
}

vuk_properties *x264_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *control = vuk_properties_add_list(props, "rate_control", plugin_text("RateControl"),
							VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	// These strings are stored as they are and compared literally in apply_rate, open_encoder and
	// rate_control_modified, so a renamed entry has to change there as well.
	for (const char *name : {"CBR", "ABR", "VBR", "CRF"})
		vuk_property_list_add_string(control, name, name);
	vuk_property_set_modified_callback(control, rate_control_modified);
	vuk_property *bitrate = vuk_properties_add_int(props, "bitrate", plugin_text("Bitrate"), 50, 10000000, 50);
	vuk_property_int_set_suffix(bitrate, " Kbps");
	vuk_property *use_bufsize = vuk_properties_add_bool(props, "use_bufsize", plugin_text("CustomBufsize"));
	vuk_property_set_modified_callback(use_bufsize, rate_control_modified);
	vuk_property *buffer = vuk_properties_add_int(props, "buffer_size", plugin_text("BufferSize"), 0, 10000000, 1);
	vuk_property_int_set_suffix(buffer, " Kb");
	vuk_properties_add_int(props, "crf", "CRF", 0, 51, 1);
	vuk_property *keyint =
		vuk_properties_add_int(props, "keyint_sec", plugin_text("KeyframeIntervalSec"), 0, 20, 1);
	vuk_property_int_set_suffix(keyint, " s");
	vuk_property *preset = vuk_properties_add_list(props, "preset", plugin_text("CPUPreset"), VUK_LIST_TYPE_LIST,
						       VUK_LIST_FORMAT_STRING);
	for (const char *name : {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower",
				 "veryslow", "placebo"})
		vuk_property_list_add_string(preset, name, name);
	vuk_property *profile = vuk_properties_add_list(props, "profile", plugin_text("Profile"), VUK_LIST_TYPE_LIST,
							VUK_LIST_FORMAT_STRING);
	// "None" is stored as an empty string, which open_encoder takes as leaving the option out;
	// tune below works the same way.
	vuk_property_list_add_string(profile, plugin_text("None"), "");
	for (const char *name : {"baseline", "main", "high"})
		vuk_property_list_add_string(profile, name, name);
	vuk_property *tune =
		vuk_properties_add_list(props, "tune", plugin_text("Tune"), VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(tune, plugin_text("None"), "");
	for (const char *name :
	     {"film", "animation", "grain", "stillimage", "psnr", "ssim", "fastdecode", "zerolatency"})
		vuk_property_list_add_string(tune, name, name);
	vuk_properties_add_text(props, "x264opts", plugin_text("EncoderOptions"), VUK_TEXT_DEFAULT);
	return props;
}

} // namespace

void register_x264_encoder()
{
	vuk_encoder_info info = {};
	info.id = "vuk_x264";
	info.type = VUK_ENCODER_VIDEO;
	info.codec = "h264";
	info.get_name = [](void *) { return "x264"; };
	info.create = x264_create;
	info.destroy = x264_destroy;
	info.encode = x264_encode;
	info.update = x264_update;
	info.get_defaults = x264_defaults;
	info.get_properties = x264_properties;
	info.get_extra_data = x264_extra_data;
	info.get_sei_data = x264_sei_data;
	info.get_video_info = x264_video_info;
	// Announces that the bitrate may change while running, which x264_update carries out.
	info.caps = VUK_ENCODER_CAP_DYN_BITRATE;
	vuk_register_encoder(&info);
}
