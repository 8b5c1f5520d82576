// Saving a scene collection of 500 colour sources in 50 scenes (one item each) through the main
// window's Save, beside jansson's own pretty dump of the same document to a file. Target: 200 ms.
#include "bench/frontend/bench-program.hpp"
#include "bench/support/bench-paths.hpp"
#include "bench/support/jansson-api.hpp"

#include "app/vuk-app.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-modules.h"
#include "libvuk/vuk.h"
#include "main-window/vuk-basic.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both cases work on one CollectionBench, which hold_application builds on first use and keeps for
// the next case. Its constructor starts the application and the core, loads the modules and fills
// the scenes. The first case times the window's Save of that collection. The second saves once,
// reads the file back untimed and times only jansson's dump of it.
constexpr int scene_count = 50;
constexpr int sources_per_scene = 10;

struct CollectionBench : vuk_bench::HeldApplication {
	CollectionBench()
	{
		// An early return here or below leaves `ready` false, which makes both cases skip, and the
		// destructor has to cope with whatever was not yet made.
		if (config.path.empty())
			return;
		vuk_bench::drop_log_lines();
		app = vuk_bench::make_bench_app(vuk_bench::BenchDisplay::offscreen);
		app->AppInit();
		if (!vuk_startup("en-US", (config.path + "/module-config").c_str(), nullptr))
			return;
		const fs::path modules = fs::path(bench_paths::run_dir) / "vuk-plugins/64bit";
		vuk_add_module_path(modules.c_str(),
				    (fs::path(bench_paths::run_dir) / "data/vuk-plugins/%module%").c_str());
		vuk_module_failure_info failures = {};
		app->LoadModules(&failures);
		vuk_module_failure_info_free(&failures);

		window = std::make_unique<VUKBasic>();
		window->InitBasicConfig();
		// The file lies in the temporary configuration folder, so it is removed along with it.
		collection = VUKSceneCollection{"Bench", fs::path(config.path) / "bench.json"};
		config_set_string(app->GetUserConfig(), "Basic", "SceneCollection", "Bench");
		window->sceneCollectionCache[collection.name] = collection;
		for (int s = 0; s < scene_count; s++) {
			const std::string scene_name = "Scene " + std::to_string(s);
			scenes.emplace_back(vuk_scene_create(scene_name.c_str()));
			for (int i = 0; i < sources_per_scene; i++) {
				// Numbers run on across the scenes so that no two sources share a name: scene 3,
				// source 4 is "Colour 34", and the last is "Colour 499".
				const std::string name = "Colour " + std::to_string(s * sources_per_scene + i);
				VUKSourceAutoRelease source =
					vuk_source_create("color_source", name.c_str(), nullptr, nullptr);
				if (source)
					vuk_scene_add(scenes.back(), source);
			}
		}
		ready = vuk_get_source_by_name("Colour 0") != nullptr;
		vuk_source_release(vuk_get_source_by_name("Colour 0"));
	}
	~CollectionBench() override
	{
		// Teardown runs against the order of construction: the scene references held here, the
		// window with its scene data, the core, and the application last. The tests cover a
		// constructor that returned early.
		scenes.clear();
		if (window) {
			window->disableSaving++;
			window->ClearSceneData();
			window.reset();
		}
		if (vuk_initialized())
			vuk_shutdown();
		app.reset();
		base_set_log_handler(nullptr, nullptr);
	}

	// Declared before the application, so the XDG variables are set before it starts, and
	// destroyed after it.
	vuk_bench::FreshConfigFolder config{"vuk-collection-save-bench"};
	std::unique_ptr<VUKApp> app;
	std::unique_ptr<VUKBasic> window;
	VUKSceneCollection collection;
	std::vector<VUKSceneAutoRelease> scenes;
	bool ready = false;
};

void BM_collection_save(benchmark::State &state)
{
	CollectionBench *bench = &vuk_bench::hold_application<CollectionBench>();
	if (!bench->ready) {
		state.SkipWithError("the run directory holds no basic-sources module");
		return;
	}
	// Setup stays outside the loop, whichever case runs first and pays for it.
	for (auto _ : state)
		bench->window->Save(bench->collection);
	state.counters["bytes"] = double(fs::file_size(bench->collection.filePath));
}

void BM_jansson_dump_file(benchmark::State &state)
{
	CollectionBench *bench = &vuk_bench::hold_application<CollectionBench>();
	const vuk_bench::JanssonApi &api = vuk_bench::jansson();
	if (!api.load_file || !api.dump_file || !bench->ready) {
		state.SkipWithError("libjansson.so.4 or the saved collection is missing");
		return;
	}
	// Saved here as well, so that the file exists when this case is run alone.
	bench->window->Save(bench->collection);
	json_t *document = api.load_file(bench->collection.filePath.c_str(), 0, nullptr);
	const std::string target = bench->config.path + "/jansson.json";
	for (auto _ : state)
		benchmark::DoNotOptimize(api.dump_file(document, target.c_str(), JSON_INDENT(4) | JSON_PRESERVE_ORDER));
	api.remove(document);
}

} // namespace

BENCHMARK(BM_collection_save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jansson_dump_file)->Unit(benchmark::kMillisecond);

// The names are plain strings, so a renamed benchmark has to be changed here too.
[[maybe_unused]] const bool scene_collection_save_ratios =
	vuk_bench::add_ratios({{"BM_collection_save", "BM_jansson_dump_file", "200 ms"}});
