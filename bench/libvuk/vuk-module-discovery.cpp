// Discovery and probing of 200 candidate module files, none of which is a module: each is found
// by the search-path glob and its export table read without loading it. Target: under 100 ms.
#include "bench/support/bench-runner.hpp"

#include "libvuk/vuk.h"
#include "libvuk/util/platform.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace {

constexpr int candidate_count = 200;

void discovery_quiet(int, const char *, va_list, void *) {}

struct candidates {
	std::string folder;

	candidates()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "vuk-bench-XXXXXX").string();
		folder = mkdtemp(pattern.data()) ? pattern : "";
		// Links to a real shared library, so every probe reads a full export table.
		Dl_info library = {};
		dladdr(reinterpret_cast<void *>(vuk_startup), &library);
		std::string target = library.dli_fname ? library.dli_fname : "";
		for (int i = 0; i < candidate_count; i++)
			std::filesystem::create_symlink(target, folder + "/candidate" + std::to_string(i) + ".so");
	}
	~candidates()
	{
		std::error_code ignored;
		std::filesystem::remove_all(folder, ignored);
	}
};

void BM_discover_and_probe(benchmark::State &state)
{
	base_set_log_handler(discovery_quiet, nullptr);
	candidates files;
	vuk_startup(nullptr, nullptr, nullptr);
	vuk_add_module_path(files.folder.c_str(), (files.folder + "/data/%module%").c_str());
	int modules = 0;
	for (auto _ : state) {
		modules = 0;
		vuk_find_modules2(
			[](void *param, const vuk_module_info2 *info) {
				*static_cast<int *>(param) += os_is_vuk_plugin(info->bin_path);
			},
			&modules);
	}
	state.counters["modules"] = modules;
	vuk_shutdown();
}

void BM_glob_baseline(benchmark::State &state)
{
	candidates files;
	for (auto _ : state) {
		os_glob_t *glob = nullptr;
		os_glob((files.folder + "/*.so").c_str(), 0, &glob);
		benchmark::DoNotOptimize(glob->gl_pathc);
		os_globfree(glob);
	}
}

BENCHMARK(BM_discover_and_probe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_glob_baseline)->Unit(benchmark::kMillisecond);

} // namespace

[[maybe_unused]] const bool vuk_module_discovery_ratios =
	vuk_bench::add_ratios({{"BM_discover_and_probe", "BM_glob_baseline", "discovery under 100 ms"}});
