# Every target does its own set-up: system packages, then the CMake build.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test bench clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j 2

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BENCH=ON -DQUARVEL_TESTS=OFF -DQUARVEL_PYTHON=OFF
	cmake --build $(BUILD)-bench -j $(JOBS) --target quarvel_bench
	python3 bench/gen_deck.py --size 10 bench/decks/deck-10MB.i
	python3 bench/gen_deck.py --size 100 bench/decks/deck-100MB.i
	QUARVEL_BENCH_DECKS=bench/decks $(BUILD)-bench/quarvel_bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench
