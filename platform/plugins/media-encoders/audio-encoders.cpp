// "ffmpeg_aac" and "ffmpeg_opus": libavcodec's AAC and libopus encoders. Packets are raw frames
// dated in samples of the encoder's rate; the extra data is the AudioSpecificConfig or OpusHead.
#include "codec-context.hpp"
#include "media-encoders.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <vector>

namespace {

// One shared set of callbacks serves both codecs, and a constant audio_codec table holds what
// differs. audio_create gets its table from the lambda registered with it and opens the libavcodec
// context through open_encoder. audio_encode points a reused AVFrame at the raw samples, runs
// encode_one and copies out the packet, if there is one. The frame size, extra data and priming
// callbacks read the opened context, so they need a create that succeeded.
struct audio_codec {
	const char *id;
	const char *codec;
	const char *library_name;
	const char *display_name;
	// Must describe the same layout as input_format, planar or interleaved, because audio_encode
	// hands the samples on unconverted.
	AVSampleFormat sample_format;
	audio_format input_format;
	// 0 keeps the pipe's rate; Opus only runs at a few rates, and 48 kHz is the one the core mixes at.
	uint32_t fixed_rate;
	// In kilobits a second: the cap in open_encoder and the top of the property's range.
	int max_bitrate;
};

constexpr audio_codec aac = {"ffmpeg_aac", "aac", "aac", "FFmpeg AAC", AV_SAMPLE_FMT_FLTP, AUDIO_FORMAT_FLOAT_PLANAR, 0,
			     1024};
constexpr audio_codec opus = {"ffmpeg_opus",      "opus", "libopus", "FFmpeg Opus", AV_SAMPLE_FMT_FLT,
			      AUDIO_FORMAT_FLOAT, 48000,  512};

struct audio_encoder {
	const audio_codec *codec;
	vuk_encoder *encoder;
	codec_context_ptr context;
	av_frame_ptr frame;
	av_packet_ptr packet;
	// The rate raw timestamps count in. With a 44100 Hz pipe and Opus, a raw pts of 44100 becomes
	// 48000.
	uint32_t pipe_rate = 0;
	// Backs the packet last handed out, whose data pointer holds until the next packet is produced
	// or the encoder is destroyed.
	std::vector<uint8_t> packet_bytes;
};

const char *name_of(const audio_encoder *audio)
{
	return vuk_encoder_get_name(audio->encoder);
}

// With a 44100 Hz pipe, AAC runs at 44100 and Opus at 48000.
uint32_t rate_of(const audio_codec *codec, uint32_t pipe_rate)
{
	return codec->fixed_rate ? codec->fixed_rate : pipe_rate;
}

bool open_encoder(audio_encoder *audio, vuk_data *settings)
{
	// Found by name because a codec can have several encoders: libavcodec has an Opus encoder of
	// its own beside libopus.
	const AVCodec *codec = avcodec_find_encoder_by_name(audio->codec->library_name);
	if (!codec) {
		blog(LOG_ERROR, "[%s] libavcodec has no %s encoder", name_of(audio), audio->codec->library_name);
		return false;
	}
	audio_t *pipe = vuk_encoder_audio(audio->encoder);
	audio->pipe_rate = audio_output_get_sample_rate(pipe);
	AVCodecContext *context = avcodec_alloc_context3(codec);
	// Owned from here on, so the failure return below needs no cleanup.
	audio->context.reset(context);
	const int channels = static_cast<int>(audio_output_get_channels(pipe));
	av_channel_layout_default(&context->ch_layout, channels);
	context->sample_rate = static_cast<int>(rate_of(audio->codec, audio->pipe_rate));
	context->sample_fmt = audio->codec->sample_format;
	// One tick is one sample, the unit in which audio_encode dates its frames and packets.
	context->time_base = {1, context->sample_rate};
	// The setting is in kilobits and libavcodec wants bits: 128 gives 128000. A setting of 0 is
	// raised to 6, and 2000 is cut to 1024 for AAC or 512 for Opus.
	const int64_t kbps = std::clamp<int64_t>(vuk_data_get_int(settings, "bitrate"), 6, audio->codec->max_bitrate);
	context->bit_rate = kbps * 1000;
	// Puts the codec's header into extradata, where audio_extra_data finds it.
	context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	if (!open_codec_context(context, codec, nullptr, name_of(audio)))
		return false;
	audio->frame.reset(av_frame_alloc());
	audio->packet.reset(av_packet_alloc());
	// Logged after the opening because that is when libavcodec sets frame_size.
	blog(LOG_INFO, "[%s] settings:\n\tbitrate: %lld\n\tchannels: %d\n\tsample rate: %d\n\tframe size: %d",
	     name_of(audio), static_cast<long long>(kbps), channels, context->sample_rate, context->frame_size);
	return true;
}

void *audio_create(const audio_codec *codec, vuk_data *settings, vuk_encoder *encoder)
{
	audio_encoder *audio = new audio_encoder;
	audio->codec = codec;
	audio->encoder = encoder;
	if (!open_encoder(audio, settings)) {
		vuk_encoder_set_last_error(encoder, plugin_text("Audio.OpenFailed"));
		// Also frees a context that was allocated before the failure.
		delete audio;
		return nullptr;
	}
	return audio;
}

void audio_destroy(void *data)
{
	delete static_cast<audio_encoder *>(data);
}

bool audio_encode(void *data, encoder_raw_frame *raw, vuk_encoder_packet *packet, bool *received)
{
	audio_encoder *audio = static_cast<audio_encoder *>(data);
	AVCodecContext *context = audio->context.get();
	AVFrame *frame = audio->frame.get();
	frame->format = context->sample_fmt;
	frame->nb_samples = static_cast<int>(raw->frames);
	frame->sample_rate = context->sample_rate;
	av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
	// The core counts samples of its own pipe; the encoder's rate may differ.
	frame->pts = av_rescale(raw->pts, context->sample_rate, audio->pipe_rate);
	// Planar samples have one pointer a channel, interleaved samples one for all: stereo fills two
	// planes for AAC and one for Opus.
	const int planes = av_sample_fmt_is_planar(context->sample_fmt) ? context->ch_layout.nb_channels : 1;
	for (int plane = 0; plane < planes; plane++) {
		// The frame only borrows the caller's sample memory; it holds no reference to it.
		frame->data[plane] = raw->data[plane];
		frame->linesize[plane] = static_cast<int>(raw->linesize[plane]);
	}
	// libavcodec reads audio planes through extended_data, which may simply point at data while
	// the planes fit in that array.
	frame->extended_data = frame->data;
	const int result = encode_one(context, frame, audio->packet.get(), name_of(audio));
	// Done before the result is looked at, so the copied layout is released on failure too.
	av_channel_layout_uninit(&frame->ch_layout);
	if (result < 0)
		return false;
	*received = result > 0;
	// No packet is still a success: an encoder may take in samples before it gives its first
	// output.
	if (!*received)
		return true;
	AVPacket *out = audio->packet.get();
	// Copied because the unref below releases libavcodec's own bytes.
	audio->packet_bytes.assign(out->data, out->data + out->size);
	packet->data = audio->packet_bytes.data();
	packet->size = audio->packet_bytes.size();
	packet->pts = out->pts;
	packet->dts = out->dts;
	packet->timebase_num = 1;
	packet->timebase_den = context->sample_rate;
	packet->type = VUK_ENCODER_AUDIO;
	packet->keyframe = true;
	av_packet_unref(out);
	return true;
}

size_t audio_frame_size(void *data)
{
	return static_cast<size_t>(static_cast<audio_encoder *>(data)->context->frame_size);
}

// The pointer stays the context's: it must not be freed by the caller and ends with the encoder.
// False means there is no header.
bool audio_extra_data(void *data, uint8_t **extra_data, size_t *size)
{
	AVCodecContext *context = static_cast<audio_encoder *>(data)->context.get();
	*extra_data = context->extradata;
	*size = static_cast<size_t>(context->extradata_size);
	return context->extradata_size > 0;
}

// The samples the encoder puts ahead of the real audio, counted at its own rate.
uint32_t audio_priming_samples(void *data)
{
	return static_cast<uint32_t>(static_cast<audio_encoder *>(data)->context->initial_padding);
}

void audio_info(void *data, audio_convert_request *info)
{
	const audio_codec *codec = static_cast<audio_encoder *>(data)->codec;
	info->format = codec->input_format;
	// Must give the rate open_encoder set on the context, or the samples delivered would not match
	// it; both use rate_of.
	info->samples_per_sec = rate_of(codec, info->samples_per_sec);
}

vuk_properties *audio_properties(const audio_codec *codec)
{
	vuk_properties *props = vuk_properties_create();
	// The range starts at 32 in steps of 32, while open_encoder takes stored values down to 6.
	vuk_property *bitrate =
		vuk_properties_add_int(props, "bitrate", plugin_text("Bitrate"), 32, codec->max_bitrate, 32);
	vuk_property_int_set_suffix(bitrate, " Kbps");
	return props;
}

void register_audio_encoder(const audio_codec &codec, void *(*create)(vuk_data *, vuk_encoder *),
			    vuk_properties *(*properties)(void *))
{
	vuk_encoder_info info = {};
	info.id = codec.id;
	info.type = VUK_ENCODER_AUDIO;
	info.codec = codec.codec;
	// type_data is a non-const pointer, but get_name only reads through it. The tables are
	// constants of static lifetime, so the pointer stays valid.
	info.type_data = const_cast<audio_codec *>(&codec);
	info.get_name = [](void *type_data) { return static_cast<audio_codec *>(type_data)->display_name; };
	info.create = create;
	info.destroy = audio_destroy;
	info.encode = audio_encode;
	info.get_frame_size = audio_frame_size;
	info.get_defaults = [](vuk_data *settings) { vuk_data_set_default_int(settings, "bitrate", 128); };
	info.get_properties = properties;
	info.get_extra_data = audio_extra_data;
	info.get_audio_info = audio_info;
	info.get_priming_samples = audio_priming_samples;
	vuk_register_encoder(&info);
}

} // namespace

void register_audio_encoders()
{
	// The create callback is not given a table, so each lambda names its own. The lambdas must
	// stay without captures to convert to plain function pointers.
	register_audio_encoder(
		aac, [](vuk_data *settings, vuk_encoder *encoder) { return audio_create(&aac, settings, encoder); },
		[](void *) { return audio_properties(&aac); });
	register_audio_encoder(
		opus, [](vuk_data *settings, vuk_encoder *encoder) { return audio_create(&opus, settings, encoder); },
		[](void *) { return audio_properties(&opus); });
}
