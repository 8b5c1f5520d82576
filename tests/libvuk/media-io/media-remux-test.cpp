// The remux job on recordings made here with libavformat and libavcodec: tags, layouts, progress,
// cancel, failures, and outputs that are the input under another spelling.
#include <gtest/gtest.h>

#include "libvuk/log-capture.hpp"
#include "libvuk/media-io/media-remux.h"
#include "libvuk/util/temp-folder.hpp"
#include "support/pcm-recording.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

// The H.265 encoder library keeps a few of its own blocks until exit; they are not ours to free.
extern "C" const char *__lsan_default_suppressions()
{
	// LeakSanitizer calls this hook by name, so it needs C linkage. A leak is ignored when its
	// stack trace matches the pattern, here the library's module name.
	return "leak:libx265.so\n";
}

namespace {

// A few frames of H.265, so that the MP4 muxer has a real stream to tag.
void write_hevc_recording(const std::string &path)
{
	// The ASSERT macros return from the function they stand in, so this helper has to return void.
	const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_HEVC);
	ASSERT_NE(codec, nullptr);
	AVCodecContext *enc = avcodec_alloc_context3(codec);
	enc->width = 64;
	enc->height = 64;
	enc->pix_fmt = AV_PIX_FMT_YUV420P;
	enc->time_base = {1, 30};
	enc->framerate = {30, 1};
	// Puts the parameter sets in the codec's extradata instead of in the key frames, which is
	// where Matroska expects them. It has to be set before the encoder is opened.
	enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	av_opt_set(enc->priv_data, "preset", "ultrafast", 0);
	av_opt_set(enc->priv_data, "x265-params", "log-level=none", 0);
	ASSERT_GE(avcodec_open2(enc, codec, nullptr), 0);

	AVFormatContext *ctx = nullptr;
	ASSERT_GE(avformat_alloc_output_context2(&ctx, nullptr, nullptr, path.c_str()), 0);
	AVStream *stream = avformat_new_stream(ctx, nullptr);
	// Must follow avcodec_open2, which fills in the extradata that is copied here.
	avcodec_parameters_from_context(stream->codecpar, enc);
	stream->time_base = enc->time_base;
	ASSERT_GE(avio_open(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
	// The muxer may replace the stream's time base while writing the header, which is why packets
	// are rescaled to stream->time_base and not assumed to be in 1/30 s.
	ASSERT_GE(avformat_write_header(ctx, nullptr), 0);

	AVFrame *frame = av_frame_alloc();
	frame->format = enc->pix_fmt;
	frame->width = enc->width;
	frame->height = enc->height;
	ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
	AVPacket *pkt = av_packet_alloc();
	// Eleven passes for ten frames: the last one sends a null frame, which tells the encoder to
	// drain the frames it still holds.
	for (int i = 0; i <= 10; i++) {
		AVFrame *input = nullptr;
		if (i < 10) {
			// The encoder may still refer to the buffer from the previous pass; this gives the
			// frame its own copy before it is painted over.
			av_frame_make_writable(frame);
			// Chroma planes have half the rows in 4:2:0, 32 against 64. The grey level rises by 8
			// each frame, from 16 to 88.
			for (int p = 0; p < 3; p++)
				memset(frame->data[p], 16 + i * 8, size_t(frame->linesize[p]) * (p ? 32 : 64));
			frame->pts = i;
			input = frame;
		}
		ASSERT_GE(avcodec_send_frame(enc, input), 0);
		// One frame can yield no packet or several, so the encoder is read until it has nothing
		// more to give.
		while (avcodec_receive_packet(enc, pkt) == 0) {
			av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
			pkt->stream_index = 0;
			// The muxer takes over the packet's reference and leaves it blank, so pkt can be
			// reused without an unref.
			ASSERT_GE(av_interleaved_write_frame(ctx, pkt), 0);
		}
	}
	ASSERT_GE(av_write_trailer(ctx), 0);
	av_packet_free(&pkt);
	av_frame_free(&frame);
	avcodec_free_context(&enc);
	// The file is closed separately because freeing the context does not close an output that was
	// opened with avio_open.
	avio_closep(&ctx->pb);
	avformat_free_context(ctx);
}

struct Opened {
	AVFormatContext *ctx = nullptr;
	explicit Opened(const std::string &path)
	{
		// When opening fails, libavformat leaves ctx null. Tests therefore check ctx before using
		// it, and the destructor can still close it.
		if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) == 0)
			avformat_find_stream_info(ctx, nullptr);
	}
	~Opened() { avformat_close_input(&ctx); }

	// Reads from the current position to the end, so it gives the full count only once per object.
	// Packets read ahead by avformat_find_stream_info are buffered and still counted.
	int count_packets()
	{
		AVPacket *pkt = av_packet_alloc();
		int count = 0;
		while (av_read_frame(ctx, pkt) == 0) {
			count++;
			av_packet_unref(pkt);
		}
		av_packet_free(&pkt);
		return count;
	}
};

