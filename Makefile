# The two commands of the README: `make run` and `make test`.
RUN_PRESET ?= dev
TEST_PRESET ?= ci
JOBS ?= $(shell nproc)
# Two test programs a core where memory holds them: many entries spend their time waiting.
TEST_JOBS ?= $(shell bash scripts/test-jobs.sh 2 $(JOBS))

FUZZ_SECONDS ?= 60

.PHONY: deps run test test-stress bench fuzz format build-run build-test build-bench build-fuzz check-program-start clean

deps:
	bash scripts/install-deps.sh

# The program and what it loads at run time, without the test programs and benchmarks.
build-run: deps
	cmake --preset $(RUN_PRESET)
	cmake --build --preset $(RUN_PRESET) -j $(JOBS) --target vuk-program

build-bench: deps
	cmake --preset $(RUN_PRESET)
	cmake --build --preset $(RUN_PRESET) -j $(JOBS) --target benchmarks

build-test: deps
	cmake --preset $(TEST_PRESET)
	cmake --build --preset $(TEST_PRESET) -j $(JOBS)

run: build-run
	bash scripts/run.sh build/$(RUN_PRESET)

# The benchmark programs of bench/, built in the run preset, in build/$(RUN_PRESET)/bench/.
bench: build-bench

# What `make run` builds, started once on a virtual X server with a fresh configuration.
check-program-start: build-run
	bash scripts/check-program-start.sh build/$(RUN_PRESET)

# A failing entry runs up to twice more, so that one slow moment of a loaded machine does not fail
# the run; `make test-stress` fails on any entry's first failure. The program's start is one of the
# entries.
test: build-test
	ctest --preset $(TEST_PRESET) -j $(TEST_JOBS) --repeat until-pass:3

# The suite beside a CPU load at three jobs a core, as many as memory holds; not part of CI.
test-stress:
	bash scripts/test-stress.sh

# The libFuzzer programs of fuzz/, built with clang in build/fuzz.
build-fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target fuzz-targets

# Each fuzz target for FUZZ_SECONDS seconds, six at a time; not part of CI.
fuzz: build-fuzz
	bash scripts/fuzz.sh build/fuzz $(FUZZ_SECONDS)

# Applies the one code style of .clang-format to the whole tree.
format:
	bash scripts/format.sh

clean:
	rm -rf build
