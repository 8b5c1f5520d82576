// Saving and loading a collection of 1,000 sources (10 scenes of 500 items, 5,000 items in all)
// against writing and parsing the same JSON text alone (targets under 1 s each); and a transform
// snapshot and its restore for one 500-item scene.
#include "bench/support/bench-runner.hpp"

#include "libvuk/vuk.h"

#include <string>
#include <vector>

namespace {

// Builds one shared collection on the first call of bench_core and times saving it, loading it,
// and taking and restoring the transforms of its first scene, with plain JSON writing and parsing
// as yardsticks. collection_text saves the collection on its first call and keeps the text, so
// that call has to come while the sources still exist. BM_collection_load empties the shared
// collection, so the benchmarks that read its scenes or save its sources must run before it.
constexpr int scene_count = 10;
constexpr int items_per_scene = 500;
// Scenes are sources too, so 990 inputs and 10 scenes make up the 1,000.
constexpr int input_count = 1000 - scene_count;

void quiet(int, const char *, va_list, void *) {}

bool accept_all(void *, vuk_source *)
{
	return true;
}

// Keeps the core running for the whole process and holds a reference to each input and scene it
// created. The inputs are made first, because the scenes are filled from that list.
class collection_bench_core {
      public:
	collection_bench_core()
	{
		base_set_log_handler(quiet, nullptr);
		vuk_startup("en-US", nullptr, nullptr);
		vuk_source_info info = {};
		info.id = "bench_collection_input";
		info.type = VUK_SOURCE_TYPE_INPUT;
		info.output_flags = VUK_SOURCE_VIDEO;
		info.get_name = [](void *) { return "Bench input"; };
		// The source pointer doubles as the instance data, so the type allocates nothing and its
		// destroy has nothing to free.
		info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
		info.destroy = [](void *) {};
		info.get_width = [](void *) -> uint32_t { return 320; };
		info.get_height = [](void *) -> uint32_t { return 180; };
		vuk_register_source(&info);
		for (int i = 0; i < input_count; i++)
			inputs.push_back(vuk_source_create("bench_collection_input",
							   ("Input " + std::to_string(i)).c_str(), nullptr, nullptr));
		for (int s = 0; s < scene_count; s++) {
			vuk_scene *scene = vuk_scene_create(("Scene " + std::to_string(s)).c_str());
			for (int i = 0; i < items_per_scene; i++) {
				// Walks on through the inputs from scene to scene and wraps at the end: item 489
				// of scene 1 takes input 989, and item 490 takes 990 % 990 = 0. Each input thus
				// appears five or six times in the collection.
				vuk_sceneitem *item =
					vuk_scene_add(scene, inputs[size_t(s * items_per_scene + i) % inputs.size()]);
				vec2 pos;
				// Lays the items out in rows of 40, with an integer division for the row: item 85
				// is in column 5 of row 2, at (240, 54).
				vec2_set(&pos, float(i % 40) * 48.0f, float(i / 40) * 27.0f);
				vuk_sceneitem_set_pos(item, &pos);
				vuk_sceneitem_select(item, i % 2 == 0);
			}
			scenes.push_back(scene);
		}
	}

	~collection_bench_core()
	{
		remove_all();
		vuk_shutdown();
		base_set_log_handler(nullptr, nullptr);
	}

	// Drops the scenes before the inputs they show. Clearing both lists lets the destructor call
	// this again after BM_collection_load without releasing anything twice.
	void remove_all()
	{
		for (vuk_scene *scene : scenes) {
			vuk_source_remove(vuk_scene_get_source(scene));
			vuk_scene_release(scene);
		}
		for (vuk_source *source : inputs) {
			vuk_source_remove(source);
			vuk_source_release(source);
		}
		scenes.clear();
		inputs.clear();
	}