// False covers both a job that could not be created and one that failed while running. The job is
// destroyed before returning, so callers inspect the output only after it is gone.
bool remux(const std::string &in, const std::string &out, media_remux_progress_callback callback = nullptr,
	   void *data = nullptr)
{
	media_remux_job_t *job = nullptr;
	if (!media_remux_job_create(&job, in.c_str(), out.c_str()))
		return false;
	const bool done = media_remux_job_process(job, callback, data);
	media_remux_job_destroy(job);
	return done;
}

bool remux_with(const std::string &in, const std::string &out, const media_remux_options &options)
{
	media_remux_job_t *job = nullptr;
	if (!media_remux_job_create_with_options(&job, in.c_str(), out.c_str(), &options))
		return false;
	const bool done = media_remux_job_process(job, nullptr, nullptr);
	media_remux_job_destroy(job);
	return done;
}

// The four-letter types of an MP4 file's top-level boxes, in file order.
std::vector<std::string> top_level_box_types(const std::string &path)
{
	std::vector<std::string> types;
	FILE *file = std::fopen(path.c_str(), "rb");
	if (!file)
		return types;
	unsigned char header[16];
	while (std::fread(header, 1, 8, file) == 8) {
		types.emplace_back(reinterpret_cast<const char *>(header + 4), 4);
		// Box sizes are big-endian and include the header itself: after reading 8 bytes of a
		// 32-byte box, 24 remain to skip.
		uint64_t size = (uint64_t(header[0]) << 24) | (uint64_t(header[1]) << 16) | (uint64_t(header[2]) << 8) |
				header[3];
		uint64_t read = 8;
		// A size of 1 means that the real one follows as 64 bits, which makes the header 16 bytes
		// long.
		if (size == 1) {
			if (std::fread(header + 8, 1, 8, file) != 8)
				break;
			size = 0;
			for (int i = 8; i < 16; i++)
				size = (size << 8) | header[i];
			read = 16;
		}
		// A size smaller than the header would seek backwards and could loop forever. Size 0, a
		// box running to the end of the file, stops here too, with its type already recorded.
		if (size < read || std::fseek(file, long(size - read), SEEK_CUR) != 0)
			break;
	}
	std::fclose(file);
	return types;
}

// GoogleTest builds a new fixture for each test, so files and captured lines do not carry over.
class MediaRemux : public ::testing::Test {
      protected:
	temp_folder folder;
	log_capture log;
};

TEST_F(MediaRemux, TagsAnHevcStreamHvc1InMp4)
{
	write_hevc_recording(folder.path("clip.mkv"));
	ASSERT_TRUE(remux(folder.path("clip.mkv"), folder.path("clip.mp4")));
	Opened out(folder.path("clip.mp4"));
	ASSERT_NE(out.ctx, nullptr);
	ASSERT_EQ(out.ctx->nb_streams, 1u);
	EXPECT_EQ(out.ctx->streams[0]->codecpar->codec_id, AV_CODEC_ID_HEVC);
	// FFmpeg's MP4 muxer tags HEVC as hev1 by default, so hvc1 has to be asked for by the job.
	EXPECT_EQ(out.ctx->streams[0]->codecpar->codec_tag, MKTAG('h', 'v', 'c', '1'));
	EXPECT_EQ(out.count_packets(), 10);
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
}

TEST_F(MediaRemux, GivesFiveChannelsTheFourPointOneLayout)
{
	// The input is 5.0, with no low-frequency channel. The count stays at five and only the
	// meaning of the channels changes.
	const AVChannelLayout five = AV_CHANNEL_LAYOUT_5POINT0;
	vuk_test::write_pcm_recording(folder.path("five.mkv"), five, 4);
	ASSERT_TRUE(remux(folder.path("five.mkv"), folder.path("five.wav")));
	Opened out(folder.path("five.wav"));
	ASSERT_NE(out.ctx, nullptr);
	const AVChannelLayout &layout = out.ctx->streams[0]->codecpar->ch_layout;
	EXPECT_EQ(layout.nb_channels, 5);
	// The mask is meaningful only in native order, so the order is checked as well.
	EXPECT_EQ(layout.order, AV_CHANNEL_ORDER_NATIVE);
	EXPECT_EQ(layout.u.mask, uint64_t(AV_CH_LAYOUT_4POINT1));
}

struct ProgressLog {
	std::vector<float> calls;
	// Counts calls from 1; the default of -1 never equals the number of calls, so nothing is
	// cancelled.
	int cancel_at = -1;

	// Static so that it fits a plain callback pointer; the object arrives through data. Returning
	// false asks the job to stop.
	static bool record(void *data, float percent)
	{
		auto *self = static_cast<ProgressLog *>(data);
		self->calls.push_back(percent);
		return int(self->calls.size()) != self->cancel_at;
	}
};

