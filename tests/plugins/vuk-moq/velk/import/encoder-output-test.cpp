// The importers on real encoder output, made here with libavcodec's encoders: their frames and
// catalog match what libavformat reads back from the same bytes (Annex B streams, and a
// fragmented MP4 from its mp4 muxer), and the audio importers keep every packet as it came.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "importer-harness.hpp"
#include "velk/import/aac.hpp"
#include "velk/import/fmp4.hpp"
#include "velk/import/h264.hpp"
#include "velk/import/h265.hpp"
#include "velk/import/opus.hpp"

using namespace velk;
using Data = std::vector<uint8_t>;

// libx265 keeps some of its encoder's memory to the end of the process.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:libx265.so\n";
}

namespace {

// Encodes a short synthetic picture or tone, passes the packets to the importers, and compares the
// frames and catalog entries that come out with an independent reading of the same material. For
// video and fMP4 that reading is libavformat's, through an in-memory input; for audio it is the
// encoder's own packets. Frames are read while the import runs wherever a later group would
// replace them. Catalog entries are copied before the importer goes, since it withdraws them.
// Tests skip when a needed encoder is absent.
constexpr int frame_count = 20;
constexpr int frames_per_second = 25;
constexpr int width = 320;
constexpr int height = 240;
constexpr int sample_rate = 48000;
constexpr int channels = 2;

struct Packet {
	Data data;
	int64_t pts = 0; // in the stream's time base
	bool key = false;
};

struct Encoded {
	Data extradata;
	std::vector<Packet> packets;
	AVRational time_base{1, 1};
	// The time between packets in time base units: 1 for video, the samples per packet for audio.
	int frame_size = 0;
};

// A diagonal gradient that moves by 3 levels per picture, with the cast wrapping luma at 256.
// Chroma planes are half size each way and flat: picture 5 has 133 and 138. Rows are addressed by
// linesize, which may be larger than the width because of padding.
void fill_picture(AVFrame *frame, int index)
{
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + 3 * index);
	for (int plane = 1; plane < 3; plane++)
		for (int y = 0; y < height / 2; y++)
			std::memset(frame->data[plane] + y * frame->linesize[plane], 128 + plane * index, width / 2);
}

// The sample position counts on from earlier frames, so the tone has no jump at a frame's edge.
// Planar float has a plane per channel, while the other layouts interleave: sample 10 of channel 1
// is at index 21. Any format not named is written as interleaved 16-bit, so an encoder that wants
// something else needs its own case.
void fill_sound(AVFrame *frame, int index)
{
	for (int i = 0; i < frame->nb_samples; i++) {
		const double value =
			0.3 * std::sin(2 * M_PI * 440 * double(index * frame->nb_samples + i) / sample_rate);
		for (int c = 0; c < channels; c++) {
			switch (frame->format) {
			case AV_SAMPLE_FMT_FLTP:
				reinterpret_cast<float *>(frame->data[c])[i] = float(value);
				break;
			case AV_SAMPLE_FMT_FLT:
				reinterpret_cast<float *>(frame->data[0])[i * channels + c] = float(value);
				break;
			default:
				reinterpret_cast<int16_t *>(frame->data[0])[i * channels + c] = int16_t(value * 32767);
				break;
			}
		}
	}
}

// Stops on any nonzero result, which covers both "send more input" and "fully flushed". The bytes
// are copied because the packet is released before the next receive.
void drain(AVCodecContext *context, AVPacket *packet, Encoded &out)
{
	while (avcodec_receive_packet(context, packet) == 0) {
		out.packets.push_back({Data(packet->data, packet->data + packet->size), packet->pts,
				       (packet->flags & AV_PKT_FLAG_KEY) != 0});
		av_packet_unref(packet);
	}
}

