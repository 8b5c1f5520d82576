// Packets of 3 video tracks (60 fps) and 6 audio tracks (1024 frames at 48 kHz) through an
// output's interleaver in decode order, against copying each packet alone: the core's time per
// packet as a share of one core at 2,000 packets/s (target under 5 %), the longest buffer beside the
// batch size, and the allocations per packet beyond the packet's own buffer (target: none).
#include "bench/support/bench-runner.hpp"

#include "libvuk/encoders/vuk-encoder-internal.hpp"
#include "libvuk/outputs/vuk-output-internal.hpp"
#include "libvuk/util/bmem.h"
#include "tests/support/silent-audio-pipe.hpp"

#include <algorithm>

namespace {

constexpr size_t VIDEO_TRACKS = 3;
constexpr size_t AUDIO_TRACKS = 6;
constexpr double PACKETS_PER_SECOND = 2000.0;

uint8_t packet_byte;
uint64_t interleaved_delivered = 0;

void register_bare_types(void)
{
	for (vuk_encoder_type type : {VUK_ENCODER_VIDEO, VUK_ENCODER_AUDIO}) {
		vuk_encoder_info info = {};
		info.id = type == VUK_ENCODER_VIDEO ? "bare_video" : "bare_audio";
		info.type = type;
		info.codec = type == VUK_ENCODER_VIDEO ? "h264" : "aac";
		info.get_name = [](void *) { return "bare"; };
		info.create = [](vuk_data *, vuk_encoder *) -> void * { return &packet_byte; };
		info.destroy = [](void *) {};
		info.encode = [](void *, encoder_raw_frame *, vuk_encoder_packet *, bool *) { return true; };
		info.get_frame_size = [](void *) -> size_t { return 1024; };
		vuk_register_encoder(&info);
	}
	vuk_output_info info = {};
	info.id = "bare_output";
	info.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_MULTI_TRACK | VUK_OUTPUT_MULTI_TRACK_VIDEO;
	info.get_name = [](void *) { return "bare"; };
	info.create = [](vuk_data *, vuk_output *) -> void * { return &packet_byte; };
	info.destroy = [](void *) {};
	info.start = [](void *) { return true; };
	info.stop = [](void *, uint64_t) {};
	info.encoded_packet = [](void *, vuk_encoder_packet *) { interleaved_delivered++; };
	vuk_register_output(&info);
}

// An active output whose tracks are fed by the benchmark, as the encoders' threads would.
struct interleaving_core {
	video_t *video = nullptr;
	audio_t *audio = nullptr;
	vuk_output *output = nullptr;
	vuk_encoder *tracks[VIDEO_TRACKS + AUDIO_TRACKS] = {};
	int64_t next_pts[VIDEO_TRACKS + AUDIO_TRACKS] = {};

	interleaving_core()
	{
		vuk_startup("en-US", nullptr, nullptr);
		register_bare_types();
		const video_output_info video_info = {"video",      VIDEO_FORMAT_I420,  60, 1, 64, 36, 2,
						      VIDEO_CS_709, VIDEO_RANGE_PARTIAL};
		video_output_open(&video, &video_info);
		const audio_output_info audio_info = vuk_test::silent_stereo_audio_info();
		audio_output_open(&audio, &audio_info);
		output = vuk_output_create("bare_output", "bench", nullptr, nullptr);
		for (size_t i = 0; i < VIDEO_TRACKS + AUDIO_TRACKS; i++) {
			const bool is_video = i < VIDEO_TRACKS;
			vuk_encoder *encoder = is_video ? vuk_video_encoder_create("bare_video", "v", nullptr, nullptr)
							: vuk_audio_encoder_create("bare_audio", "a", nullptr,
										   i - VIDEO_TRACKS, nullptr);
			if (is_video) {
				vuk_encoder_set_video(encoder, video);
				vuk_output_set_video_encoder2(output, encoder, i);
			} else {
				vuk_encoder_set_audio(encoder, audio);
				vuk_output_set_audio_encoder(output, encoder, i - VIDEO_TRACKS);
			}
			vuk_encoder_initialize_internal(encoder);
			tracks[i] = encoder;
		}
		clear_interleave_state(output);
		output->interleaver_max_batch_size = interleaver_batch_size(output, 60, 1);
		output->active = true;
	}
	~interleaving_core()
	{
		output->active = false;
		vuk_output_release(output);
		for (vuk_encoder *encoder : tracks)
			vuk_encoder_release(encoder);
		video_output_close(video);
		audio_output_close(audio);
		vuk_shutdown();
	}

	static int64_t usec(int64_t pts, bool is_video)
	{
		return is_video ? pts * 1000000 / 60 : pts * 1000000 / 48000;
	}

	// Hands the track with the earliest next packet its packet, as its encoder would.
	void feed()
	{
		size_t track = 0;
		for (size_t i = 1; i < VIDEO_TRACKS + AUDIO_TRACKS; i++)
			if (usec(next_pts[i], i < VIDEO_TRACKS) < usec(next_pts[track], track < VIDEO_TRACKS))
				track = i;
		const bool is_video = track < VIDEO_TRACKS;
		vuk_encoder_packet packet = {};
		packet.data = &packet_byte;
		packet.size = 1;
		packet.pts = packet.dts = next_pts[track];
		packet.timebase_num = 1;
		packet.timebase_den = is_video ? 60 : 48000;
		packet.type = is_video ? VUK_ENCODER_VIDEO : VUK_ENCODER_AUDIO;
		packet.keyframe = true;
		packet.dts_usec = usec(packet.pts, is_video);
		packet.encoder = tracks[track];
		encoder_packet_timing timing = {packet.pts, 0, 0, 0, 0};
		interleave_packets(output, &packet, is_video ? &timing : nullptr);
		next_pts[track] += is_video ? 1 : 1024;
	}
};

void BM_packet_through_interleaver(benchmark::State &state)
{
	interleaving_core core;
	for (int i = 0; i < 1000; i++)
		core.feed();
	size_t longest_buffer = 0;
	const long warm_allocs = bnum_allocs();
	int64_t packets = 0;
	for (auto _ : state) {
		core.feed();
		longest_buffer = std::max(longest_buffer, core.output->interleaved_packets.size());
		packets++;
	}
	// Each packet's own buffer is freed again when it is sent, so only growth would show here.
	state.counters["allocs_per_packet"] = double(bnum_allocs() - warm_allocs) / double(packets);
	state.counters["longest_buffer"] = double(longest_buffer);
	state.counters["batch_size"] = double(core.output->interleaver_max_batch_size);
	// Seconds per packet × 2,000 packets/s, in percent of one core.
	state.counters["cpu_percent_at_2000pps"] =
		benchmark::Counter(double(packets) / (PACKETS_PER_SECOND * 100.0),
				   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What keeping a packet costs at least: its buffer copied and released.
void BM_one_byte_packet_copy_alone(benchmark::State &state)
{
	vuk_encoder_packet packet = {};
	packet.data = &packet_byte;
	packet.size = 1;
	for (auto _ : state) {
		vuk_encoder_packet copy;
		copy_encoder_packet(&copy, &packet);
		benchmark::DoNotOptimize(copy.data);
		vuk_encoder_packet_release(&copy);
	}
}

} // namespace

BENCHMARK(BM_packet_through_interleaver);
BENCHMARK(BM_one_byte_packet_copy_alone);

[[maybe_unused]] const bool vuk_output_interleave_ratios =
	vuk_bench::add_ratios({{"BM_packet_through_interleaver", "BM_one_byte_packet_copy_alone",
				"under 25 us per packet: 5 % of a core at 2,000 packets/s"}});