// 0 first, then every 12th packet by byte position, then 100.
TEST_F(MediaRemux, ReportsProgressEveryTwelfthPacket)
{
	const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
	vuk_test::write_pcm_recording(folder.path("long.mkv"), mono, 40);
	ProgressLog progress;
	ASSERT_TRUE(remux(folder.path("long.mkv"), folder.path("long-copy.mkv"), ProgressLog::record, &progress));
	// Forty packets give reports at the 12th, 24th and 36th, plus the opening 0 and closing 100.
	ASSERT_EQ(progress.calls.size(), 5u);
	EXPECT_EQ(progress.calls.front(), 0.0f);
	EXPECT_EQ(progress.calls.back(), 100.0f);
	for (size_t i = 1; i < 4; i++) {
		EXPECT_GT(progress.calls[i], progress.calls[i - 1]) << i;
		EXPECT_LT(progress.calls[i], 100.0f) << i;
	}
	// The 12th packet starts about 11/40 of the way in.
	EXPECT_NEAR(progress.calls[1], 27.5f, 3.0f);
	Opened out(folder.path("long-copy.mkv"));
	EXPECT_EQ(out.count_packets(), 40);
}

// Cancelled at its first progress call: 11 packets written, a valid file, success.
TEST_F(MediaRemux, StopsAtTheTwelfthPacketWhenCancelled)
{
	const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
	vuk_test::write_pcm_recording(folder.path("long.mkv"), mono, 40);
	ProgressLog progress;
	// The opening 0 is call 1, so call 2 is the one made at the 12th packet.
	progress.cancel_at = 2;
	ASSERT_TRUE(remux(folder.path("long.mkv"), folder.path("cut.mkv"), ProgressLog::record, &progress));
	// The closing 100 is reported even after a cancel: 0, the cancelled call, then 100.
	EXPECT_EQ(progress.calls.size(), 3u);
	EXPECT_EQ(progress.calls.back(), 100.0f);
	Opened out(folder.path("cut.mkv"));
	ASSERT_NE(out.ctx, nullptr);
	// The report comes before its packet is written, so the 12th is already left out.
	EXPECT_EQ(out.count_packets(), 11);
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
}

TEST_F(MediaRemux, RefusesAMissingInputSilently)
{
	// Starts as a non-null pointer that is not a job, so the null check below proves that a
	// refused create clears it.
	media_remux_job_t *job = reinterpret_cast<media_remux_job_t *>(this);
	EXPECT_FALSE(media_remux_job_create(&job, folder.path("absent.mkv").c_str(), folder.path("out.mp4").c_str()));
	EXPECT_EQ(job, nullptr);
	EXPECT_FALSE(media_remux_job_create(nullptr, folder.path("absent.mkv").c_str(), "out.mp4"));
	EXPECT_FALSE(media_remux_job_process(nullptr, nullptr, nullptr));
	media_remux_job_destroy(nullptr);
	EXPECT_TRUE(log.lines.empty());
	EXPECT_FALSE(folder.exists("out.mp4"));
}

TEST_F(MediaRemux, LogsAnInputItCannotOpenAndAnUnknownContainer)
{
	folder.write("notes.mkv", "not a recording");
	const std::string notes = folder.path("notes.mkv");
	EXPECT_FALSE(remux(notes, folder.path("out.mp4")));
	EXPECT_EQ(log.texts(LOG_ERROR),
		  std::vector<std::string>{"media_remux: Could not open input file '" + notes + "'"});

	// Cleared before each case, since the comparisons are against the entire list of errors.
	log.lines.clear();
	const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
	vuk_test::write_pcm_recording(folder.path("short.mkv"), mono, 2);
	EXPECT_FALSE(remux(folder.path("short.mkv"), folder.path("out.unknown-container")));
	EXPECT_EQ(log.texts(LOG_ERROR), std::vector<std::string>{"media_remux: Could not create output context"});

	log.lines.clear();
	// The extension names a known container, so the failure has to come from the folder that does
	// not exist.
	const std::string unwritable = folder.path("no-such-folder/out.mkv");
	EXPECT_FALSE(remux(folder.path("short.mkv"), unwritable));
	EXPECT_EQ(log.texts(LOG_ERROR),
		  std::vector<std::string>{"media_remux: Failed to open output file '" + unwritable + "'"});
}

