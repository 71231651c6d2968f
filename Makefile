# Two commands do everything on a fresh Debian 12 machine: `make run` and `make test`; a bare
# `make` lists the targets (the `## ` text after each). The build configurations are the presets of
# CMakePresets.json.
SHELL := /bin/bash
export JOBS ?= $(shell nproc)
# Where `make install` puts the program; DESTDIR is honoured as well.
PREFIX ?= /usr/local

.PHONY: help run test bench fuzz deps-run deps-test frontend app desktop install deb build build-asan build-windows clean
.DEFAULT_GOAL := help

help: ## this list
	@echo "make TARGET (README.md says how to run one test, scenario or benchmark):"
	@sed -n 's/^\([a-z-]*\):.*## \(.*\)/  \1\t\2/p' $(MAKEFILE_LIST) | expand -t 18

# What building and running the application needs.
deps-run: ## install what building and running the program needs (Debian and npm packages)
	@bash scripts/install-deps.sh run
	@bash scripts/install-npm.sh frontend

# What the tests, the fuzzing and the benchmarks need besides (the tests build the package too).
deps-test: ## install also what the tests, fuzzing, benchmarks and the package need
	@bash scripts/install-deps.sh run test package
	@bash scripts/install-npm.sh frontend tests/e2e bench/side_by_side

# The release folder, configured once by the `app` preset when nothing configured it yet (the build
# re-runs CMake itself when a CMake file changed); `build` configures it with the tests and benchmarks.
build/release/build.ninja: | deps-run
	@cmake --preset app >/dev/null

# The pages alone: the build step that every build of the program runs, built only when their
# sources changed; quiet unless the build fails.
frontend: deps-run build/release/build.ninja ## build the pages (frontend/build) when their sources changed
	@bash scripts/build-quietly.sh build/release fennick_frontend

# The application alone, pages included; only the program is built, so a folder that `make build`
# configured builds no tests here.
app: deps-run build/release/build.ninja ## build the program (build/release/src/app/fennick)
	@bash scripts/build-quietly.sh build/release fennick

# The program with its desktop entry, icons and metainfo, as `install` and `deb` take them.
desktop: app ## build the program with its desktop entry, icons and metainfo
	@bash scripts/build-quietly.sh build/release fennick fennick_hicolor_icons

build: deps-test ## configure build/release with the tests and benchmarks, and build it all
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

build-asan: deps-test ## build the core's tests with the sanitizers (build/asan)
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

# The Qt-free core and its tests as Windows executables (MinGW-w64); the tests run under wine.
build-windows: deps-test ## cross-build the core and its tests for Windows (build/windows)
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS)

run: app ## build what changed and start Fennick
	@exec build/release/src/app/fennick

# Installs into PREFIX, through sudo when the folder is not writable.
install: desktop ## install into PREFIX (/usr/local), DESTDIR honoured
	@target="$${DESTDIR:-}$(PREFIX)"; while [ ! -e "$$target" ]; do target=$$(dirname "$$target"); done; \
	  sudo=; [ -w "$$target" ] || sudo=sudo; \
	  $$sudo env DESTDIR="$${DESTDIR:-}" cmake --install build/release --prefix "$(PREFIX)" --strip

# The Debian package, in build/release/packages.
deb: desktop ## build the Debian package (build/release/packages)
	@bash scripts/install-deps.sh package
	@cd build/release && { out=$$(cpack -G DEB 2>&1) || { echo "$$out" >&2; exit 1; }; } && \
	  ls "$$PWD"/packages/fennick_*.deb

test: build build-asan build-windows ## build everything and run every test suite
	@bash scripts/run-tests.sh

bench: build ## run the benchmarks and the side-by-side table (bench/README.md)
	@bash scripts/run-bench.sh
	@bash bench/side_by_side/run.sh build/release

# Longer fuzzing than the 20 s per target of `make test`: FUZZ_SECONDS per target, all at once.
FUZZ_SECONDS ?= 600
fuzz: deps-test ## run every fuzz target for FUZZ_SECONDS (600)
	@bash scripts/run-fuzz.sh $(FUZZ_SECONDS)

clean: ## remove build/
	rm -rf build
