// A 1080p opaque screen picture written from BGRX into RGBA rows of alpha 255, as the
// screen capture fills its texture on a software renderer, against a memcpy of the same bytes.
#include "bench/support/bench-runner.hpp"
#include "platform/plugins/support/opaque-bgrx.hpp"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t picture_width = 1920, picture_height = 1080, picture_linesize = picture_width * 4;

std::vector<uint8_t> screen_picture()
{
	std::vector<uint8_t> picture(size_t(picture_linesize) * picture_height);
	for (size_t i = 0; i < picture.size(); i++)
		picture[i] = uint8_t(i * 7 + i / picture_linesize);
	return picture;
}

void BM_OpaqueBgrx1080p(benchmark::State &state)
{
	const std::vector<uint8_t> source = screen_picture();
	std::vector<uint8_t> destination(source.size());
	for (auto _ : state) {
		copy_bgrx_as_rgba(source.data(), picture_linesize, destination.data(), picture_linesize, picture_width,
				  picture_height);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_OpaqueBgrx1080p)->Unit(benchmark::kMicrosecond);

void BM_MemcpyPicture1080p(benchmark::State &state)
{
	const std::vector<uint8_t> source = screen_picture();
	std::vector<uint8_t> destination(source.size());
	for (auto _ : state) {
		std::memcpy(destination.data(), source.data(), source.size());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_MemcpyPicture1080p)->Unit(benchmark::kMicrosecond);

} // namespace

[[maybe_unused]] const bool opaque_bgrx_ratios =
	vuk_bench::add_ratios({{"BM_OpaqueBgrx1080p", "BM_MemcpyPicture1080p", "about 1"}});
