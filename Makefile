# The two commands of the README: `make run` and `make test`. Both install what
# is missing first (tools/install-deps.sh), then build in build/.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps test-deps configure build run test bench clean

all: build

deps:
	@bash tools/install-deps.sh build

test-deps:
	@bash tools/install-deps.sh test

configure:
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja; fi

build: deps configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash tools/run-demo.sh $(BUILD)

test: test-deps configure
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: test-deps configure
	@cmake --build $(BUILD) -j $(JOBS)
	@bash tools/run-bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
