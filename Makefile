# The two commands of the README: `make run` and `make test`. Both install what
# is missing first (tools/install-deps.sh). `make run` needs only the build
# packages: it builds the programs alone in build-run/, without the tests and
# benchmarks, whose GoogleTest and Google Benchmark a fresh machine lacks.
# `make build`, `make test` and `make bench` build everything in build/.
BUILD     ?= build
RUN_BUILD ?= build-run
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps test-deps configure build configure-run build-run run test bench clean

all: build

deps:
	@bash tools/install-deps.sh build

test-deps:
	@bash tools/install-deps.sh test

configure:
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja; fi

build: test-deps configure
	@cmake --build $(BUILD) -j $(JOBS)

# The options are given at every configure, so that a build-run/ made by hand
# with the tests on is turned back into the programs-only build.
configure-run:
	@cmake -S . -B $(RUN_BUILD) -G Ninja -DKESP_TESTS=OFF -DKESP_BENCH=OFF >/dev/null

build-run: deps configure-run
	@cmake --build $(RUN_BUILD) -j $(JOBS)

run: build-run
	@bash tools/run-demo.sh $(RUN_BUILD)

test: test-deps configure
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: test-deps configure
	@cmake --build $(BUILD) -j $(JOBS)
	@bash tools/run-bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(RUN_BUILD)
