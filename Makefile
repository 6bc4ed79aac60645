# Front door: every target installs what it needs first, then builds.
# `make run` and `make test` are the two commands a new user needs.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
BUILD := build
ASAN_BUILD := build-asan
RELEASE_BUILD := build-release
OPTIMISED_BUILD := build-optimised
CMAKE_FLAGS ?=

.PHONY: lint all run test test-normal test-asan test-fuzz deps test-deps build clean \
        install uninstall package package-deps test-package bench fuzz test-optimised

all: build

deps:
	@./scripts/install-deps.sh

test-deps:
	@./scripts/install-deps.sh --test

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/chartmaker

# The fuzzers run one at a time, on one core: the optimised build compiles
# beside them.
test: test-deps
	$(MAKE) test-normal test-asan
	$(MAKE) -j 2 --output-sync=target test-optimised test-fuzz

test-normal:
	cmake -S . -B $(BUILD) -DCHARTMAKER_WERROR=ON -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --timeout 600 -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCHARTMAKER_WERROR=ON -DCHARTMAKER_SANITIZE=ON \
	  -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure --timeout 600 -j $(JOBS)

# Debian's hardening flags, as a package build passes them (dpkg-buildflags),
# for a Release build: the package's, and the one below that checks it.
HARDENING := DEB_BUILD_MAINT_OPTIONS=hardening=+all; export DEB_BUILD_MAINT_OPTIONS;
RELEASE_FLAGS = -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"

# The package's build with warnings as errors, tests included: GCC warns at
# -O3 of what it cannot see at the test builds' levels. Built, not run (the
# test builds run the tests).
test-optimised:
	$(HARDENING) cmake -S . -B $(OPTIMISED_BUILD) $(RELEASE_FLAGS) -DCHARTMAKER_WERROR=ON \
	  $(CMAKE_FLAGS)
	cmake --build $(OPTIMISED_BUILD) -j $(JOBS)

# DESTDIR=/some/stage stages the install, as packagers expect; uninstall
# takes the same DESTDIR and removes what the last install from this build
# tree wrote (its install_manifest.txt).
STAGE_DIR = $(if $(DESTDIR),$(abspath $(DESTDIR)))

install: build
	DESTDIR="$(STAGE_DIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# MAKEFLAGS is cleared so that the build tree's make does not hand the
# command line's DESTDIR (possibly relative) to the uninstall step.
uninstall:
	DESTDIR="$(STAGE_DIR)" MAKEFLAGS= cmake --build $(BUILD) --target uninstall

package-deps:
	@./scripts/install-deps.sh --package

# A stripped Release build with Debian's hardening flags, packaged by CPack
# into $(RELEASE_BUILD)/chartmaker_<version>_<arch>.deb.
package: package-deps
	$(HARDENING) cmake -S . -B $(RELEASE_BUILD) $(RELEASE_FLAGS) -DCHARTMAKER_TESTS=OFF \
	  $(CMAKE_FLAGS)
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	cd $(RELEASE_BUILD) && rm -f chartmaker_*.deb && cpack -G DEB
	@ls $(RELEASE_BUILD)/chartmaker_*.deb

# The package passes lintian without errors and holds the expected paths.
test-package: package
	lintian --fail-on error --display-info $(RELEASE_BUILD)/chartmaker_*.deb
	cmake -DBUILD=$(RELEASE_BUILD) -DSOURCE=. -DDEB="$$(ls $(RELEASE_BUILD)/chartmaker_*.deb)" \
	  -P tests/install/deb_contents.cmake

# Benchmarks: a Release build of its own, the rasterizer table, then the
# whole program against its floors.
BENCH_BUILD := build-bench
bench:
	@./scripts/install-deps.sh --bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DCHARTMAKER_BENCH=ON \
	  -DCHARTMAKER_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	./$(BENCH_BUILD)/bench/chartbench
	./bench/run.sh $(BENCH_BUILD)

# libFuzzer targets in a clang build of their own; each runs FUZZ_SECONDS.
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 300
fuzz: test-deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHARTMAKER_FUZZ=ON -DCHARTMAKER_SANITIZE=ON \
	  -DCHARTMAKER_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./tests/fuzz/run.sh $(FUZZ_BUILD)

test-fuzz:
	$(MAKE) fuzz FUZZ_SECONDS=20

# The sources keep to .clang-format, pass .clang-tidy and include only from
# the folders scripts/layers.txt allows (clang-tidy needs the normal
# build's compile_commands.json, so it configures that build first).
lint: test-deps
	cmake -S . -B $(BUILD) -DCHARTMAKER_WERROR=ON -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	./scripts/lint.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(OPTIMISED_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
