# Two commands do everything on a fresh Debian 12 machine: `make run` and `make test`.
# The build configurations are the presets of CMakePresets.json.
SHELL := /bin/bash
export JOBS ?= $(shell nproc)

.PHONY: run test bench fuzz deps-run deps-test frontend app build build-asan build-windows clean

# What building and running the application needs.
deps-run:
	@bash scripts/install-deps.sh run
	@bash scripts/install-npm.sh frontend

# What the tests, the fuzzing and the benchmarks need besides.
deps-test:
	@bash scripts/install-deps.sh run test
	@bash scripts/install-npm.sh frontend tests/e2e bench/side_by_side

frontend: deps-run
	@npm --prefix frontend run --silent build >/dev/null

# The application alone, in the release folder; `build` adds the tests and benchmarks there.
app: frontend
	@cmake --preset app >/dev/null
	@cmake --build --preset app -j $(JOBS)

build: deps-test frontend
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

build-asan: deps-test
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

# The Qt-free core and its tests as Windows executables (MinGW-w64); the tests run under wine.
build-windows: deps-test
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS)

run: app
	@exec build/release/src/app/fennick

test: build build-asan build-windows
	@bash scripts/run-tests.sh

bench: build
	@bash scripts/run-bench.sh
	@bash bench/side_by_side/run.sh build/release

# Longer fuzzing than the 20 s per target of `make test`: FUZZ_SECONDS per target, all at once.
FUZZ_SECONDS ?= 600
fuzz: deps-test
	@bash scripts/run-fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
