// The NV12 conversion of one 1920x1080 frame as the GPU encode path makes it: both planes drawn
// into the back-end's NV12 texture pair, staged into an NV12 staging surface, and the surface
// staged one frame earlier mapped. Against the CPU scaler converting the same picture.
#include "bench/support/bench-runner.hpp"
#include "opengl-bench-support.hpp"

#include <vector>

using namespace opengl_bench;

namespace {

constexpr uint32_t nv12_width = 1920, nv12_height = 1080;

// A device with the picture, the NV12 pair and two staging surfaces taken in turns.
class Conversion {
      public:
	Conversion()
	{
		if (!gpu.started())
			return;
		effect = gs_effect_create_from_file(effect_file("format_conversion.effect").c_str(), nullptr);
		const std::vector<uint8_t> picture = test_picture(nv12_width, nv12_height);
		const uint8_t *levels[] = {picture.data()};
		source = gs_texture_create(nv12_width, nv12_height, GS_BGRA, 1, levels, 0);
		const bool pair = gs_texture_create_nv12(&luma, &chroma, nv12_width, nv12_height, GS_RENDER_TARGET);
		for (auto &turn : staging.surfaces)
			turn[0] = gs_stagesurface_create_nv12(nv12_width, nv12_height);
		ready = effect && source && pair && staging.ready();
	}

	~Conversion()
	{
		for (gs_texture *texture : {source, luma, chroma})
			if (texture)
				gs_texture_destroy(texture);
	}

	bool ready = false;

	// Returns a byte of the frame staged one frame earlier.
	uint8_t frame()
	{
		begin_frame();
		convert_to_nv12(effect, source, luma, chroma);
		// The NV12 surface takes both planes from the pair's luma texture.
		const uint8_t sample = staging.stage({luma});
		end_frame();
		return sample;
	}

	device gpu;
	// Read by the timing; declared after the device, which must outlive it.
	staging_turns<1> staging;

      private:
	gs_effect *effect = nullptr;
	gs_texture *source = nullptr, *luma = nullptr, *chroma = nullptr;
};

void BM_Nv12ConversionOnTheGpu(benchmark::State &state)
{
	Conversion conversion;
	time_gpu_frames(state, conversion);
}
BENCHMARK(BM_Nv12ConversionOnTheGpu)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same picture converted by the CPU scaler at the same size.
void BM_Nv12ConversionOnTheCpuScaler(benchmark::State &state)
{
	time_cpu_scaler(state, nv12_width, nv12_height, nv12_width, nv12_height, SWS_BILINEAR);
}
BENCHMARK(BM_Nv12ConversionOnTheCpuScaler)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

[[maybe_unused]] const bool nv12_conversion_ratios =
	vuk_bench::add_ratios({{"BM_Nv12ConversionOnTheGpu/real_time", "BM_Nv12ConversionOnTheCpuScaler/real_time",
				"16.7 ms a frame (60 fps)"}});
