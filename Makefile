# Two entry points: `make run` starts the console, `make test` runs every test.
# Both install what is missing first.
JOBS ?= $(shell nproc)

.PHONY: run test setup build build-test bench clean

setup:
	@scripts/setup.sh

build: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=OFF -DORVANE_BENCHMARKS=OFF
	cmake --build build -j $(JOBS)

run: build
	build/OrvaneConsole.app/Contents/MacOS/OrvaneConsole

build-test: setup
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON
	cmake --build build-test -j $(JOBS)

test: build-test
	scripts/test-services.sh ctest --test-dir build-test --output-on-failure -j $(JOBS)

bench: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf build build-test build-bench
