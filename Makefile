# Two commands do everything on a fresh Debian 12 machine: `make run` and `make test`.
# The build configurations are the presets of CMakePresets.json.
SHELL := /bin/bash
export JOBS ?= $(shell nproc)
# Where `make install` puts the program; DESTDIR is honoured as well.
PREFIX ?= /usr/local

.PHONY: run test bench fuzz deps-run deps-test frontend app desktop install deb build build-asan build-windows clean

# What building and running the application needs.
deps-run:
	@bash scripts/install-deps.sh run
	@bash scripts/install-npm.sh frontend

# What the tests, the fuzzing and the benchmarks need besides (the tests build the package too).
deps-test:
	@bash scripts/install-deps.sh run test package
	@bash scripts/install-npm.sh frontend tests/e2e bench/side_by_side

# Built only when its sources changed; quiet unless the build fails.
frontend: deps-run
	@bash scripts/build-frontend.sh

# The application alone, in the release folder (configured once: the build re-runs CMake itself when
# a CMake file changed); `build` adds the tests and benchmarks there. Only the program is built, so
# a folder that `make build` configured builds no tests here.
app: frontend
	@[ -f build/release/build.ninja ] || cmake --preset app >/dev/null
	@bash scripts/build-quietly.sh build/release fennick

# The program with its desktop entry, icons and metainfo, as `install` and `deb` take them.
desktop: app
	@bash scripts/build-quietly.sh build/release fennick fennick_hicolor_icons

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

# Installs into PREFIX, through sudo when the folder is not writable.
install: desktop
	@target="$${DESTDIR:-}$(PREFIX)"; while [ ! -e "$$target" ]; do target=$$(dirname "$$target"); done; \
	  sudo=; [ -w "$$target" ] || sudo=sudo; \
	  $$sudo env DESTDIR="$${DESTDIR:-}" cmake --install build/release --prefix "$(PREFIX)" --strip

# The Debian package, in build/release/packages.
deb: desktop
	@bash scripts/install-deps.sh package
	@cd build/release && { out=$$(cpack -G DEB 2>&1) || { echo "$$out" >&2; exit 1; }; } && \
	  ls "$$PWD"/packages/fennick_*.deb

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
