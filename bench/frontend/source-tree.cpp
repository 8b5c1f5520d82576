// The sources list over a scene of 1,000 items: a full rebuild with its row widgets (target
// 150 ms), and a one-item reorder notification, which must move one row and reset nothing, timed
// beside the rebuild that it saves.
#include "bench/frontend/bench-program.hpp"

#include "libvuk/vuk.h"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/vuk-basic.hpp"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using bench_clock = std::chrono::steady_clock;

namespace {

// Each case builds its own ListBenchWindow: a started core, a scene filled with items of a source
// type registered here, and a main window pointed at that scene without its full start-up. The
// cases then call the list model directly and time it by hand, so that preparing a pass and
// deleting old rows stay out of the figures. The reorder case also counts the model's signals and
// fails if the work was not a single row move each time.
constexpr int list_items = 1000;

void register_list_bench_type()
{
	vuk_source_info info = {};
	info.id = "list_bench_video";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO;
	info.get_name = [](void *) { return "Bench"; };
	// The source itself serves as the data pointer: it is not null, and destroy has nothing to
	// free.
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_width = [](void *) -> uint32_t { return 0; };
	info.get_height = [](void *) -> uint32_t { return 0; };
	info.video_render = [](void *, gs_effect *) {};
	vuk_register_source(&info);
}

// A main window whose current scene holds 1,000 items, with a fresh configuration of its own.
class ListBenchWindow {
      public:
	ListBenchWindow()
	{
		vuk_bench::drop_log_lines();
		app = vuk_bench::make_bench_app(vuk_bench::BenchDisplay::offscreen);
		app->AppInit();
		vuk_startup("en-US", nullptr, nullptr);
		register_list_bench_type();
		scene = vuk_scene_create("Scene");
		for (int i = 0; i < list_items; i++) {
			VUKSourceAutoRelease source = vuk_source_create(
				"list_bench_video", ("item " + std::to_string(i)).c_str(), nullptr, nullptr);
			vuk_scene_add(scene, source);
		}
		window = std::make_unique<VUKBasic>();
		window->currentScene = scene;
		// Looked up by object name; the window owns the tree, so the pointer is good only until
		// the window is reset.
		tree = window->findChild<SourceTree *>("sources");
	}
	~ListBenchWindow()
	{
		// The model lets go of its items while the scene and core still exist. Widgets left to
		// deleteLater need the explicit flush, as no event loop runs here, and it must come before
		// the application goes.
		tree->GetModel()->Clear();
		window->currentScene = nullptr;
		window.reset();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		vuk_scene_release(scene);
		vuk_shutdown();
		app.reset();
		base_set_log_handler(nullptr, nullptr);
	}

	// One rebuild, without the deletion of the replaced rows, which Qt does later.
	double TimedRebuild()
	{
		const auto start = bench_clock::now();
		tree->GetModel()->SceneChanged();
		const double seconds = std::chrono::duration<double>(bench_clock::now() - start).count();
		// Delivered after the clock has stopped; otherwise the replaced rows would pile up from
		// pass to pass.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		return seconds;
	}

	vuk_bench::FreshConfigFolder config{"vuk-source-tree-bench"};
	std::unique_ptr<VUKApp> app;
	vuk_scene *scene = nullptr;
	std::unique_ptr<VUKBasic> window;
	SourceTree *tree = nullptr;
};

void BM_scene_changed_rebuild_1000_items(benchmark::State &state)
{
	ListBenchWindow bench;
	for (auto _ : state)
		state.SetIterationTime(bench.TimedRebuild());
	state.counters["rows"] = bench.tree->GetModel()->Count();
	state.counters["target_ms"] = 150;
}

void BM_one_item_reorder_1000_items(benchmark::State &state)
{
	ListBenchWindow bench;
	// Fills the model before the signals are connected, so this rebuild is not counted as a reset.
	bench.TimedRebuild();
	SourceTreeModel *model = bench.tree->GetModel();
	int moves = 0;
	int resets = 0;
	QObject::connect(model, &QAbstractItemModel::rowsMoved, [&] { moves++; });
	QObject::connect(model, &QAbstractItemModel::modelReset, [&] { resets++; });
	double reorderSeconds = 0;
	int64_t reorders = 0;
	for (auto _ : state) {
		// Done before the clock starts, so only the model's catching up is timed. Another item
		// then takes row 0, which gives the next pass a move to make: a b c becomes b c a, then c
		// a b.
		vuk_sceneitem_set_order(model->Get(0), VUK_ORDER_MOVE_BOTTOM);
		const auto start = bench_clock::now();
		model->ReorderItems();
		const double seconds = std::chrono::duration<double>(bench_clock::now() - start).count();
		state.SetIterationTime(seconds);
		reorderSeconds += seconds;
		reorders++;
	}
	// Totals are compared after the loop: 50 passes must give 50 moves and no reset.
	if (resets != 0 || moves != reorders) {
		state.SkipWithError("a one-item reorder did not give exactly one row move without a reset");
		return;
	}
	const double rebuildSeconds = bench.TimedRebuild();
	state.counters["row_moves_per_reorder"] = double(moves) / double(reorders);
	// One rebuild over the mean reorder: 100 ms against 5 ms for 50 reorders, or 0.1 ms each,
	// would give 1000.
	state.counters["rebuild_over_reorder"] = rebuildSeconds / (reorderSeconds / double(reorders));
}

} // namespace

BENCHMARK(BM_scene_changed_rebuild_1000_items)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_one_item_reorder_1000_items)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);
