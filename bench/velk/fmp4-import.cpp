// Importing 10 s of 1080p at 60 frames a second (6 Mbit/s, a keyframe every 2 s) from a
// fragmented MP4, as libavformat's mp4 muxer writes it, against the Annex B import of the same
// frames; in MB/s of input on one core, and the ratio.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "bench/support/bench-runner.hpp"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "bench/velk/filler.hpp"
#include "tests/plugins/vuk-moq/velk/import/h264-annexb.hpp"
#include "velk/import/fmp4.hpp"
#include "velk/import/h264.hpp"

using namespace velk;

namespace {

// Feeds the same synthetic frames to two importers, as Annex B access units and as a fragmented
// MP4 that libavformat makes from them in memory. Both inputs are cached on first use, and each
// case asks for its input before it starts the clock, so generating and muxing stay out of the
// times. Each case leaves its seconds per iteration in a shared variable, from which the work
// after the run prints both speeds and the ratio of the times.
constexpr int fmp4_frames_per_second = 60;
constexpr int frame_count = 10 * fmp4_frames_per_second;
constexpr int keyframe_interval = 2 * fmp4_frames_per_second;
// 6,000,000 / 8 / 60 = 12,500 bytes a frame.
constexpr size_t fmp4_frame_bytes = 6'000'000 / 8 / fmp4_frames_per_second;

// The size includes the two head bytes, and no start code is added here; the test helpers take the
// bare unit.
std::vector<uint8_t> payload(uint8_t header, size_t size, uint32_t &seed)
{
	std::vector<uint8_t> unit{header, 0x88};
	velk_bench::fill_without_zeros(unit, size, seed);
	return unit;
}

std::vector<std::vector<uint8_t>> make_frames()
{
	uint32_t seed = 1;
	std::vector<std::vector<uint8_t>> frames;
	for (int i = 0; i < frame_count; i++) {
		// Of the 600 frames, 0, 120, 240, 360 and 480 are keyframes. The muxing loop sets its
		// packet flags by the same rule, and the two must agree.
		const bool key = i % keyframe_interval == 0;
		frames.push_back(key ? velk_test::h264_keyframe(payload(0x65, fmp4_frame_bytes, seed))
				     : velk_test::annexb({payload(0x41, fmp4_frame_bytes, seed)}));
	}
	return frames;
}

const std::vector<std::vector<uint8_t>> &frames()
{
	static const auto made = make_frames();
	return made;
}

size_t annexb_bytes()
{
	size_t total = 0;
	for (const auto &frame : frames())
		total += frame.size();
	return total;
}

// FFmpeg calls report failure as a negative code; this turns one into an exception naming the
// step.
void check(int code, const char *what)
{
	if (code < 0)
		throw std::runtime_error(what);
}

// The same frames through the mp4 muxer with an empty moov and a fragment per keyframe.
std::vector<uint8_t> make_fmp4()
{
	AVFormatContext *context = nullptr;
	check(avformat_alloc_output_context2(&context, nullptr, "mp4", nullptr), "no mp4 muxer");
	AVStream *stream = avformat_new_stream(context, nullptr);
	// Only a request: writing the header may replace it with the muxer's own time base, which is
	// why the timestamps below are rescaled to whatever the stream then holds.
	stream->time_base = {1, fmp4_frames_per_second};
	AVCodecParameters *par = stream->codecpar;
	par->codec_type = AVMEDIA_TYPE_VIDEO;
	par->codec_id = AV_CODEC_ID_H264;
	par->width = 1920;
	par->height = 1080;
	// The parameter sets, in Annex B: the muxer makes the avcC of them.
	const auto keyframe = velk_test::h264_keyframe();
	// Everything but the last 8 bytes is taken as the parameter sets, so this number must follow
	// the length of what the helper puts after them.
	const size_t sets = keyframe.size() - 8;
	// Comes from FFmpeg's allocator because the stream's parameters own it and free it with the
	// context. The zeroed padding is what FFmpeg's readers may run into past the end.
	par->extradata = static_cast<uint8_t *>(av_mallocz(sets + AV_INPUT_BUFFER_PADDING_SIZE));
	std::copy(keyframe.begin(), keyframe.begin() + long(sets), par->extradata);
	par->extradata_size = int(sets);
	// Output grows in memory, so no disk access enters the making of the file.
	check(avio_open_dyn_buf(&context->pb), "no buffer");
	AVDictionary *options = nullptr;
	av_dict_set(&options, "movflags", "frag_keyframe+empty_moov", 0);
	check(avformat_write_header(context, &options), "header refused");
	av_dict_free(&options);
	AVPacket *packet = av_packet_alloc();
	for (int i = 0; i < frame_count; i++) {
		const auto &frame = frames()[size_t(i)];
		check(av_new_packet(packet, int(frame.size())), "no packet");
		std::copy(frame.begin(), frame.end(), packet->data);
		packet->pts = packet->dts = av_rescale_q(i, {1, fmp4_frames_per_second}, stream->time_base);
		packet->duration = av_rescale_q(1, {1, fmp4_frames_per_second}, stream->time_base);
		// The keyframe flag is what makes the muxer cut a new fragment, giving five fragments of
		// 120 frames.
		packet->flags = i % keyframe_interval == 0 ? AV_PKT_FLAG_KEY : 0;
		packet->stream_index = 0;
		check(av_write_frame(context, packet), "packet refused");
		// av_write_frame leaves the packet with its caller, so each frame's buffer is released
		// here before the packet is used again.
		av_packet_unref(packet);
	}
	// Writes out the last fragment, which is still pending, so it has to come before the buffer is
	// closed.
	check(av_write_trailer(context), "trailer refused");
	av_packet_free(&packet);
	uint8_t *data = nullptr;
	// Closing frees the I/O context and hands its bytes to the caller, hence the copy and the
	// av_free; freeing the format context does not do this.
	const int size = avio_close_dyn_buf(context->pb, &data);
	std::vector<uint8_t> out(data, data + size);
	av_free(data);
	avformat_free_context(context);
	return out;
}

const moq_lite::Bytes &fmp4()
{
	static const moq_lite::Bytes made(make_fmp4());
	return made;
}

// Seconds per iteration of each case, 0 until it has run.
double annexb_seconds = 0, fmp4_seconds = 0;

// Call it right after the loop: whatever happens between the two would count as import time.
double seconds_per_run(std::chrono::steady_clock::time_point start, benchmark::State &state)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
	       double(state.iterations());
}

