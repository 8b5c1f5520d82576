// modules.json of 200 modules read and written by the plug-in manager, against a bare JSON parse
// and dump of the same file; the target is under 10 ms for the pair.
#include "bench/support/bench-runner.hpp"

#include "app/plugin-manager.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Without an application object the file lives below the working folder, a fresh one here.
void enter_bench_folder()
{
	static bool entered = false;
	if (entered)
		return;
	std::string pattern = (fs::temp_directory_path() / "vuk-modules-bench-XXXXXX").string();
	if (!mkdtemp(pattern.data()))
		std::abort();
	fs::current_path(pattern);
	fs::create_directories("vuk-studio/plugin_manager");
	entered = true;
}

PluginManager make_manager()
{
	PluginManager manager;
	for (int i = 0; i < 200; i++) {
		PluginManagerModule module;
		const std::string name = "module-" + std::to_string(i);
		module.display_name = "Module number " + std::to_string(i);
		module.module_name = name;
		module.id = "com.example." + name;
		module.version = "1.2." + std::to_string(i);
		module.enabled = i % 7 != 0;
		module.sources = {name + "_input", name + "_filter", name + "_transition"};
		module.outputs = {name + "_output"};
		module.encoders = {name + "_h264", name + "_aac"};
		module.services = {name + "_service"};
		manager.modules.push_back(module);
	}
	return manager;
}

void BM_plugin_manager_load_and_save(benchmark::State &state)
{
	enter_bench_folder();
	PluginManager manager = make_manager();
	manager.SaveModuleList();
	for (auto _ : state) {
		manager.LoadModuleList();
		manager.SaveModuleList();
	}
	state.SetItemsProcessed(state.iterations() * 200);
}

void BM_raw_json_parse_and_dump(benchmark::State &state)
{
	enter_bench_folder();
	make_manager().SaveModuleList();
	const fs::path path = "vuk-studio/plugin_manager/modules.json";
	for (auto _ : state) {
		std::ifstream in(path, std::ios::binary);
		const nlohmann::json root = nlohmann::json::parse(in);
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out << root.dump(4) << "\n";
	}
	state.SetItemsProcessed(state.iterations() * 200);
}

} // namespace

BENCHMARK(BM_plugin_manager_load_and_save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_raw_json_parse_and_dump)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool modules_list_ratios =
	vuk_bench::add_ratios({{"BM_plugin_manager_load_and_save", "BM_raw_json_parse_and_dump", "under 10 ms, read"}});
