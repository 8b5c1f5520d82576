// Load plus save of a 10 MB settings document against jansson's own parse plus dump of the same
// text.
#include "bench/support/bench-runner.hpp"
#include "bench/support/jansson-api.hpp"

#include "libvuk/vuk-data.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A scene collection of the usual shape: sources with nested settings, filters and item lists.
std::string make_document(size_t target_size)
{
	// Appends whole source objects until the text has reached the target, so the result can exceed
	// it by up to one object and the closing brackets.
	std::string text = "{\"name\":\"Benchmark\",\"current_scene\":\"Scene 1\",\"sources\":[";
	char buffer[1024];
	for (int i = 0; text.size() < target_size; i++) {
		// A comma goes before each source but the first, which keeps the array valid JSON.
		if (i)
			text += ',';
		// One object has to fit in the buffer, since snprintf would cut a longer one and break the
		// JSON. The values vary with i: source 130 gets volume 0.300, a crop of left 30 and top
		// 10, and the position (195.0, 65.0).
		snprintf(buffer, sizeof(buffer),
			 "{\"id\":\"image_source\",\"name\":\"Source "
			 "%d\",\"uuid\":\"%08x-1111-4222-8333-%012d\","
			 "\"enabled\":true,\"volume\":%.3f,\"mixers\":%d,\"flags\":0,\"settings\":{"
			 "\"file\":\"/home/user/"
			 "pictures/"
			 "image_%d.png\",\"unload\":false,\"linear_alpha\":true,\"color\":%u,\"rate\":{"
			 "\"numerator\":30000.0,\"denominator\":1001.0}},\"filters\":[{\"id\":\"crop\","
			 "\"name\":\"Crop\","
			 "\"settings\":{\"left\":%d,\"top\":%d,\"relative\":true}}],\"items\":[{"
			 "\"name\":\"Source %d\","
			 "\"pos\":{\"x\":%.1f,\"y\":%.1f},\"scale\":{\"x\":1.0,\"y\":1.0},\"visible\":"
			 "true,\"locked\":false,"
			 "\"rot\":0.0}]}",
			 i, i, i, (i % 100) / 100.0, 255, i, 0xff000000u + i, i % 50, i % 30, i, i * 1.5, i * 0.5);
		text += buffer;
	}
	text += "]}";
	return text;
}

const std::string &document()
{
	// Built once, at 10,485,760 bytes or slightly more, and shared by both benchmarks. They fetch
	// it before their timed loops.
	static const std::string text = make_document(10 * 1024 * 1024);
	return text;
}

void BM_vuk_data_load_save(benchmark::State &state)
{
	const std::string &text = document();
	for (auto _ : state) {
		vuk_data *data = vuk_data_create_from_json(text.c_str());
		const char *json = vuk_data_get_json(data);
		benchmark::DoNotOptimize(json);
		vuk_data_release(data);
	}
	// Counts the input text once per iteration, though each iteration both reads and writes a
	// document.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_jansson_parse_dump(benchmark::State &state)
{
	const std::string &text = document();
	const vuk_bench::JanssonApi &api = vuk_bench::jansson();
	// A null entry means the library or the function was not found, so the three that the loop
	// calls are checked first.
	if (!api.loads || !api.dumps || !api.remove) {
		state.SkipWithError("libjansson.so.4 not found");
		return;
	}
	for (auto _ : state) {
		json_error_t error;
		json_t *root = api.loads(text.c_str(), JSON_REJECT_DUPLICATES, &error);
		char *json = api.dumps(root, JSON_PRESERVE_ORDER | JSON_COMPACT);
		benchmark::DoNotOptimize(json);
		// json_dumps returns a string that the caller must free, apart from the reference to root
		// dropped next.
		free(json);
		api.remove(root);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(BM_vuk_data_load_save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jansson_parse_dump)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool vuk_data_json_ratios =
	vuk_bench::add_ratios({{"BM_vuk_data_load_save", "BM_jansson_parse_dump", "<= 1.3"}});