void ImportAnnexBBaseline(benchmark::State &state)
{
	frames();
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		// A new importer and broadcast for every pass, as in the MP4 case, so their construction
		// is part of both times and timestamps can start again at 0.
		Avc3 importer(velk_broadcast_new());
		uint64_t timestamp = 0;
		for (const auto &frame : frames()) {
			auto result = importer.decode(frame, timestamp);
			if (!result)
				state.SkipWithError(result.error().message().c_str());
			// Integer division: 16,666 microseconds a frame.
			timestamp += 1'000'000 / fmp4_frames_per_second;
		}
	}
	annexb_seconds = seconds_per_run(start, state);
	state.SetBytesProcessed(int64_t(annexb_bytes() * state.iterations()));
}

void ImportFmp4(benchmark::State &state)
{
	// Muxes the file now, which also builds the frames, so the first pass does not pay for either.
	fmp4();
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		Fmp4 importer(velk_broadcast_new());
		auto result = importer.decode(fmp4());
		// The whole file goes in with one call, so a good pass must report every byte as read and
		// have found exactly one track; otherwise the time would cover only part of the work.
		if (!result)
			state.SkipWithError(result.error().message().c_str());
		else if (*result != fmp4().size() || importer.tracks().size() != 1)
			state.SkipWithError("the importer left bytes unread or made no video track");
	}
	fmp4_seconds = seconds_per_run(start, state);
	state.SetBytesProcessed(int64_t(fmp4().size() * state.iterations()));
}

BENCHMARK(ImportAnnexBBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportFmp4)->Unit(benchmark::kMillisecond);

} // namespace

[[maybe_unused]] const bool fmp4_import_figures = vuk_bench::after_run([] {
	// Each speed uses its own input's size, while the ratio compares times for the same frames, so
	// container overhead affects the speeds but not what the ratio is taken over.
	if (annexb_seconds > 0 && fmp4_seconds > 0)
		std::printf("Annex B: %.0f MB/s; fMP4: %.0f MB/s; fMP4 time / Annex B time: %.2f\n",
			    double(annexb_bytes()) / annexb_seconds / 1e6, double(fmp4().size()) / fmp4_seconds / 1e6,
			    fmp4_seconds / annexb_seconds);
});
