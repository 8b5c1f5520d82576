// Catalog to and from JSON for four renditions, against building and dumping / parsing a generic
// JSON tree of the same text.
#include <chrono>
#include <cstdio>

#include "bench/support/bench-runner.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "velk/catalog/catalog.hpp"

using namespace velk;

namespace {

// Builds one catalog of three video renditions and one audio rendition, which the cases use to
// time the catalog's own JSON writer and reader against nlohmann's generic tree. The tree cases
// start from the text the catalog itself writes, so both sides handle the same content. The cases
// share their mean times through file-level variables: each tree case divides by its own time the
// one its catalog counterpart left earlier, so the order of registration matters.
Catalog four_renditions()
{
	Catalog catalog;
	Video &video = catalog.video.emplace();
	video.priority = 1;
	for (int i = 0; i < 3; i++) {
		VideoConfig config;
		config.codec = VideoCodec{H264{false, 0x64, 0x00, static_cast<uint8_t>(0x1f + i)}};
		config.description = std::vector<uint8_t>(40, static_cast<uint8_t>(i));
		// Each step doubles both sides and the bit rate: 640x360 at 1,000,000, 1280x720 at
		// 2,000,000, 2560x1440 at 4,000,000.
		config.coded_width = 640u << i;
		config.coded_height = 360u << i;
		config.bitrate = 1000000u << i;
		config.framerate = 30;
		config.optimize_for_latency = true;
		video.renditions["video" + std::to_string(i)] = config;
	}
	Audio &audio = catalog.audio.emplace();
	audio.priority = 2;
	AudioConfig aac;
	aac.codec = AudioCodec{AAC{2}};
	aac.sample_rate = 48000;
	aac.channel_count = 2;
	aac.bitrate = 128000;
	audio.renditions["audio3"] = aac;
	return catalog;
}

// Reads the clock around each call and returns the mean in seconds, so the two clock reads add a
// little to both sides of a ratio. The body must keep its result alive with DoNotOptimize, or the
// compiler may drop the work.
template <typename Body> double time_calls(benchmark::State &state, Body body)
{
	double total = 0;
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		body();
		total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}
	return total / static_cast<double>(state.iterations());
}

// Mean seconds per call; 0 means the case has not run.
double writer_time = 0, tree_dump_time = 0, reader_time = 0, tree_parse_time = 0;

void CatalogToJson(benchmark::State &state)
{
	const Catalog catalog = four_renditions();
	writer_time = time_calls(state, [&] { benchmark::DoNotOptimize(catalog.to_json()); });
	state.counters["bytes"] = static_cast<double>(catalog.to_json().size());
}

void TreeDump(benchmark::State &state)
{
	const std::string text = four_renditions().to_json();
	// Parsed before the timing starts, so only the dump is measured.
	const nlohmann::json tree = nlohmann::json::parse(text);
	tree_dump_time = time_calls(state, [&] { benchmark::DoNotOptimize(tree.dump()); });
	// Without an earlier writer time, as when the command line picks this case alone, the counter
	// is left out.
	if (writer_time > 0)
		state.counters["writer_vs_tree_dump"] = writer_time / tree_dump_time;
}

void CatalogFromJson(benchmark::State &state)
{
	const std::string text = four_renditions().to_json();
	// The text is made outside the timed body, so writing it does not count towards reading.
	reader_time = time_calls(state, [&] {
		auto catalog = Catalog::from_json(text);
		benchmark::DoNotOptimize(catalog);
	});
}

void TreeParse(benchmark::State &state)
{
	const std::string text = four_renditions().to_json();
	tree_parse_time = time_calls(state, [&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
	if (reader_time > 0)
		state.counters["reader_vs_tree_parse"] = reader_time / tree_parse_time;
}

// Each catalog case is registered ahead of its tree case, which needs its time for the counter.
BENCHMARK(CatalogToJson);
BENCHMARK(TreeDump);
BENCHMARK(CatalogFromJson);
BENCHMARK(TreeParse);

} // namespace

[[maybe_unused]] const bool catalog_json_figures = vuk_bench::after_run([] {
	if (tree_dump_time > 0 && tree_parse_time > 0)
		std::printf("catalog writer / tree dump: %.2f, catalog reader / tree parse: %.2f\n",
			    writer_time / tree_dump_time, reader_time / tree_parse_time);
});
