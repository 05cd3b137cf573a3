# Two entry points: `make run` starts the console, `make test` runs every test.
# Both install what is missing first.
JOBS ?= $(shell nproc)
# A compiler cache, where the machine has one, makes rebuilds of other checkouts cheap.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: run test setup configure build console build-test bench clean

setup:
	@scripts/setup.sh

# Configured once; after that the build itself configures again when a
# CMakeLists.txt changes, so an unchanged tree rebuilds nothing.
configure: setup
	@test -f build/build.ninja || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=OFF -DORVANE_BENCHMARKS=OFF $(LAUNCHER)

build: configure
	cmake --build build -j $(JOBS)

# Only what the console and its helper need.
console: configure
	cmake --build build -j $(JOBS) --target OrvaneConsole OrvaneAdministrator

run: console
	build/OrvaneConsole.app/Contents/MacOS/OrvaneConsole

build-test: setup
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON $(LAUNCHER)
	cmake --build build-test -j $(JOBS)

test: build-test
	scripts/test-services.sh ctest --test-dir build-test --output-on-failure -j $(JOBS)

bench: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF $(LAUNCHER)
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf build build-test build-bench