	std::vector<vuk_source *> inputs;
	std::vector<vuk_scene *> scenes;
};

collection_bench_core &bench_core()
{
	// Built on first use, which each benchmark makes happen before its timed loop, and destroyed
	// at process exit.
	static collection_bench_core core;
	return core;
}

// The collection's JSON text, saved once.
const std::string &collection_text()
{
	static const std::string text = [] {
		vuk_data_array *sources = vuk_save_sources_filtered(accept_all, nullptr);
		vuk_data *wrapper = vuk_data_create();
		vuk_data_set_array(wrapper, "sources", sources);
		// Copied into a string before the wrapper is released, so the text does not depend on the
		// wrapper's lifetime.
		std::string json = vuk_data_get_json(wrapper);
		vuk_data_release(wrapper);
		vuk_data_array_release(sources);
		return json;
	}();
	return text;
}

void BM_collection_save(benchmark::State &state)
{
	// Called only to make sure the collection exists before timing starts.
	bench_core();
	for (auto _ : state) {
		vuk_data_array *sources = vuk_save_sources_filtered(accept_all, nullptr);
		// The save stops at the data array; turning that into text is what BM_json_write times.
		benchmark::DoNotOptimize(sources);
		vuk_data_array_release(sources);
	}
}

void BM_json_write(benchmark::State &state)
{
	bench_core();
	vuk_data *wrapper = vuk_data_create_from_json(collection_text().c_str());
	for (auto _ : state)
		benchmark::DoNotOptimize(vuk_data_get_json(wrapper));
	vuk_data_release(wrapper);
}

// Runs last: the originals go first, so the loaded names and ids meet nothing of theirs.
void BM_collection_load(benchmark::State &state)
{
	// The comma operator builds the collection before its text is asked for. With the operands the
	// other way round, a run of this benchmark alone would save an empty collection.
	const std::string text = (bench_core(), collection_text());
	bench_core().remove_all();
	for (auto _ : state) {
		// Parsing the text and removing the loaded sources are kept out of the timing, which
		// leaves vuk_load_sources alone in the measured part.
		state.PauseTiming();
		vuk_data *wrapper = vuk_data_create_from_json(text.c_str());
		vuk_data_array *sources = vuk_data_get_array(wrapper, "sources");
		std::vector<vuk_source *> loaded;
		state.ResumeTiming();
		vuk_load_sources(
			sources,
			[](void *data, vuk_source *source) {
				// Takes a reference for the list, which the clean-up below gives back after
				// removing the source.
				static_cast<std::vector<vuk_source *> *>(data)->push_back(vuk_source_get_ref(source));
			},
			&loaded);
		state.PauseTiming();
		for (vuk_source *source : loaded) {
			vuk_source_remove(source);
			vuk_source_release(source);
		}
		vuk_data_array_release(sources);
		vuk_data_release(wrapper);
		state.ResumeTiming();
	}
}

void BM_json_parse(benchmark::State &state)
{
	const std::string text = (bench_core(), collection_text());
	for (auto _ : state) {
		vuk_data *wrapper = vuk_data_create_from_json(text.c_str());
		benchmark::DoNotOptimize(wrapper);
		vuk_data_release(wrapper);
	}
}

void BM_transform_snapshot(benchmark::State &state)
{
	// front() needs a collection that still has its scenes, so this cannot follow
	// BM_collection_load.
	vuk_scene *scene = bench_core().scenes.front();
	for (auto _ : state) {
		vuk_data *states = vuk_scene_save_transform_states(scene, true);
		benchmark::DoNotOptimize(vuk_data_get_json(states));
		vuk_data_release(states);
	}
}

void BM_transform_restore(benchmark::State &state)
{
	vuk_scene *scene = bench_core().scenes.front();
	vuk_data *states = vuk_scene_save_transform_states(scene, true);
	// The text is copied out before the states are released, and each iteration then restores this
	// same snapshot.
	const std::string text = vuk_data_get_json(states);
	vuk_data_release(states);
	for (auto _ : state)
		vuk_scene_load_transform_states(text.c_str());
}

BENCHMARK(BM_collection_save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_json_write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_transform_snapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_transform_restore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_json_parse)->Unit(benchmark::kMillisecond);
// Registered last because it empties the shared collection. The fixed count becomes part of the
// benchmark's name, hence the "/iterations:3" in the ratio below.
BENCHMARK(BM_collection_load)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

[[maybe_unused]] const bool scene_collection_ratios =
	vuk_bench::add_ratios({{"BM_collection_save", "BM_json_write", "save under 1 s"},
			       {"BM_collection_load/iterations:3", "BM_json_parse", "load under 1 s"}});