// The encoder's output for a short moving picture or tone, with its parameter sets or header
// out of band; nothing when libavcodec lacks the encoder.
std::optional<Encoded> encode(const char *name, int gop_size = 10)
{
	av_log_set_level(AV_LOG_ERROR);
	const AVCodec *codec = avcodec_find_encoder_by_name(name);
	if (!codec)
		return std::nullopt;
	AVCodecContext *context = avcodec_alloc_context3(codec);
	const bool video = codec->type == AVMEDIA_TYPE_VIDEO;
	if (video) {
		context->width = width;
		context->height = height;
		context->pix_fmt = AV_PIX_FMT_YUV420P;
		context->time_base = {1, frames_per_second};
		context->framerate = {frames_per_second, 1};
		// Equal limits give a regular keyframe distance: with the default of 10, the 20 pictures
		// make two groups. Without B-frames, packets leave in display order, which the renumbering
		// of times below relies on.
		context->gop_size = gop_size;
		context->keyint_min = gop_size;
		context->max_b_frames = 0;
		// An encoder without one of these private options refuses that call and is left unchanged.
		// The results are ignored, so the same calls serve both video encoders.
		av_opt_set(context->priv_data, "preset", "ultrafast", 0);
		av_opt_set(context->priv_data, "tune", "zerolatency", 0);
		av_opt_set(context->priv_data, "x265-params", "log-level=none:scenecut=0", 0);
	} else {
		context->sample_rate = sample_rate;
		av_channel_layout_default(&context->ch_layout, channels);
		// The encoder's first listed format, which fill_sound must be able to write.
		context->sample_fmt = codec->sample_fmts[0];
		context->bit_rate = 96000;
		context->time_base = {1, sample_rate};
	}
	// Must be set before opening. It sends the parameter sets or audio header to extradata, which
	// initialises the importers.
	context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	if (avcodec_open2(context, codec, nullptr) < 0) {
		avcodec_free_context(&context);
		return std::nullopt;
	}
	Encoded out;
	out.time_base = context->time_base;
	out.frame_size = video ? 1 : context->frame_size;
	AVFrame *frame = av_frame_alloc();
	AVPacket *packet = av_packet_alloc();
	for (int i = 0; i < frame_count; i++) {
		if (video) {
			// The description is set again for each picture because av_frame_unref clears it, and
			// av_frame_get_buffer sizes its allocation from it.
			frame->format = context->pix_fmt;
			frame->width = width;
			frame->height = height;
		} else {
			frame->format = context->sample_fmt;
			frame->nb_samples = context->frame_size;
			frame->sample_rate = sample_rate;
			av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
		}
		EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
		video ? fill_picture(frame, i) : fill_sound(frame, i);
		frame->pts = int64_t(i) * out.frame_size;
		EXPECT_EQ(avcodec_send_frame(context, frame), 0);
		av_frame_unref(frame);
		drain(context, packet, out);
	}
	// A null frame starts the flush, and the drain after it collects packets that the encoder
	// still held.
	avcodec_send_frame(context, nullptr);
	drain(context, packet, out);
	out.extradata.assign(context->extradata, context->extradata + context->extradata_size);
	// Counted from 0, whatever delay the encoder put in front.
	for (size_t i = 0; i < out.packets.size(); i++)
		out.packets[i].pts = int64_t(i) * out.frame_size;
	av_packet_free(&packet);
	av_frame_free(&frame);
	avcodec_free_context(&context);
	return out;
}

// A read position over bytes owned elsewhere. They must outlive the input, and the position stays
// between 0 and their size.
struct MemoryInput {
	const Data *bytes;
	size_t at = 0;
};

// Hands over at most what is left: with 100 bytes remaining, a request for 65536 returns 100. The
// end is reported as AVERROR_EOF, since libavformat does not take 0 as the end.
int read_memory(void *opaque, uint8_t *buffer, int size)
{
	auto *input = static_cast<MemoryInput *>(opaque);
	const size_t left = input->bytes->size() - input->at;
	if (left == 0)
		return AVERROR_EOF;
	const size_t taken = std::min(left, size_t(size));
	std::memcpy(buffer, input->bytes->data() + input->at, taken);
	input->at += taken;
	return int(taken);
}

