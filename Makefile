# The two commands of the README: `make run` and `make test`. Both install what
# is missing first (tools/install-deps.sh). `make run` needs only the build
# packages: it builds the programs alone in build-run/, without the tests and
# benchmarks, whose GoogleTest and Google Benchmark a fresh machine lacks.
# `make build`, `make test` and `make bench` build everything in build/.
BUILD     ?= build
RUN_BUILD ?= build-run
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
# `make install` puts the programs under PREFIX, below DESTDIR when that is
# set (a package's staging folder); `make uninstall` (with the same DESTDIR)
# removes what the last install of this build folder wrote, as listed in its
# install_manifest.txt.
# It builds in INSTALL_BUILD, by default the programs-only build-run/, so that
# installing needs only the build packages.
PREFIX ?= /usr/local
DESTDIR ?=
INSTALL_BUILD ?= $(RUN_BUILD)

.PHONY: all deps test-deps configure build configure-run build-run run test bench install uninstall clean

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

install: deps
	@if [ ! -f $(INSTALL_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(INSTALL_BUILD) -G Ninja -DKESP_TESTS=OFF -DKESP_BENCH=OFF >/dev/null; fi
	@cmake --build $(INSTALL_BUILD) -j $(JOBS)
	@DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --prefix "$(PREFIX)"

uninstall:
	@if [ ! -f $(INSTALL_BUILD)/install_manifest.txt ]; then \
	  echo "uninstall: nothing installed from $(INSTALL_BUILD) (no install_manifest.txt)" >&2; exit 1; fi
	@while IFS= read -r f || [ -n "$$f" ]; do \
	  f="$(DESTDIR)$$f"; \
	  if [ -f "$$f" ] || [ -L "$$f" ]; then rm -f -- "$$f" && echo "-- Removed: $$f"; fi; \
	done < $(INSTALL_BUILD)/install_manifest.txt
	@rm -f $(INSTALL_BUILD)/install_manifest.txt

clean:
	rm -rf $(BUILD) $(RUN_BUILD)
