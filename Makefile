# Two commands do everything on a fresh Debian 12 machine: `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
RELEASE := build/release
ASAN := build/asan

.PHONY: run test deps frontend build build-asan bench fuzz clean

deps:
	@bash scripts/install-deps.sh
	@bash scripts/install-npm.sh

frontend: deps
	@if [ -f frontend/package.json ]; then npm --prefix frontend run --silent build >/dev/null; fi

build: frontend
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFENNICK_SANITIZE=ON \
		-DFENNICK_BUILD_APP=OFF -DFENNICK_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)

run: build
	@if [ -x $(RELEASE)/src/app/fennick ]; then exec $(RELEASE)/src/app/fennick; \
	else echo "the core is built; the application shell is not part of this build yet"; fi

test: build build-asan
	@bash scripts/run-tests.sh

bench: build
	@bash scripts/run-bench.sh
	@bash bench/side_by_side/run.sh build/release

# Longer fuzzing than the 20 s per target of `make test`: FUZZ_SECONDS per target, all at once.
FUZZ_SECONDS ?= 600
fuzz: deps
	@bash scripts/run-fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
