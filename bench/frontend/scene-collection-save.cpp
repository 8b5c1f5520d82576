// Saving a scene collection of 500 colour sources in 50 scenes (one item each) through the main
// window's Save, beside jansson's own pretty dump of the same document to a file. Target: 200 ms.
#include "bench/libvuk/baseline-ratio.hpp"

#include "app/vuk-app.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-modules.h"
#include "libvuk/vuk.h"
#include "main-window/vuk-basic.hpp"

#include <jansson.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int scene_count = 50;
constexpr int sources_per_scene = 10;

char app_name[] = "vuk64";
int app_argc = 1;
char *app_argv[] = {app_name, nullptr};

struct CollectionBench {
	CollectionBench()
	{
		folder = (fs::temp_directory_path() / "vuk-collection-save-bench-XXXXXX").string();
		if (!mkdtemp(folder.data()))
			return;
		setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
		setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
		fs::current_path(fs::path(VUK_BENCH_RUNDIR) / "bin/64bit");
		base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
		app = std::make_unique<VUKApp>(app_argc, app_argv, nullptr);
		app->AppInit();
		if (!vuk_startup("en-US", (folder + "/module-config").c_str(), nullptr))
			return;
		const fs::path modules = fs::path(VUK_BENCH_RUNDIR) / "vuk-plugins/64bit";
		vuk_add_module_path(modules.c_str(),
				    (fs::path(VUK_BENCH_RUNDIR) / "data/vuk-plugins/%module%").c_str());
		vuk_module_failure_info failures = {};
		app->LoadModules(&failures);
		vuk_module_failure_info_free(&failures);

		window = std::make_unique<VUKBasic>();
		window->InitBasicConfig();
		collection = VUKSceneCollection{"Bench", fs::path(folder) / "bench.json"};
		config_set_string(app->GetUserConfig(), "Basic", "SceneCollection", "Bench");
		window->sceneCollectionCache[collection.name] = collection;
		for (int s = 0; s < scene_count; s++) {
			const std::string scene_name = "Scene " + std::to_string(s);
			scenes.emplace_back(vuk_scene_create(scene_name.c_str()));
			for (int i = 0; i < sources_per_scene; i++) {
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
	~CollectionBench()
	{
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
		std::error_code error;
		fs::remove_all(folder, error);
	}

	std::string folder;
	std::unique_ptr<VUKApp> app;
	std::unique_ptr<VUKBasic> window;
	VUKSceneCollection collection;
	std::vector<VUKSceneAutoRelease> scenes;
	bool ready = false;
};

std::unique_ptr<CollectionBench> bench;

struct jansson_api {
	json_t *(*load_file)(const char *, size_t, json_error_t *);
	int (*dump_file)(const json_t *, const char *, size_t);
	void (*remove)(json_t *);
};

const jansson_api &jansson()
{
	static jansson_api api = [] {
		jansson_api out = {};
		void *library = dlopen("libjansson.so.4", RTLD_NOW);
		if (library) {
			out.load_file = reinterpret_cast<decltype(out.load_file)>(dlsym(library, "json_load_file"));
			out.dump_file = reinterpret_cast<decltype(out.dump_file)>(dlsym(library, "json_dump_file"));
			out.remove = reinterpret_cast<decltype(out.remove)>(dlsym(library, "json_delete"));
		}
		return out;
	}();
	return api;
}

void BM_collection_save(benchmark::State &state)
{
	if (!bench->ready) {
		state.SkipWithError("the run directory holds no basic-sources module");
		return;
	}
	for (auto _ : state)
		bench->window->Save(bench->collection);
	state.counters["bytes"] = double(fs::file_size(bench->collection.filePath));
}

void BM_jansson_dump_file(benchmark::State &state)
{
	const jansson_api &api = jansson();
	if (!api.load_file || !api.dump_file || !bench->ready) {
		state.SkipWithError("libjansson.so.4 or the saved collection is missing");
		return;
	}
	bench->window->Save(bench->collection);
	json_t *document = api.load_file(bench->collection.filePath.c_str(), 0, nullptr);
	const std::string target = bench->folder + "/jansson.json";
	for (auto _ : state)
		benchmark::DoNotOptimize(api.dump_file(document, target.c_str(), JSON_INDENT(4) | JSON_PRESERVE_ORDER));
	api.remove(document);
}

} // namespace

BENCHMARK(BM_collection_save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jansson_dump_file)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	bench = std::make_unique<CollectionBench>();
	const int result =
		run_with_baseline_ratios(argc, argv, {{"BM_collection_save", "BM_jansson_dump_file", "200 ms"}});
	bench.reset();
	return result;
}
