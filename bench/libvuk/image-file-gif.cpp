// Playing a 100-frame 512 x 512 GIF: the first loop decodes every frame, later loops only switch
// to cached frames, so a later loop should cost a small fraction of the first.
#include "bench/support/bench-runner.hpp"

#include "graphics/image-file.h"
#include "tests/libvuk/graphics/image-fixtures.hpp"

#include <cstdio>

namespace {

constexpr uint32_t side = 512;
constexpr uint32_t frame_count = 100;
constexpr uint64_t frame_tick_ns = 100000001; // just past each frame's 100 ms

// Diagonal bands of 16 colours moving a little each frame.
image_fixtures::Gif make_animation()
{
	image_fixtures::Gif gif;
	gif.width = side;
	gif.height = side;
	gif.loops = 0;
	gif.palette.clear();
	for (int i = 0; i < 16; i++)
		gif.palette.insert(gif.palette.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), 128});
	for (uint32_t frame = 0; frame < frame_count; frame++) {
		image_fixtures::GifFrame picture = image_fixtures::flat_frame(0, 0, side, side, 0);
		for (uint32_t y = 0; y < side; y++)
			for (uint32_t x = 0; x < side; x++)
				picture.indices[y * side + x] = uint8_t(((x + frame * 5) / 8 + y / 8) % 16);
		picture.delay = 10;
		gif.frames.push_back(std::move(picture));
	}
	return gif;
}

const std::string &animation_path()
{
	static image_fixtures::TempFolder folder;
	static const std::string path = folder.file("animation.gif", image_fixtures::gif(make_animation()));
	return path;
}

void play_one_loop(gs_image_file &image)
{
	for (uint32_t i = 0; i < frame_count; i++)
		gs_image_file_tick(&image, frame_tick_ns);
}

void BM_GifFirstLoop(benchmark::State &state)
{
	const std::string &path = animation_path();
	for (auto _ : state) {
		state.PauseTiming();
		gs_image_file image = {};
		gs_image_file_init(&image, path.c_str());
		if (!image.is_animated_gif) {
			state.SkipWithError("the animation did not load");
			break;
		}
		state.ResumeTiming();
		play_one_loop(image);
		state.PauseTiming();
		gs_image_file_free(&image);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_GifFirstLoop)->Unit(benchmark::kMillisecond);

void BM_GifLaterLoop(benchmark::State &state)
{
	gs_image_file image = {};
	gs_image_file_init(&image, animation_path().c_str());
	if (!image.is_animated_gif) {
		state.SkipWithError("the animation did not load");
		return;
	}
	play_one_loop(image);
	uint32_t decoded_after_warm_up = image.last_decoded_frame;
	for (auto _ : state)
		play_one_loop(image);
	// Any decode in a later loop would move the last decoded frame.
	state.counters["decoded_in_later_loops"] = image.last_decoded_frame != decoded_after_warm_up;
	gs_image_file_free(&image);
}
BENCHMARK(BM_GifLaterLoop)->Unit(benchmark::kMillisecond);

void BM_GifLoad(benchmark::State &state)
{
	const std::string &path = animation_path();
	for (auto _ : state) {
		gs_image_file image = {};
		gs_image_file_init(&image, path.c_str());
		benchmark::DoNotOptimize(image.loaded);
		gs_image_file_free(&image);
	}
}
BENCHMARK(BM_GifLoad)->Unit(benchmark::kMillisecond);

} // namespace

[[maybe_unused]] const bool image_file_gif_ratios =
	vuk_bench::add_ratios({{"BM_GifLaterLoop", "BM_GifFirstLoop", "well below 0.01"}});