// Also answers AVSEEK_SIZE, which asks for the total and moves nothing. The force flag is masked
// off before the origin is compared. A target outside the bytes is refused with the position
// unchanged, while the very end is allowed.
int64_t seek_memory(void *opaque, int64_t offset, int whence)
{
	auto *input = static_cast<MemoryInput *>(opaque);
	if (whence == AVSEEK_SIZE)
		return int64_t(input->bytes->size());
	const int64_t base = (whence & ~AVSEEK_FORCE) == SEEK_CUR   ? int64_t(input->at)
			     : (whence & ~AVSEEK_FORCE) == SEEK_END ? int64_t(input->bytes->size())
								    : 0;
	if (base + offset < 0 || base + offset > int64_t(input->bytes->size()))
		return -1;
	input->at = size_t(base + offset);
	return int64_t(input->at);
}

// Filled by position in demux(), so the order of the fields matters there.
struct ReadStream {
	AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
	int width = 0;
	int height = 0;
	int profile = 0;
	int sample_rate = 0;
	int channels = 0;
	AVRational time_base{1, 1};
	std::vector<Packet> packets;
};

// What libavformat reads from the bytes with the demuxer named, stream by stream.
std::vector<ReadStream> demux(const Data &bytes, const char *format)
{
	MemoryInput input{&bytes};
	const int buffer_size = 1 << 16;
	// Allocated by av_malloc because libavformat may free or replace the buffer while it works.
	auto *buffer = static_cast<uint8_t *>(av_malloc(buffer_size));
	AVIOContext *io = avio_alloc_context(buffer, buffer_size, 0, &input, read_memory, nullptr, seek_memory);
	AVFormatContext *context = avformat_alloc_context();
	context->pb = io;
	std::vector<ReadStream> streams;
	if (avformat_open_input(&context, nullptr, av_find_input_format(format), nullptr) == 0 &&
	    avformat_find_stream_info(context, nullptr) >= 0) {
		for (unsigned i = 0; i < context->nb_streams; i++) {
			const AVStream *stream = context->streams[i];
			const AVCodecParameters *par = stream->codecpar;
			streams.push_back({par->codec_type,
					   par->width,
					   par->height,
					   par->profile,
					   par->sample_rate,
					   par->ch_layout.nb_channels,
					   stream->time_base,
					   {}});
		}
		AVPacket *packet = av_packet_alloc();
		while (av_read_frame(context, packet) == 0) {
			streams[size_t(packet->stream_index)].packets.push_back(
				{Data(packet->data, packet->data + packet->size), packet->pts,
				 (packet->flags & AV_PKT_FLAG_KEY) != 0});
			av_packet_unref(packet);
		}
		av_packet_free(&packet);
		avformat_close_input(&context);
	} else {
		ADD_FAILURE() << "libavformat cannot read the bytes as " << format;
		avformat_free_context(context);
	}
	// The context does not own a caller's I/O, so both parts are freed here. The buffer is taken
	// from the I/O context, as the original pointer may be stale by now.
	av_freep(&io->buffer);
	avio_context_free(&io);
	return streams;
}

// The NAL units of an Annex B access unit, without their start codes and the zero bytes that
// may stand between units (a NAL unit never ends in one).
std::vector<Data> nal_units(const Data &bytes)
{
	// In 00 00 00 01 68 CE 00 00 01 65, the code matches at index 1 and the unit starts at 4; the
	// next match at 6 closes it as 68 CE, and the last unit, 65, runs to the end. The extra zero
	// of a four-byte start code lands at the end of the unit before it and is trimmed. Bytes
	// without a start code give no units.
	std::vector<Data> units;
	auto add = [&](size_t start, size_t end) {
		while (end > start && bytes[end - 1] == 0)
			end--;
		units.emplace_back(bytes.begin() + long(start), bytes.begin() + long(end));
	};
	size_t start = std::string::npos;
	for (size_t i = 0; i + 2 < bytes.size(); i++) {
		if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
			if (start != std::string::npos)
				add(start, i);
			start = i + 3;
			i += 2;
		}
	}
	if (start != std::string::npos)
		add(start, bytes.size());
	return units;
}

// Rounded down, as the importers turn their time units into microseconds.
int64_t micros(int64_t pts, AVRational time_base)
{
	// For example, 1024 samples at 48000 per second are 21333.3 microseconds, giving 21333.
	return av_rescale_q_rnd(pts, time_base, {1, 1000000}, AV_ROUND_DOWN);
}

