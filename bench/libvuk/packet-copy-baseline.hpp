// The baseline of the packet benchmarks: what keeping a packet costs at least, its bytes copied into
// a counted buffer and released.
#pragma once

#include "libvuk/encoders/vuk-encoder-internal.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace bench_support {

inline void copy_packets_of_size(benchmark::State &state, size_t size)
{
	std::vector<uint8_t> bytes(size, 0x5A);
	vuk_encoder_packet packet = {};
	packet.data = bytes.data();
	packet.size = bytes.size();
	for (auto _ : state) {
		vuk_encoder_packet copy;
		copy_encoder_packet(&copy, &packet);
		benchmark::DoNotOptimize(copy.data);
		vuk_encoder_packet_release(&copy);
	}
}

} // namespace bench_support
