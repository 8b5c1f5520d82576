// Shared by the idle benchmarks: an X11 window for a display, a frame counter, the preview's draw
// of the main mix's picture fitted into the display, and the measure of the program's CPU time
// while nothing records.
#pragma once

#include "recording-run.hpp"

#include "graphics/graphics.h"
#include "vuk-canvas.h"
#include "vuk-view.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace plugin_bench {

// The canvas the idle cases draw, 1920x1080.
inline constexpr uint32_t idle_canvas_width = 1920, idle_canvas_height = 1080;
inline constexpr uint32_t preview_width = 1280, preview_height = 720;

// A mapped window of the screen's default visual, which the back-end's context draws with.
class preview_window {
      public:
	preview_window()
	{
		const char *name = getenv("DISPLAY");
		if (!name || !*name || !(x_display = XOpenDisplay(nullptr)))
			return;
		window = XCreateSimpleWindow(x_display, DefaultRootWindow(x_display), 0, 0, preview_width,
					     preview_height, 0, 0, 0);
		XMapWindow(x_display, window);
		XSync(x_display, False);
	}
	~preview_window()
	{
		if (x_display) {
			XDestroyWindow(x_display, window);
			XCloseDisplay(x_display);
		}
	}
	preview_window(const preview_window &) = delete;
	preview_window &operator=(const preview_window &) = delete;

	gs_init_data init_data() const
	{
		gs_init_data data = {};
		data.window.display = x_display;
		data.window.id = window;
		data.cx = preview_width;
		data.cy = preview_height;
		data.format = GS_BGRA;
		data.zsformat = GS_ZS_NONE;
		return data;
	}

	Display *x_display = nullptr;
	Window window = 0;
};

// Counts frames and wakes the waiter of the first ones, drawn once the shaders are compiled.
struct frame_counter {
	std::mutex mutex;
	std::condition_variable drawn;
	std::atomic<uint64_t> count{0};

	void add()
	{
		std::lock_guard lock(mutex);
		count++;
		drawn.notify_all();
	}
	bool wait_for(uint64_t frames)
	{
		std::unique_lock lock(mutex);
		return drawn.wait_for(lock, std::chrono::seconds(60), [&] { return count.load() >= frames; });
	}
};

// The canvas fitted into the display and drawn from the main mix's picture, as the preview shows
// the program.
inline void draw_preview(void *data, uint32_t cx, uint32_t cy)
{
	const float scale = std::min(float(cx) / float(idle_canvas_width), float(cy) / float(idle_canvas_height));
	const int shown_width = int(float(idle_canvas_width) * scale),
		  shown_height = int(float(idle_canvas_height) * scale);
	gs_viewport_push();
	gs_projection_push();
	gs_ortho(0.0f, float(idle_canvas_width), 0.0f, float(idle_canvas_height), -100.0f, 100.0f);
	gs_set_viewport((int(cx) - shown_width) / 2, (int(cy) - shown_height) / 2, shown_width, shown_height);
	vuk_render_main_texture_src_color_only();
	gs_projection_pop();
	gs_viewport_pop();
	static_cast<frame_counter *>(data)->add();
}

inline void count_main_frame(void *data)
{
	static_cast<frame_counter *>(data)->add();
}

// The first picture drawn, then ten frames of the graphics thread, so that the shaders are compiled
// and the sources started: an unchanged display is drawn only once, so its draws cannot be waited
// for.
inline bool wait_for_steady_frames(frame_counter &frames)
{
	if (!frames.wait_for(1))
		return false;
	const uint32_t start = vuk_get_total_frames();
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (vuk_get_total_frames() < start + 10) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		usleep(10000);
	}
	return true;
}

// The program's cost over `seconds` once the first frames are drawn (with nothing counting them,
// once the sources had two seconds to start): CPU per second and per frame drawn (the preview's,
// or the mix's without one; a still picture's preview is drawn only when it changes).
inline void measure_idle(benchmark::State &state, frame_counter &frames, std::optional<double> &cpu_per_second,
			 bool counted = true)
{
	if (!counted)
		sleep(2);
	else if (!wait_for_steady_frames(frames)) {
		state.SkipWithError("no frame was drawn");
		return;
	}
	const auto seconds = static_cast<unsigned>(state.range(0));
	const uint32_t total_before = vuk_get_total_frames();
	const uint32_t lagged_before = vuk_get_lagged_frames();
	const uint64_t frames_before = frames.count.load();
	const double cpu_before = plugin_bench::process_cpu_seconds();
	const auto wall_before = std::chrono::steady_clock::now();
	for (auto _ : state)
		sleep(seconds);
	const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
	const double cpu = plugin_bench::process_cpu_seconds() - cpu_before;
	const double drawn = double(frames.count.load() - frames_before);
	state.counters["cpu_s_per_s"] = cpu / wall;
	cpu_per_second = cpu / wall;
	state.counters["fps"] = drawn / wall;
	// Steadier than the rate on a loaded machine, where frames are lagged and skipped.
	state.counters["cpu_ms_per_frame"] = drawn > 0 ? 1000.0 * cpu / drawn : 0.0;
	state.counters["total_frames"] = vuk_get_total_frames() - total_before;
	state.counters["lagged_frames"] = vuk_get_lagged_frames() - lagged_before;
	plugin_bench::pass_times::print();
}

// The program's cost with a display on the window showing the main mix's picture as the preview
// does, measured as measure_idle does.
inline void measure_idle_in_the_preview(benchmark::State &state, const preview_window &window,
					std::optional<double> &cpu_per_second)
{
	const gs_init_data data = window.init_data();
	vuk_display *display = vuk_display_create(&data, 0xff303030);
	if (!display) {
		state.SkipWithError("the preview's display did not start");
		return;
	}
	frame_counter frames;
	vuk_display_add_draw_callback(display, draw_preview, &frames);
	measure_idle(state, frames, cpu_per_second);
	vuk_display_remove_draw_callback(display, draw_preview, &frames);
	vuk_display_destroy(display);
}

// Whether an X display is there to show the preview on; the case is skipped when not.
inline bool preview_window_shown(benchmark::State &state, const preview_window &window)
{
	if (!window.x_display)
		state.SkipWithError("no X display to show the preview on (run with DISPLAY set, e.g. under Xvfb)");
	return window.x_display != nullptr;
}

} // namespace plugin_bench
