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

# `make test-sanitize` builds the suite again in SANITIZE_BUILD with
# AddressSanitizer and UndefinedBehaviorSanitizer (the programs the tests
# start included, without the benchmarks) and runs it; tests labelled
# no-sanitize are left out there (each says why where it is added). Leaks are
# traced with the slow unwinder: the fast one cannot walk through the
# libraries built without frame pointers, whose frames the suppressions of
# tests/sanitize/lsan.supp name.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
SANITIZE_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0
# `make fuzz` runs every fuzz target of FUZZ_BUILD for FUZZ_SECONDS each,
# its new inputs kept in FUZZ_BUILD/fuzz-found/TARGET.
FUZZ_SECONDS ?= 300
FUZZ_TARGETS := fuzz_drive fuzz_cue fuzz_audio_file fuzz_replay_script

.PHONY: all deps test-deps configure build configure-run build-run run test test-sanitize fuzz bench install uninstall clean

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

test-sanitize: test-deps
	@if [ ! -f $(SANITIZE_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DKESP_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    "-DCMAKE_C_FLAGS=$(SANITIZE_FLAGS)" "-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS)" \
	    "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE_FLAGS)" "-DCMAKE_SHARED_LINKER_FLAGS=$(SANITIZE_FLAGS)" >/dev/null; fi
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) --timeout 600 -LE no-sanitize

fuzz: test-deps configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@cd $(BUILD) && for t in $(FUZZ_TARGETS); do \
	  mkdir -p fuzz-found/$$t && echo "== $$t ($(FUZZ_SECONDS) s)" && \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0 \
	  ./$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 -close_fd_mask=2 -artifact_prefix=fuzz-found/$$t- \
	    fuzz-found/$$t $(CURDIR)/tests/fuzz/corpus/$$t >fuzz-found/$$t.log 2>&1; rc=$$?; \
	  grep -E '^(stat::number_of_executed_units|stat::new_units_added|==[0-9]+==|SUMMARY|Test unit written)' fuzz-found/$$t.log; \
	  [ $$rc -eq 0 ] || { echo "$$t found a fault: see $(BUILD)/fuzz-found/$$t.log"; exit 1; }; \
	done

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
	rm -rf $(BUILD) $(RUN_BUILD) $(SANITIZE_BUILD)
