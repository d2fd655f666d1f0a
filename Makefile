# The two commands of the README: `make run` and `make test`. Both install what
# is missing first (tools/install-deps.sh), then build in build/.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
# `make install` puts the programs under PREFIX, below DESTDIR when that is
# set (a package's staging folder); `make uninstall` (with the same DESTDIR)
# removes what the last install of this build folder wrote, as listed in its
# install_manifest.txt.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps test-deps configure build run test bench install uninstall clean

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

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@if [ ! -f $(BUILD)/install_manifest.txt ]; then \
	  echo "uninstall: nothing installed from $(BUILD) (no install_manifest.txt)" >&2; exit 1; fi
	@while IFS= read -r f || [ -n "$$f" ]; do \
	  f="$(DESTDIR)$$f"; \
	  if [ -f "$$f" ] || [ -L "$$f" ]; then rm -f -- "$$f" && echo "-- Removed: $$f"; fi; \
	done < $(BUILD)/install_manifest.txt
	@rm -f $(BUILD)/install_manifest.txt

clean:
	rm -rf $(BUILD)