// The start of a codec string, from a format taking the profile libavformat read.
std::string codec_prefix(const char *format, int profile)
{
	char text[32];
	// libavcodec keeps constraint flags above the low byte of the profile. Constrained baseline is
	// 578, and masking leaves 66, which "avc3.%02x" prints as "avc3.42".
	std::snprintf(text, sizeof text, format, profile & 0xff);
	return text;
}

struct EncoderOutput : velk_test::ImporterHarness {
	// Every frame of the track up to its end. A track keeps only its latest group, so a reader
	// that comes late finds the frames of that one group.
	std::vector<Frame> read_all(MediaTrackConsumer &reader)
	{
		// An error ends the list just as the track's end does, so callers compare the count. Call
		// it after the importer is gone, or the last read waits for a frame that is not coming.
		std::vector<Frame> frames;
		for (;;) {
			auto frame = runtime.block_on(velk_track_read_frame(reader));
			if (!frame || !*frame)
				return frames;
			frames.push_back(std::move(**frame));
		}
	}
};

struct AnnexbCase {
	const char *encoder;
	const char *demuxer;
	const char *codec_format; // the codec string's start, from the profile
};

class AnnexbEncoderOutput : public EncoderOutput, public ::testing::WithParamInterface<AnnexbCase> {};

// Runs one importer over the packets and returns a frame per packet. The inner scope matters: the
// rendition is copied while the importer lives, and the importer's end then closes the track, so
// that the final read can show that no extra frame was written.
template <class Importer>
std::vector<Frame> import_annexb(EncoderOutput &harness, const Encoded &encoded, std::optional<VideoConfig> &config)
{
	std::optional<MediaTrackConsumer> reader;
	std::vector<Frame> frames;
	{
		Importer importer(harness.broadcast);
		EXPECT_TRUE(importer.initialize(encoded.extradata));
		EXPECT_TRUE(importer.track());
		if (!importer.track())
			return {};
		// Possible only after initialisation, which creates the track and its name.
		reader.emplace(harness.subscribe(importer.track()->name));
		// Each access unit is written when its call returns; read at once, before a later
		// keyframe's group replaces its own.
		for (const Packet &packet : encoded.packets) {
			auto decoded = importer.decode(packet.data, uint64_t(micros(packet.pts, encoded.time_base)));
			EXPECT_TRUE(decoded) << decoded.error().message();
			frames.push_back(harness.read(*reader));
		}
		config = harness.catalog().video->renditions.at(importer.track()->name);
	}
	EXPECT_TRUE(harness.read_all(*reader).empty());
	return frames;
}

TEST_P(AnnexbEncoderOutput, FramesAndRenditionMatchWhatLibavformatReads)
{
	const AnnexbCase &c = GetParam();
	auto encoded = encode(c.encoder);
	if (!encoded)
		GTEST_SKIP() << c.encoder << " is not in this libavcodec";
	ASSERT_EQ(encoded->packets.size(), size_t(frame_count));
	// The parameter sets were kept out of the packets, so they go in front to make a stream the
	// demuxer can read by itself.
	Data stream = encoded->extradata;
	for (const Packet &packet : encoded->packets)
		stream.insert(stream.end(), packet.data.begin(), packet.data.end());
	auto read = demux(stream, c.demuxer);
	ASSERT_EQ(read.size(), 1u);

	std::optional<VideoConfig> config;
	auto frames = std::string(c.demuxer) == "h264" ? import_annexb<Avc3>(*this, *encoded, config)
						       : import_annexb<Hev1>(*this, *encoded, config);
	ASSERT_TRUE(config);
	EXPECT_EQ(config->coded_width, uint32_t(read[0].width));
	EXPECT_EQ(config->coded_height, uint32_t(read[0].height));
	const std::string codec = config->codec.to_string();
	// A search limited to position 0 tests for a prefix. The HEVC format ends in a dot, so profile
	// 1 cannot match 10.
	EXPECT_EQ(codec.rfind(codec_prefix(c.codec_format, read[0].profile), 0), 0u) << codec;
	ASSERT_EQ(frames.size(), read[0].packets.size());
	for (size_t i = 0; i < frames.size(); i++) {
		EXPECT_EQ(frames[i].keyframe, read[0].packets[i].key) << i;
		// Checked against the encoder's times, because a raw Annex B stream carries none of its
		// own.
		EXPECT_EQ(frames[i].timestamp, uint64_t(micros(encoded->packets[i].pts, encoded->time_base))) << i;
		// Compared unit by unit, since the two sides may use start codes of different lengths.
		EXPECT_EQ(nal_units(velk_test::payload_bytes(frames[i])), nal_units(read[0].packets[i].data)) << i;
	}
	EXPECT_TRUE(frames.front().keyframe);
}

