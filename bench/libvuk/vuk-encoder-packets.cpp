// 1080p60 frames and 48 kHz stereo blocks through encoders of a bare type, handed in as the media
// threads do, against the type's encode call alone: the core's time per packet, and the allocations
// per audio frame once started (target: none).
#include "bench/support/bench-runner.hpp"

#include "libvuk/encoders/vuk-encoder-internal.hpp"
#include "libvuk/util/bmem.h"

#include <vector>

namespace {

// Feeds made-up frames to encoders whose encode call does almost nothing, so that the time left is
// the core's own. encoding_core starts the core, registers the two bare types, opens the outputs
// and prepares the encoders; each through-encoder benchmark builds its own and passes frames
// straight to receive_video or receive_audio. BM_bare_encode_call runs the encode function by
// itself as the yardstick.
constexpr uint32_t WIDTH = 1920;
constexpr uint32_t HEIGHT = 1080;

uint8_t packet_byte;

// Answers each frame with a one-byte keyframe that points at static storage, so the type neither
// allocates nor frees. Of the frame it reads only the pts.
bool bare_encode(void *, encoder_raw_frame *frame, vuk_encoder_packet *packet, bool *received)
{
	packet->data = &packet_byte;
	packet->size = 1;
	packet->pts = packet->dts = frame->pts;
	packet->keyframe = true;
	// Fills in the timebase only where the caller left zero. BM_bare_encode_call clears its packet
	// each time and so gets 1/48000.
	if (!packet->timebase_num)
		packet->timebase_num = 1;
	if (!packet->timebase_den)
		packet->timebase_den = 48000;
	*received = true;
	return true;
}

void register_bare_type(const char *id, vuk_encoder_type type)
{
	vuk_encoder_info info = {};
	info.id = id;
	info.type = type;
	info.codec = type == VUK_ENCODER_VIDEO ? "h264" : "aac";
	info.get_name = [](void *) { return "bare"; };
	// The address serves only as a non-null instance pointer, and destroy therefore has nothing to
	// do.
	info.create = [](vuk_data *, vuk_encoder *) -> void * { return &packet_byte; };
	info.destroy = [](void *) {};
	info.encode = bare_encode;
	// Matches the 1024 frames of the block that the audio benchmark feeds.
	info.get_frame_size = [](void *) -> size_t { return 1024; };
	vuk_register_encoder(&info);
}

// Never reset, so it is a running total over all the cores built in the process, including the
// shorter trial runs the benchmark library makes.
uint64_t packets = 0;

void count_packet(void *, vuk_encoder_packet *, encoder_packet_timing *)
{
	packets++;
}

// A started core with one started encoder of each kind, fed by the benchmark itself.
struct encoding_core {
	video_t *video = nullptr;
	audio_t *audio = nullptr;
	vuk_encoder *video_encoder = nullptr;
	vuk_encoder *audio_encoder = nullptr;

	encoding_core()
	{
		vuk_startup("en-US", nullptr, nullptr);
		register_bare_type("bare_video", VUK_ENCODER_VIDEO);
		register_bare_type("bare_audio", VUK_ENCODER_AUDIO);
		const video_output_info video_info = {"video",      VIDEO_FORMAT_I420,  60, 1, WIDTH, HEIGHT, 2,
						      VIDEO_CS_709, VIDEO_RANGE_PARTIAL};
		video_output_open(&video, &video_info);
		// The input callback writes no audio; the blocks come from the benchmark's direct calls to
		// receive_audio.
		const audio_output_info audio_info = {
			"audio",
			48000,
			AUDIO_FORMAT_FLOAT_PLANAR,
			SPEAKERS_STEREO,
			[](void *, uint64_t, uint64_t, uint64_t *, uint32_t, audio_output_data *) { return false; },
			nullptr};
		audio_output_open(&audio, &audio_info);
		video_encoder = vuk_video_encoder_create("bare_video", "video", nullptr, nullptr);
		// The encoder is given its output first, then initialised, then started.
		vuk_encoder_set_video(video_encoder, video);
		vuk_encoder_initialize_internal(video_encoder);
		vuk_encoder_start(video_encoder, count_packet, nullptr);
		// Fed by hand only: never connected to the audio thread.
		audio_encoder = vuk_audio_encoder_create("bare_audio", "audio", nullptr, 0, nullptr);
		vuk_encoder_set_audio(audio_encoder, audio);
		// No vuk_encoder_start follows for audio, so count_packet is registered for video alone
		// and packets counts no audio.
		vuk_encoder_initialize_internal(audio_encoder);
	}
	~encoding_core()
	{
		// Stops with the same callback and parameter that the start was given. The encoders are
		// released before the outputs they use are closed, and the core shuts down last.
		vuk_encoder_stop(video_encoder, count_packet, nullptr);
		vuk_encoder_release(video_encoder);
		vuk_encoder_release(audio_encoder);
		video_output_close(video);
		audio_output_close(audio);
		vuk_shutdown();
	}
};

void BM_video_frame_through_encoder(benchmark::State &state)
{
	encoding_core core;
	std::vector<uint8_t> picture(WIDTH * HEIGHT * 3 / 2, 16);
	video_data frame = {};
	frame.data[0] = picture.data();
	frame.linesize[0] = WIDTH;
	uint64_t timestamp = 1000000000;
	for (auto _ : state) {
		frame.timestamp = timestamp;
		receive_video(core.video_encoder, &frame);
		// One frame at 60 per second, 1,000,000,000 / 60 rounded to whole nanoseconds.
		timestamp += 16666667;
	}
	state.counters["packets"] = double(packets);
}

void BM_audio_block_through_encoder(benchmark::State &state)
{
	encoding_core core;
	std::vector<float> left(1024, 0.25f), right(1024, -0.25f);
	audio_data block = {};
	block.data[0] = reinterpret_cast<uint8_t *>(left.data());
	block.data[1] = reinterpret_cast<uint8_t *>(right.data());
	block.frames = 1024;
	uint64_t timestamp = 1000000000;
	auto feed = [&] {
		block.timestamp = timestamp;
		receive_audio(core.audio_encoder, 0, &block);
		// 1024 frames at 48 kHz last 21,333,333 ns, so each block starts where the one before it
		// ended.
		timestamp += 21333333;
	};
	// Sixteen blocks go through before the count is read, which keeps start-up allocations out of
	// allocs_after_warm.
	for (int i = 0; i < 16; i++)
		feed();
	const long warm_allocs = bnum_allocs();
	for (auto _ : state)
		feed();
	state.counters["allocs_after_warm"] = double(bnum_allocs() - warm_allocs);
}

// The type's own work per frame, with nothing of the core around it.
void BM_bare_encode_call(benchmark::State &state)
{
	encoder_raw_frame frame = {};
	vuk_encoder_packet packet = {};
	bool received = false;
	for (auto _ : state) {
		// Cleared each time so that every call sets the timebase again and does the same work.
		packet = {};
		benchmark::DoNotOptimize(bare_encode(nullptr, &frame, &packet, &received));
		benchmark::ClobberMemory();
		frame.pts++;
	}
}

} // namespace

BENCHMARK(BM_video_frame_through_encoder);
BENCHMARK(BM_audio_block_through_encoder);
BENCHMARK(BM_bare_encode_call);

[[maybe_unused]] const bool vuk_encoder_packets_ratios = vuk_bench::add_ratios(
	{{"BM_video_frame_through_encoder", "BM_bare_encode_call", "core time per packet under 50 us"},
	 {"BM_audio_block_through_encoder", "BM_bare_encode_call", "core time per packet under 50 us"}});
