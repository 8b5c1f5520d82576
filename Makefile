# The two commands of the README: `make run` and `make test`.
RUN_PRESET ?= dev
TEST_PRESET ?= ci
JOBS ?= $(shell nproc)

.PHONY: deps run test test-stress format build-run build-test clean

deps:
	bash scripts/install-deps.sh

build-run: deps
	cmake --preset $(RUN_PRESET)
	cmake --build --preset $(RUN_PRESET) -j $(JOBS)

build-test: deps
	cmake --preset $(TEST_PRESET)
	cmake --build --preset $(TEST_PRESET) -j $(JOBS)

run: build-run
	bash scripts/run.sh build/$(RUN_PRESET)

# A failing entry runs once more: LeakSanitizer's tracer at times crashes at the exit of a
# program that loaded Mesa, after every case passed.
test: build-test
	ctest --preset $(TEST_PRESET) -j $(JOBS) --repeat until-pass:2

# The suite beside a CPU load at three times the cores' worth of jobs; not part of CI.
test-stress:
	bash scripts/test-stress.sh

# Applies the one code style of .clang-format to the whole tree.
format:
	bash scripts/format.sh

clean:
	rm -rf build
