// Loading and saving an ini file of 10,000 keys against reading and writing its bytes raw.
#include "bench/support/bench-runner.hpp"

#include "libvuk/util/config-file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int sections = 100;
constexpr int keys_per_section = 100;

// Returns VUK_BENCH_DIR when the variable is set, even to an empty string, and /tmp when it is
// not, so every path built from it sits in one directory.
std::string bench_dir()
{
	const char *dir = getenv("VUK_BENCH_DIR");
	return dir ? dir : "/tmp";
}

std::string source_path()
{
	return bench_dir() + "/vuk-bench-config.ini";
}

// Written once per run: 10,000 keys in 100 sections.
const std::string &file_text()
{
	// The initialiser of a function-local static runs on the first call alone, so whichever
	// benchmark asks first writes the file and later calls only return the stored text.
	static const std::string text = [] {
		// The text starts with the three-byte UTF-8 byte order mark.
		std::string out = "\xEF\xBB\xBF";
		for (int s = 0; s < sections; s++) {
			if (s)
				out += "\n";
			out += "[Section" + std::to_string(s) + "]\n";
			for (int k = 0; k < keys_per_section; k++)
				out += "Key" + std::to_string(k) + "=value number " + std::to_string(s * 1000 + k) +
				       "\n";
		}
		FILE *file = fopen(source_path().c_str(), "wb");
		if (file) {
			fwrite(out.data(), 1, out.size(), file);
			fclose(file);
		}
		return out;
	}();
	return text;
}

void BM_config_load(benchmark::State &state)
{
	// Called for its side effect: the file has to exist before the loop, and writing it here keeps
	// that cost out of the timing.
	file_text();
	for (auto _ : state) {
		config_t *config = nullptr;
		if (config_open(&config, source_path().c_str(), CONFIG_OPEN_EXISTING) != CONFIG_SUCCESS) {
			state.SkipWithError("cannot open the ini file");
			break;
		}
		// Looks up the last key of the last section, which lies at the very end of the file.
		benchmark::DoNotOptimize(config_get_string(config, "Section99", "Key99"));
		config_close(config);
	}
}

void BM_raw_read(benchmark::State &state)
{
	// One byte more than the file holds, so a single fread takes in the whole text and also runs
	// into its end.
	std::vector<char> buffer(file_text().size() + 1);
	for (auto _ : state) {
		FILE *file = fopen(source_path().c_str(), "rb");
		size_t read = fread(buffer.data(), 1, buffer.size(), file);
		fclose(file);
		benchmark::DoNotOptimize(read);
	}
}

void BM_config_save(benchmark::State &state)
{
	file_text();
	std::string path = bench_dir() + "/vuk-bench-config-save.ini";
	config_t *config = nullptr;
	config_open(&config, source_path().c_str(), CONFIG_OPEN_EXISTING);
	config_t *target = config_create(path.c_str());
	// The handle is closed at once because only the file at this path is wanted: the next open
	// asks for an existing one.
	config_close(target);

	// A config on its own file holding the same 10,000 keys.
	config_t *saving = nullptr;
	config_open(&saving, path.c_str(), CONFIG_OPEN_EXISTING);
	for (int s = 0; s < sections; s++)
		for (int k = 0; k < keys_per_section; k++) {
			std::string section = "Section" + std::to_string(s);
			std::string key = "Key" + std::to_string(k);
			// Each value is read from the source config, which therefore stays open until the
			// copying is over.
			config_set_string(saving, section.c_str(), key.c_str(),
					  config_get_string(config, section.c_str(), key.c_str()));
		}

	for (auto _ : state) {
		if (config_save(saving) != CONFIG_SUCCESS) {
			state.SkipWithError("cannot save the ini file");
			break;
		}
	}
	config_close(saving);
	config_close(config);
	// Only this benchmark's own output goes here; the source file stays for the other benchmarks.
	remove(path.c_str());
}

void BM_raw_write(benchmark::State &state)
{
	const std::string &text = file_text();
	std::string path = bench_dir() + "/vuk-bench-config-raw.ini";
	for (auto _ : state) {
		FILE *file = fopen(path.c_str(), "wb");
		fwrite(text.data(), 1, text.size(), file);
		fclose(file);
	}
	remove(path.c_str());
}

} // namespace

BENCHMARK(BM_config_load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_raw_read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_config_save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_raw_write)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool config_file_ratios =
	vuk_bench::add_ratios({{"BM_config_load", "BM_raw_read", "read, not asserted"},
			       {"BM_config_save", "BM_raw_write", "read, not asserted"}});
// The source file is shared by loading, raw reading and saving, so its removal waits until the run
// has ended.
[[maybe_unused]] const bool config_file_clean_up = vuk_bench::after_run([] { remove(source_path().c_str()); });