INSTANTIATE_TEST_SUITE_P(Encoders, AnnexbEncoderOutput,
			 ::testing::Values(AnnexbCase{"libx264", "h264", "avc3.%02x"},
					   AnnexbCase{"libx265", "hevc", "hev1.%d."}),
			 [](const auto &info) { return std::string(info.param.demuxer); });

struct AudioCase {
	const char *encoder;
	const char *codec;
};

class AudioEncoderOutput : public EncoderOutput, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(AudioEncoderOutput, EveryPacketIsOneFrameAndTheHeaderNamesTheRendition)
{
	const AudioCase &c = GetParam();
	auto encoded = encode(c.encoder);
	if (!encoded)
		GTEST_SKIP() << c.encoder << " is not in this libavcodec";
	ASSERT_FALSE(encoded->packets.empty());
	std::optional<MediaTrackConsumer> reader;
	std::optional<AudioConfig> config;
	std::vector<Frame> frames;
	{
		std::optional<Aac> aac;
		std::optional<OpusImporter> opus;
		// Points to whichever optional was filled, so one loop serves both importers. The
		// optionals live in this scope, and leaving it ends the track.
		AudioTrackImporter *importer = nullptr;
		if (std::string(c.codec) == "opus") {
			ASSERT_TRUE(opus.emplace(broadcast).initialize(encoded->extradata));
			importer = &*opus;
		} else {
			ASSERT_TRUE(aac.emplace(broadcast).initialize(encoded->extradata));
			importer = &*aac;
		}
		ASSERT_TRUE(importer->track());
		reader.emplace(subscribe(importer->track()->name));
		// Every frame starts a group of its own: each is read before the next replaces it.
		for (const Packet &packet : encoded->packets) {
			ASSERT_TRUE(importer->decode(packet.data, uint64_t(micros(packet.pts, encoded->time_base))));
			frames.push_back(read(*reader));
		}
		// Copied before the scope closes, because the importer withdraws its rendition when it
		// goes.
		config = catalog().audio->renditions.at(importer->track()->name);
	}
	EXPECT_EQ(config->codec.to_string().rfind(c.codec, 0), 0u) << config->codec.to_string();
	EXPECT_EQ(config->sample_rate, uint32_t(sample_rate));
	EXPECT_EQ(config->channel_count, uint32_t(channels));
	EXPECT_TRUE(read_all(*reader).empty());
	ASSERT_EQ(frames.size(), encoded->packets.size());
	for (size_t i = 0; i < frames.size(); i++) {
		// Audio has no start codes to allow for, so the payload must equal the packet byte for
		// byte.
		EXPECT_EQ(velk_test::payload_bytes(frames[i]), encoded->packets[i].data) << i;
		EXPECT_EQ(frames[i].timestamp, uint64_t(micros(encoded->packets[i].pts, encoded->time_base))) << i;
	}
}

INSTANTIATE_TEST_SUITE_P(Encoders, AudioEncoderOutput,
			 ::testing::Values(AudioCase{"aac", "mp4a.40.2"}, AudioCase{"libopus", "opus"}),
			 [](const auto &info) {
				 // Test names may hold only letters, digits and underscores, which rules out
				 // "mp4a.40.2".
				 return std::string(info.param.codec == std::string("opus") ? "opus" : "aac");
			 });

