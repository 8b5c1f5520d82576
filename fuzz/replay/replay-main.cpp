// Replays saved inputs through one fuzz target without libFuzzer: every file named, and every file
// inside the folders named, in name order. An input that crashes the target fails the run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using TargetEntry = int (*)(const uint8_t *data, size_t size);

namespace {

struct Target {
	const char *name;
	TargetEntry entry;
};

} // namespace

// The build lists every target here, each compiled under a name of its own.
#define VUK_FUZZ_TARGET(name, symbol) extern "C" int symbol(const uint8_t *data, size_t size);
#include "fuzz-targets.inc"
#undef VUK_FUZZ_TARGET

namespace {

const Target targets[] = {
#define VUK_FUZZ_TARGET(name, symbol) {name, symbol},
#include "fuzz-targets.inc"
#undef VUK_FUZZ_TARGET
};

std::vector<std::filesystem::path> inputs_of(const std::filesystem::path &path)
{
	std::vector<std::filesystem::path> files;
	if (std::filesystem::is_directory(path)) {
		for (const auto &entry : std::filesystem::recursive_directory_iterator(path))
			if (entry.is_regular_file())
				files.push_back(entry.path());
		std::sort(files.begin(), files.end());
	} else {
		files.push_back(path);
	}
	return files;
}

int usage()
{
	std::fprintf(stderr, "usage: vuk-fuzz-replay TARGET FILE-OR-FOLDER...\ntargets:");
	for (const Target &target : targets)
		std::fprintf(stderr, " %s", target.name);
	std::fprintf(stderr, "\n");
	return 2;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 3)
		return usage();
	const Target *target = std::find_if(std::begin(targets), std::end(targets),
					    [&](const Target &t) { return std::strcmp(t.name, argv[1]) == 0; });
	if (target == std::end(targets))
		return usage();

	size_t replayed = 0;
	for (int i = 2; i < argc; i++) {
		if (!std::filesystem::exists(argv[i])) {
			std::fprintf(stderr, "no such input: %s\n", argv[i]);
			return 1;
		}
		for (const auto &file : inputs_of(argv[i])) {
			std::ifstream in(file, std::ios::binary);
			const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
						      std::istreambuf_iterator<char>());
			// A copy of its own, so that a read past the end is caught by the sanitizers.
			std::vector<uint8_t> input(bytes.begin(), bytes.end());
			std::printf("%s\n", file.c_str());
			std::fflush(stdout);
			static const uint8_t none = 0;
			target->entry(input.empty() ? &none : input.data(), input.size());
			replayed++;
		}
	}
	if (replayed == 0) {
		std::fprintf(stderr, "no inputs for %s\n", target->name);
		return 1;
	}
	std::printf("%s: %zu inputs replayed\n", target->name, replayed);
	return 0;
}
