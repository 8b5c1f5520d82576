// The NV12 conversion of one 1920x1080 frame as the GPU encode path makes it: both planes drawn
// into the back-end's NV12 texture pair, staged into an NV12 staging surface, and the surface
// staged one frame earlier mapped. Against the CPU scaler converting the same picture.
#include "bench/libvuk/baseline-ratio.hpp"
#include "opengl-bench-support.hpp"

#include <vector>

using namespace opengl_bench;

namespace {

constexpr uint32_t frame_width = 1920, frame_height = 1080;

// A device with the picture, the NV12 pair and two staging surfaces taken in turns.
class Conversion {
      public:
	Conversion()
	{
		if (gs_create(&context, beside_core("libvuk-opengl.so").c_str(), 0) != 0)
			return;
		gs_enter_context(context);
		effect = gs_effect_create_from_file(effect_file("format_conversion.effect").c_str(), nullptr);
		const std::vector<uint8_t> picture = test_picture(frame_width, frame_height);
		const uint8_t *levels[] = {picture.data()};
		source = gs_texture_create(frame_width, frame_height, GS_BGRA, 1, levels, 0);
		const bool pair = gs_texture_create_nv12(&luma, &chroma, frame_width, frame_height, GS_RENDER_TARGET);
		for (gs_stagesurface *&surface : staging)
			surface = gs_stagesurface_create_nv12(frame_width, frame_height);
		ready = effect && source && pair && staging[0] && staging[1];
	}

	~Conversion()
	{
		if (!context)
			return;
		for (gs_stagesurface *surface : staging)
			gs_stagesurface_destroy(surface);
		for (gs_texture *texture : {source, luma, chroma})
			gs_texture_destroy(texture);
		gs_leave_context();
		gs_destroy(context);
	}

	bool ready = false;

	// Returns a byte of the frame staged one frame earlier, so the download is not optimised out.
	uint8_t frame()
	{
		gs_begin_scene();
		gs_enable_depth_test(false);
		gs_set_cull_mode(GS_NEITHER);
		gs_enable_blending(false);
		convert_plane(effect, source, luma, "NV12_Y");
		convert_plane(effect, source, chroma, "NV12_UV");
		gs_enable_blending(true);
		gs_set_render_target(nullptr, nullptr);

		uint8_t sample = 0;
		const int previous = 1 - current;
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (staged[previous] && gs_stagesurface_map(staging[previous], &data, &linesize)) {
			// One byte of each plane: the chroma rows follow the luma rows.
			sample = data[linesize * 100 + 100] ^ data[(size_t)linesize * (frame_height + 100) + 100];
			gs_stagesurface_unmap(staging[previous]);
		}
		gs_stage_texture(staging[current], luma);
		staged[current] = true;
		current = previous;
		gs_end_scene();
		gs_flush();
		return sample;
	}

      private:
	graphics *context = nullptr;
	gs_effect *effect = nullptr;
	gs_texture *source = nullptr, *luma = nullptr, *chroma = nullptr;
	gs_stagesurface *staging[2] = {};
	bool staged[2] = {};
	int current = 0;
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
	time_cpu_scaler(state, frame_width, frame_height, frame_width, frame_height, SWS_BILINEAR);
}
BENCHMARK(BM_Nv12ConversionOnTheCpuScaler)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
	return run_with_baseline_ratios(argc, argv,
					{{"BM_Nv12ConversionOnTheGpu/real_time",
					  "BM_Nv12ConversionOnTheCpuScaler/real_time", "16.7 ms a frame (60 fps)"}});
}
