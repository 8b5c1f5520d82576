// Clearing the current scene collection and loading it again, with 500 colour sources in 50
// scenes of the stand-in modules, through the started main window. Target: 2 s per clear and
// load. Meant to run under xvfb-run; without a display it runs offscreen.
#include "bench/frontend/bench-program.hpp"

#include "libvuk/util/config-file.h"
#include "libvuk/vuk.h"
#include "main-window/collections/scene-collection.hpp"
#include "main-window/vuk-basic.hpp"

#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int clear_load_scenes = 50;
constexpr int clear_load_sources_per_scene = 10;

// 50 scenes of 10 colour sources each, written to the current collection's file.
void fill_collection(VUKBasic &window)
{
	for (int s = 0; s < clear_load_scenes; s++) {
		const std::string scene_name = "Bench Scene " + std::to_string(s);
		VUKSceneAutoRelease scene = vuk_scene_create(scene_name.c_str());
		for (int i = 0; i < clear_load_sources_per_scene; i++) {
			const std::string name = scene_name + " Colour " + std::to_string(i);
			VUKSourceAutoRelease source = vuk_source_create("color_source", name.c_str(), nullptr, nullptr);
			vuk_scene_add(scene, source);
		}
	}
	window.Save(window.GetCurrentSceneCollection());
}

void BM_clear_and_load_500_sources(benchmark::State &state)
{
	vuk_bench::FreshConfigFolder config("vuk-clear-load-bench");
	if (config.path.empty()) {
		state.SkipWithError("no temporary folder");
		return;
	}
	vuk_bench::drop_log_lines();
	{
		auto app = vuk_bench::make_bench_app(vuk_bench::BenchDisplay::when_present);
		app->AppInit();
		// A returning user's start: a first run queues the configuration wizard, whose modal
		// window would open inside the first clear and wait there for an answer.
		config_set_bool(app->GetUserConfig(), "General", "FirstRun", true);
		app->VUKInit();
		VUKBasic *window = app->GetMainWindow();
		if (!vuk_source_get_display_name("color_source")) {
			state.SkipWithError("the run directory holds no basic-sources module");
		} else {
			fill_collection(*window);
			for (auto _ : state)
				window->Load(window->GetCurrentSceneCollection());
			size_t sources = 0;
			vuk_enum_sources([](void *data, vuk_source *) { return ++*static_cast<size_t *>(data), true; },
					 &sources);
			state.counters["sources"] = double(sources);
		}
		QTimer::singleShot(0, app.get(), [&]() { app->GetMainWindow()->close(); });
		app->exec();
	}
	base_set_log_handler(nullptr, nullptr);
}

} // namespace

BENCHMARK(BM_clear_and_load_500_sources)->Iterations(5)->Unit(benchmark::kMillisecond);
