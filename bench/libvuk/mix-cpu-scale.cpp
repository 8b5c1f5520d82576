// The mix's CPU scale of a 1080p picture to 720p in linear light, every row on one thread, beside
// libswscale's scale of the same BGRA picture with the same filter in its gamma-encoded codes.
#include "bench/support/bench-runner.hpp"

#include "libvuk/video/vuk-mix-cpu-scale.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

#include <random>
#include <vector>

namespace {

// Times two ways of scaling one random 1920x1080 BGRA picture to 1280x720, each with a bilinear
// and a bicubic filter. Both benchmarks take their picture from random_picture and allocate the
// target before the timed loop, so only the scaling is measured. The mix's scaler is begun once
// per iteration and then asked for the 720 target rows one by one, while libswscale gets the whole
// picture in one call. The ratios at the end find their runs by name, so those strings must follow
// the names captured above them.
constexpr uint32_t from_width = 1920, from_height = 1080, to_width = 1280, to_height = 720;

std::vector<uint8_t> random_picture()
{
	std::vector<uint8_t> picture(size_t(from_width) * from_height * 4);
	// The seed is fixed, so each call yields the same bytes and both scalers work on identical
	// input.
	std::mt19937 random(3);
	for (uint8_t &byte : picture)
		byte = uint8_t(random());
	return picture;
}

void BM_MixCpuScale(benchmark::State &state, mix_scale_filter filter)
{
	mix_srgb_tables tables;
	mix_srgb_tables_exact(tables);
	const std::vector<uint8_t> picture = random_picture();
	std::vector<uint8_t> scaled(size_t(to_width) * to_height * 4);
	mix_cpu_scaler scaler(tables, filter, from_width, from_height, to_width, to_height);
	for (auto _ : state) {
		// Inside the timed loop, so an iteration pays for begin as well as for its rows. The
		// stride is 1920 * 4 = 7680 bytes.
		scaler.begin(picture.data(), from_width * 4);
		for (uint32_t y = 0; y < to_height; y++)
			scaler.scale_row(y, scaled.data() + size_t(y) * to_width * 4);
		benchmark::ClobberMemory();
	}
}

void BM_SwscaleBgra(benchmark::State &state, int flags)
{
	const std::vector<uint8_t> picture = random_picture();
	std::vector<uint8_t> scaled(size_t(to_width) * to_height * 4);
	SwsContext *context = sws_getContext(from_width, from_height, AV_PIX_FMT_BGRA, to_width, to_height,
					     AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
	const uint8_t *const source[] = {picture.data()};
	const int source_linesize[] = {int(from_width * 4)};
	uint8_t *const target[] = {scaled.data()};
	const int target_linesize[] = {int(to_width * 4)};
	for (auto _ : state) {
		sws_scale(context, source, source_linesize, 0, from_height, target, target_linesize);
		benchmark::ClobberMemory();
	}
	sws_freeContext(context);
}

} // namespace

BENCHMARK_CAPTURE(BM_MixCpuScale, bilinear, mix_scale_filter::bilinear)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MixCpuScale, bicubic, mix_scale_filter::bicubic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SwscaleBgra, bilinear, SWS_BILINEAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SwscaleBgra, bicubic, SWS_BICUBIC)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool mix_cpu_scale_ratios = vuk_bench::add_ratios(
	{{"BM_MixCpuScale/bilinear", "BM_SwscaleBgra/bilinear", "linear light costs its decode and encode"},
	 {"BM_MixCpuScale/bicubic", "BM_SwscaleBgra/bicubic", "linear light costs its decode and encode"}});
