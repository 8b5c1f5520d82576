// Clearing the current scene collection and loading it again, with 500 colour sources in 50
// scenes of the stand-in modules, through the started main window. Target: 2 s per clear and
// load. Meant to run under xvfb-run; without a display it runs offscreen.
#include "app/vuk-app.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/config-file.h"
#include "libvuk/vuk.h"
#include "main-window/scene-collection.hpp"
#include "main-window/vuk-basic.hpp"

#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

char clear_load_app_name[] = "vuk64";
int clear_load_argc = 1;
char *clear_load_argv[] = {clear_load_app_name, nullptr};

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
	fs::current_path(fs::path(VUK_BENCH_RUNDIR) / "bin/64bit");
	std::string config = (fs::temp_directory_path() / "vuk-clear-load-bench-XXXXXX").string();
	if (!mkdtemp(config.data())) {
		state.SkipWithError("no temporary folder");
		return;
	}
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
	base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
	{
		auto app = std::make_unique<VUKApp>(clear_load_argc, clear_load_argv, nullptr);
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
	std::error_code error;
	fs::remove_all(config, error);
}

} // namespace

BENCHMARK(BM_clear_and_load_500_sources)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	if (!getenv("DISPLAY"))
		setenv("QT_QPA_PLATFORM", "offscreen", 0);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