// Every spelling of the input is refused before anything opens it, so the recording keeps its bytes.
TEST_F(MediaRemux, RefusesTheInputUnderAnotherSpelling)
{
	const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
	vuk_test::write_pcm_recording(folder.path("a.mkv"), mono, 3);
	const std::string original = folder.read("a.mkv");
	std::filesystem::create_directory(folder.path("sub"));
	std::filesystem::create_symlink(folder.path("a.mkv"), folder.path("link.mkv"));
	// A hard link has its own resolved path, so comparing canonical paths would miss it; the
	// file's identity has to be compared.
	std::filesystem::create_hard_link(folder.path("a.mkv"), folder.path("hard.mkv"));
	std::filesystem::create_directory_symlink(folder.path(), folder.path("here"));

	// The relative spellings need the folder as working directory. That setting belongs to the
	// whole process, so it is put back before the test ends.
	const std::filesystem::path previous = std::filesystem::current_path();
	std::filesystem::current_path(folder.path());
	const struct {
		std::string in, out;
	} cases[] = {
		{"a.mkv", "a.mkv"},
		{"a.mkv", "./a.mkv"},
		{folder.path("a.mkv"), "a.mkv"},
		{"a.mkv", folder.path("a.mkv")},
		{"a.mkv", "sub/../a.mkv"},
		{"a.mkv", "link.mkv"},
		{"link.mkv", "a.mkv"},
		{"a.mkv", "hard.mkv"},
		{"a.mkv", "here/a.mkv"},
		{"a.mkv", folder.path("here/sub/../a.mkv")},
	};
	for (const auto &c : cases) {
		media_remux_job_t *job = nullptr;
		EXPECT_FALSE(media_remux_job_create(&job, c.in.c_str(), c.out.c_str())) << c.in << " -> " << c.out;
		EXPECT_EQ(job, nullptr);
		media_remux_job_destroy(job);
	}
	// A new file beside it is another file.
	media_remux_job_t *job = nullptr;
	// Shows that a "./" prefix or a shared folder alone is not grounds for refusal. The job is
	// created but never run.
	EXPECT_TRUE(media_remux_job_create(&job, "a.mkv", "./b.mkv"));
	media_remux_job_destroy(job);
	std::filesystem::current_path(previous);

	EXPECT_TRUE(log.lines.empty());
	EXPECT_EQ(folder.read("a.mkv"), original);
}

} // namespace

// A file without an extension takes the container it is given, and the muxer's options reach it.
TEST_F(MediaRemux, WritesTheNamedContainerWithTheMuxersOptions)
{
	write_hevc_recording(folder.path("clip.mkv"));
	// With faststart, the moov box must come before mdat, so the order of boxes shows whether the
	// setting reached the muxer.
	const struct {
		const char *muxer_settings;
		std::vector<std::string> boxes;
	} cases[] = {
		{nullptr, {"ftyp", "free", "mdat", "moov"}},
		{"movflags=faststart", {"ftyp", "moov", "free", "mdat"}},
	};
	for (const auto &c : cases) {
		// Both cases write to the same name, so the second also has to replace an existing output.
		const std::string out = folder.path("clip.rewrite");
		ASSERT_TRUE(remux_with(folder.path("clip.mkv"), out, {"mp4", c.muxer_settings, false}))
			<< c.muxer_settings;
		EXPECT_EQ(top_level_box_types(out), c.boxes) << c.muxer_settings;
		Opened copy(out);
		ASSERT_NE(copy.ctx, nullptr);
		EXPECT_STREQ(copy.ctx->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2");
		EXPECT_EQ(copy.count_packets(), 10);
	}
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
	// Without a named container, the extension decides and "rewrite" matches none. It comes after
	// the error check because this failure logs an error of its own.
	EXPECT_FALSE(remux(folder.path("clip.mkv"), folder.path("clip.rewrite")));
}

// The plain job leaves out a packet the muxer refuses; asked to keep every packet, it fails instead.
TEST_F(MediaRemux, LeavesOutARefusedPacketUnlessEveryPacketMustBeKept)
{
	const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
	vuk_test::write_pcm_recording(folder.path("repeated.mkv"), mono, 6, 3);
	const struct {
		bool keep_every_packet;
		bool copied;
	} cases[] = {{false, true}, {true, false}};
	// The error is logged in both modes; only the result differs. Six packets go in and the
	// lenient copy holds five.
	for (const auto &c : cases) {
		log.lines.clear();
		const std::string out = folder.path("repeated.mov");
		EXPECT_EQ(remux_with(folder.path("repeated.mkv"), out, {nullptr, nullptr, c.keep_every_packet}),
			  c.copied)
			<< c.keep_every_packet;
		ASSERT_FALSE(log.texts(LOG_ERROR).empty()) << c.keep_every_packet;
		// rfind with position 0 can match only at the start, so this tests the prefix and leaves
		// the rest of the message open.
		EXPECT_EQ(log.texts(LOG_ERROR).front().rfind("media_remux: Error muxing packet: ", 0), 0u)
			<< c.keep_every_packet;
		if (c.copied) {
			Opened copy(out);
			EXPECT_EQ(copy.count_packets(), 5);
		}
	}
}
