# Every target does its own set-up: system packages, then the CMake build.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
VENV ?= .venv
# The interpreter that $(BUILD) is configured with, also when pip builds the module there: the
# venv's own would stay in the CMake cache and break the next configure once .venv is gone.
PYTHON ?= $(shell python3 -c 'import sys; print(sys.executable)')

.PHONY: all deps configure build test bench clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build $(VENV)/bin/python
	ctest --test-dir $(BUILD) --output-on-failure -j 2
	$(VENV)/bin/pip install -q --no-build-isolation --config-settings=build-dir=$(BUILD) \
	  --config-settings=cmake.define.QUARVEL_TESTS=ON \
	  --config-settings=cmake.define.Python_EXECUTABLE=$(PYTHON) '.[test]'
	$(VENV)/bin/python -m pytest -q tests/python

# The Python tests' environment. It holds the build backend so that pip installs the module
# from $(BUILD), already built, instead of compiling everything again in a fresh directory.
$(VENV)/bin/python: | deps
	python3 -m venv $(VENV)
	$(VENV)/bin/pip install -q 'scikit-build-core>=0.10'

DECKS = bench/decks

$(DECKS)/deck-%MB.i: bench/gen_deck.py
	python3 bench/gen_deck.py --size $* $@

# The pool size is fixed per process: one run with a single worker, one with all of them.
bench: deps $(DECKS)/deck-10MB.i $(DECKS)/deck-100MB.i
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BENCH=ON -DQUARVEL_TESTS=OFF -DQUARVEL_PYTHON=OFF
	cmake --build $(BUILD)-bench -j $(JOBS) --target quarvel_bench
	RAYON_NUM_THREADS=1 QUARVEL_BENCH_DECKS=$(DECKS) $(BUILD)-bench/quarvel_bench
	env -u RAYON_NUM_THREADS QUARVEL_BENCH_DECKS=$(DECKS) $(BUILD)-bench/quarvel_bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench
