// Where the tests find this build's files. The paths are absolute, so they live in one file the
// build generates (vuk-test-paths.cpp) and not here: a header holding them would make every file
// that includes it miss the compiler cache in a clone at another path.
#pragma once

namespace test_paths {

// The run directory: bin/64bit, vuk-plugins/64bit, data/...
extern const char run_dir[];
extern const char source_dir[];
// tests/fixtures in the source tree.
extern const char fixtures[];
// data/libvuk in the source tree: the base effects.
extern const char effects[];
// The recording graphics back-ends the graphics tests load.
extern const char graphics_backends[];
// The small modules the loader's tests load.
extern const char modules[];
// The built program; defined only in builds that have it.
extern const char vuk64[];

} // namespace test_paths
