// One caption text rendered as an SEI unit into a 1080p H.264 keyframe packet of 200 kB, against
// copying that packet alone, the least any change of its bytes costs.
#include "bench/support/bench-runner.hpp"
#include "bench/libvuk/bare-output-core.hpp"
#include "bench/libvuk/packet-copy-baseline.hpp"

#include <vector>

namespace {

constexpr size_t keyframe_size = 200 * 1024;

std::vector<uint8_t> keyframe_bytes()
{
	std::vector<uint8_t> bytes(keyframe_size, 0x5A);
	const uint8_t start[] = {0, 0, 0, 1, 0x65};
	std::copy(std::begin(start), std::end(start), bytes.begin());
	return bytes;
}

// The packet only points into the vector, which must outlive it and must not be resized meanwhile.
vuk_encoder_packet packet_of(std::vector<uint8_t> &bytes, vuk_encoder *encoder)
{
	vuk_encoder_packet packet = {};
	packet.data = bytes.data();
	packet.size = bytes.size();
	packet.timebase_num = 1;
	packet.timebase_den = 30;
	packet.type = VUK_ENCODER_VIDEO;
	packet.keyframe = true;
	packet.encoder = encoder;
	return packet;
}

void BM_caption_into_keyframe(benchmark::State &state)
{
	bench_support::bare_output_core core;
	core.output->active = true;
	std::vector<uint8_t> bytes = keyframe_bytes();
	const vuk_encoder_packet source = packet_of(bytes, core.encoder);
	output_caption_track *track = core.output->caption_tracks[0];
	for (auto _ : state) {
		vuk_output_output_caption_text2(core.output, "Breaking news: the caption reaches the stream", 2.0);
		vuk_encoder_packet packet;
		// The caption goes into a fresh copy, so source stays at 204,800 bytes and captions do not
		// pile up from one iteration to the next.
		copy_encoder_packet(&packet, &source);
		// The caller holds the track's mutex around add_caption_to_packet(), and takes it only
		// after the text call has returned.
		pthread_mutex_lock(&track->mutex);
		add_caption_to_packet(core.output, &packet);
		pthread_mutex_unlock(&track->mutex);
		benchmark::DoNotOptimize(packet.data);
		vuk_encoder_packet_release(&packet);
	}
}

void BM_keyframe_copy_alone(benchmark::State &state)
{
	// Uses the same size as the captioned packet, so the two timings can be compared directly.
	bench_support::copy_packets_of_size(state, keyframe_size);
}

} // namespace

BENCHMARK(BM_caption_into_keyframe);
BENCHMARK(BM_keyframe_copy_alone);

[[maybe_unused]] const bool vuk_output_captions_ratios =
	vuk_bench::add_ratios({{"BM_caption_into_keyframe", "BM_keyframe_copy_alone",
				"read: the caption's own cost beside two copies of the packet"}});
