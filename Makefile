# Thin wrappers over CMake. `make run` starts QEL on the sample drawing,
# `make test` builds and runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test asan asan-test fuzz bench format clean

all: build

build/CMakeCache.txt:
	cmake --preset default

build: build/CMakeCache.txt
	cmake --build build -j $(JOBS)

run: build
	build/bin/qel build/bin/demo.txt

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

build-asan/CMakeCache.txt:
	cmake --preset asan

asan: build-asan/CMakeCache.txt
	cmake --build build-asan -j $(JOBS)

asan-test: asan
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

build-fuzz/CMakeCache.txt:
	cmake --preset fuzz

# Each fuzz target for FUZZ_SECONDS from its seed corpus in tests/fuzz/corpus.
FUZZ_SECONDS ?= 15
fuzz: build-fuzz/CMakeCache.txt
	cmake --build build-fuzz -j $(JOBS)
	tests/fuzz/run $(FUZZ_SECONDS)

# The micro benchmarks, then QEL beside nano, vim, hexer and bvi; the
# comparison rewrites the table in bench/README.md.
bench: build
	build/bench/qel_bench --benchmark_out=build/bench/micro.json --benchmark_out_format=json
	bench/compare --bin build/bin --micro build/bench/micro.json

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-fuzz