// The encoders' output through the mp4 muxer, as a live fMP4 writer would use it.
Data mux_fmp4(const std::vector<std::pair<const Encoded *, const AVCodec *>> &tracks)
{
	AVFormatContext *context = nullptr;
	EXPECT_GE(avformat_alloc_output_context2(&context, nullptr, "mp4", nullptr), 0);
	for (const auto &[encoded, codec] : tracks) {
		AVStream *stream = avformat_new_stream(context, nullptr);
		AVCodecParameters *par = stream->codecpar;
		par->codec_type = codec->type;
		par->codec_id = codec->id;
		if (codec->type == AVMEDIA_TYPE_VIDEO) {
			par->width = width;
			par->height = height;
		} else {
			par->sample_rate = sample_rate;
			av_channel_layout_default(&par->ch_layout, channels);
			par->frame_size = encoded->frame_size;
		}
		// Freed along with the stream, so it must come from libavutil's allocator, with the zeroed
		// padding that its bitstream readers expect.
		par->extradata =
			static_cast<uint8_t *>(av_mallocz(encoded->extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
		std::memcpy(par->extradata, encoded->extradata.data(), encoded->extradata.size());
		par->extradata_size = int(encoded->extradata.size());
		// Only a request: writing the header may choose another time base, so packets are rescaled
		// to the stream's own value afterwards.
		stream->time_base = encoded->time_base;
	}
	EXPECT_GE(avio_open_dyn_buf(&context->pb), 0);
	AVDictionary *options = nullptr;
	// Puts an index without samples at the front, which makes the init segment, and starts a new
	// fragment at each video keyframe.
	av_dict_set(&options, "movflags", "frag_keyframe+empty_moov", 0);
	EXPECT_GE(avformat_write_header(context, &options), 0);
	av_dict_free(&options);
	AVPacket *packet = av_packet_alloc();
	// Interleaved by time, as a live writer sends them.
	std::vector<size_t> next(tracks.size(), 0);
	for (;;) {
		int best = -1;
		for (size_t t = 0; t < tracks.size(); t++) {
			if (next[t] == tracks[t].first->packets.size())
				continue;
			const Encoded &e = *tracks[t].first;
			// Picks the track whose next packet is earliest across different time bases. After
			// both first packets, audio at 21.3 ms goes before video at 40 ms. The strict
			// comparison leaves ties with the earlier track.
			if (best < 0 || av_compare_ts(e.packets[next[t]].pts, e.time_base,
						      tracks[size_t(best)].first->packets[next[size_t(best)]].pts,
						      tracks[size_t(best)].first->time_base) < 0)
				best = int(t);
		}
		if (best < 0)
			break;
		const Encoded &e = *tracks[size_t(best)].first;
		const Packet &p = e.packets[next[size_t(best)]++];
		EXPECT_EQ(av_new_packet(packet, int(p.data.size())), 0);
		std::memcpy(packet->data, p.data.data(), p.data.size());
		AVStream *stream = context->streams[best];
		packet->pts = packet->dts = av_rescale_q(p.pts, e.time_base, stream->time_base);
		packet->duration = av_rescale_q(e.frame_size, e.time_base, stream->time_base);
		packet->flags = p.key ? AV_PKT_FLAG_KEY : 0;
		packet->stream_index = best;
		// This call does no interleaving of its own, so the order chosen above is the order in the
		// file.
		EXPECT_GE(av_write_frame(context, packet), 0);
		av_packet_unref(packet);
	}
	// Writes out the last fragment, so it has to come before the buffer is closed.
	EXPECT_GE(av_write_trailer(context), 0);
	av_packet_free(&packet);
	uint8_t *data = nullptr;
	// Closing passes the buffer to the caller, who copies it and releases it with av_free.
	const int size = avio_close_dyn_buf(context->pb, &data);
	Data out(data, data + size);
	av_free(data);
	avformat_free_context(context);
	return out;
}

// Where the first fragment starts: the init segment is every top-level box before it.
size_t init_segment_size(const Data &bytes)
{
	// Walks the boxes by their big-endian size, which includes the 8-byte header: boxes of 28 and
	// 1200 bytes before the first moof give 1228. A size under 8 stops the walk, as 0 would never
	// advance. With complete boxes and no moof, the result is the whole length.
	size_t at = 0;
	while (at + 8 <= bytes.size() && std::memcmp(bytes.data() + at + 4, "moof", 4) != 0) {
		const uint32_t size = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
				      uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
		if (size < 8)
			break;
		at += size;
	}
	return at;
}

TEST_F(EncoderOutput, Fmp4FromTheMp4MuxerMatchesWhatLibavformatReadsBack)
{
	// One keyframe, so one video group, and audio groups last 10 s: a reader after the import
	// finds every frame.
	auto video = encode("libx264", frame_count);
	auto aac = encode("aac");
	auto opus = encode("libopus");
	if (!video || !aac)
		GTEST_SKIP() << "libx264 or the AAC encoder is not in this libavcodec";
	std::vector<std::pair<const Encoded *, const AVCodec *>> tracks{
		{&*video, avcodec_find_encoder_by_name("libx264")}, {&*aac, avcodec_find_encoder_by_name("aac")}};
	// Opus is optional here: without its encoder the test goes on with two tracks.
	if (opus)
		tracks.push_back({&*opus, avcodec_find_encoder_by_name("libopus")});
	const Data bytes = mux_fmp4(tracks);
	auto read = demux(bytes, "mp4");
	ASSERT_EQ(read.size(), tracks.size());

	std::vector<MediaTrackConsumer> readers;
	Catalog seen;
	std::vector<std::string> names;
	{
		Fmp4 importer(broadcast);
		const moq_lite::Bytes all(bytes);
		const size_t init = init_segment_size(bytes);
		// The init segment goes in alone, so the tracks exist and can be subscribed to before any
		// frame is written.
		auto taken = importer.decode(all.slice(0, init));
		ASSERT_TRUE(taken) << taken.error().message();
		ASSERT_EQ(*taken, init);
		// Track ids follow the muxer's stream order.
		ASSERT_EQ(importer.tracks().size(), tracks.size());
		// Readers and names are collected in this order and later matched by index with
		// libavformat's streams.
		for (const auto &[id, track] : importer.tracks()) {
			names.push_back(track.name);
			readers.push_back(subscribe(track.name));
		}
		auto rest = importer.decode(all.slice(init, all.size()));
		ASSERT_TRUE(rest) << rest.error().message();
		EXPECT_EQ(*rest, bytes.size() - init);
		// Taken while the importer still holds its renditions, for the comparisons after it is
		// gone.
		seen = catalog();
	}

	for (size_t t = 0; t < tracks.size(); t++) {
		const ReadStream &stream = read[t];
		SCOPED_TRACE(names[t]);
		if (stream.type == AVMEDIA_TYPE_VIDEO) {
			const VideoConfig &config = seen.video->renditions.at(names[t]);
			EXPECT_EQ(config.coded_width, uint32_t(stream.width));
			EXPECT_EQ(config.coded_height, uint32_t(stream.height));
			// The prefix is avc1 here, where the Annex B importer gives avc3, because MP4 keeps
			// the parameter sets in the header and not in the frames.
			EXPECT_EQ(config.codec.to_string().rfind(codec_prefix("avc1.%02x", stream.profile), 0), 0u)
				<< config.codec.to_string();
		} else {
			const AudioConfig &config = seen.audio->renditions.at(names[t]);
			EXPECT_EQ(config.sample_rate, uint32_t(stream.sample_rate));
			EXPECT_EQ(config.channel_count, uint32_t(stream.channels));
		}
		auto frames = read_all(readers[t]);
		ASSERT_EQ(frames.size(), stream.packets.size());
		for (size_t i = 0; i < frames.size(); i++) {
			// MP4 samples use length prefixes and libavformat returns them as stored, so no
			// splitting into units is needed.
			EXPECT_EQ(velk_test::payload_bytes(frames[i]), stream.packets[i].data) << i;
			// The demuxer's own time base applies, which may differ from the encoder's after
			// muxing.
			EXPECT_EQ(frames[i].timestamp, uint64_t(micros(stream.packets[i].pts, stream.time_base))) << i;
			if (stream.type == AVMEDIA_TYPE_VIDEO) {
				EXPECT_EQ(frames[i].keyframe, stream.packets[i].key) << i;
			}
		}
	}
}

} // namespace
