// Where the benchmarks find this build's files. The paths are absolute, so they live in one file
// the build generates (vuk-bench-paths.cpp) and not here, which keeps the including files' objects
// the same in a clone at another path.
#pragma once

namespace bench_paths {

// The run directory: bin/64bit, vuk-plugins/64bit, data/...
extern const char run_dir[];
extern const char source_dir[];

} // namespace bench_paths
