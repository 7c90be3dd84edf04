# One-command entry points; everything builds into build/.
BUILD := build
JOBS ?= $(shell nproc)
SHELL := bash

.PHONY: all deps build quiet-build run test tour docs sanitize fuzz install dist clean

all: build

deps:
	@bash scripts/install-deps.sh

# FUZZ=1 insists on the fuzz targets (they are built anyway when clang is installed).
FUZZ ?=
build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(FUZZ),-DFUZZ=ON) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

# As build, but quiet: a line for each file compiled or linked, nothing when all is up to date.
quiet-build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(FUZZ),-DFUZZ=ON) >/dev/null
	@set -o pipefail; cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory 2>&1 \
	  | awk '!/Built target |^Consolidate compiler generated dependencies/'

# The phone in a browser. Folder 22 is a working copy of the examples, made once: edits made
# in the page stay for the next run, and the examples in the repository are never written.
SERVE_ARGS ?=
# The token is kept in build/serve.token, so an open page reconnects when the server restarts.
run: quiet-build
	@[ -d $(BUILD)/folder22 ] || cp -R examples/folder22 $(BUILD)/folder22
	@$(BUILD)/bin/phonesim serve --folder22 $(BUILD)/folder22 --token-file $(BUILD)/serve.token $(SERVE_ARGS)

# The scenario tours of the applets, with their screenshots under build/shots.
tour: quiet-build
	@$(BUILD)/bin/phonesim run examples/scenarios/tour.scn --folder22 $(BUILD)/run-folder22 \
	  && $(BUILD)/bin/phonesim run examples/scenarios/grinzap.scn --folder22 $(BUILD)/run-folder22 --shots $(BUILD)/shots/grinzap \
	  && $(BUILD)/bin/phonesim run examples/scenarios/lumora.scn --folder22 $(BUILD)/run-folder22 --shots $(BUILD)/shots/lumora \
	  && $(BUILD)/bin/phonesim run examples/scenarios/noctavo.scn --folder22 $(BUILD)/run-folder22 --shots $(BUILD)/shots

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The test suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in $(BUILD)/sanitize.
# The one leak that is not ours (inside the CPU engine) is suppressed by name.
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
sanitize: deps
	@cmake -S . -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" >/dev/null
	@cmake --build $(BUILD)/sanitize -j $(JOBS)
	@cd $(BUILD)/sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/sanitize.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS (default 60) on its seeds; new inputs stay in build/fuzz.
FUZZ_SECONDS ?= 60
fuzz: FUZZ = 1
fuzz: build
	@for name in ini format scenario loader picture trace cpu; do \
	  mkdir -p $(BUILD)/fuzz/corpus-$$name && \
	  $(BUILD)/fuzz/fuzz_$$name -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(BUILD)/fuzz/ $(BUILD)/fuzz/corpus-$$name fuzz/corpus/$$name \
	    $$([ $$name = loader ] && echo $(BUILD)/applets) 2>$(BUILD)/fuzz/$$name.log \
	    || { tail -30 $(BUILD)/fuzz/$$name.log; exit 1; }; \
	  echo "$$name: $$(grep -E '^stat::number_of_executed_units' $(BUILD)/fuzz/$$name.log)"; \
	done

# Generated reference tables in docs/: the services table of docs/firmware.md and the record
# kinds table of docs/trace.md.
docs: build
	@cmake --build $(BUILD) --target services_doc trace_doc

# The kit (phonesim, the page, the applets, the applet runtime, the CMake package, the docs) into
# PREFIX; the installed tree may be moved anywhere (cmake/install.cmake).
PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The release for phone owners: build/phonesim-applets-VERSION.tar.gz with the five images, their
# example files in folder 22 and a guide each, made from the applet catalogue and docs/.
dist: quiet-build
	@cmake --build $(BUILD) --target dist -- --no-print-directory

clean:
	rm -rf $(BUILD)
