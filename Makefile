# One-command entry points; everything builds into build/.
BUILD := build
JOBS ?= $(shell nproc)
SHELL := bash

.PHONY: all deps build quiet-build run test tour docs clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

# As build, but quiet: a line for each file compiled or linked, nothing when all is up to date.
quiet-build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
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

# Generated reference tables in docs/: the services table of docs/firmware.md.
docs: build
	@cmake --build $(BUILD) --target services_doc

clean:
	rm -rf $(BUILD)
