// A 10 s delay at 8 Mbit/s (30 packets of 33,333 bytes a second, on a simulated clock): the time per
// packet against copying the packet alone, and the most memory the queue holds, which the delay
// bounds to about 10 MB of packets.
#include "bench/support/bench-runner.hpp"
#include "bench/libvuk/bare-output-core.hpp"
#include "bench/libvuk/packet-copy-baseline.hpp"

#include <algorithm>
#include <vector>

namespace {

constexpr uint64_t frame_ns = 1000000000ULL / 30;
constexpr size_t packet_size = 8000000 / 8 / 30;
constexpr uint64_t delay_ns = 10ULL * 1000000000ULL;

size_t delivered = 0;

void count_delivered(void *, vuk_encoder_packet *, encoder_packet_timing *)
{
	delivered++;
}

void BM_packet_through_delay(benchmark::State &state)
{
	bench_support::bare_output_core core;
	vuk_output *output = core.output;
	output->active_delay_ns = delay_ns;
	output->delay_callback = count_delivered;
	output->delay_active = true;
	output->delay_capturing = true;
	std::vector<uint8_t> bytes(packet_size, 0x5A);
	vuk_encoder_packet packet = {};
	packet.data = bytes.data();
	packet.size = bytes.size();
	packet.type = VUK_ENCODER_VIDEO;
	uint64_t now = 1;
	size_t queued = 0;
	double peak_bytes = 0;
	delivered = 0;
	for (auto _ : state) {
		output_delay_queue_packet(output, &packet, nullptr, now);
		queued++;
		while (output_delay_process(output, now)) {
		}
		const double held = double(queued - delivered) * packet_size + double(output->delay_data.capacity);
		peak_bytes = std::max(peak_bytes, held);
		now += frame_ns;
	}
	state.counters["peak_held_MB"] = peak_bytes / 1e6;
	// Ten seconds of packets at 1 MB/s, one more packet, and the queue records beside them.
	state.counters["bound_MB"] = (double(delay_ns) / 1e9 * 1e6 + packet_size) / 1e6;
	output->delay_active = false;
	output_delay_clear(output);
}

void BM_packet_copy_alone(benchmark::State &state)
{
	bench_support::copy_packets_of_size(state, packet_size);
}

} // namespace

BENCHMARK(BM_packet_through_delay)->Iterations(3000);
BENCHMARK(BM_packet_copy_alone);

[[maybe_unused]] const bool vuk_output_delay_ratios =
	vuk_bench::add_ratios({{"BM_packet_through_delay/iterations:3000", "BM_packet_copy_alone",
				"memory: peak_held_MB near bound_MB, never growing with the run"}});
