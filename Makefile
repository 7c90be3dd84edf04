# One-command entry points; everything builds into build/.
BUILD := build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test tour clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/bin/phonesim run examples/scenarios/tour.scn --folder22 $(BUILD)/run-folder22 \
	  && $(BUILD)/bin/phonesim run examples/scenarios/grinzap.scn --folder22 $(BUILD)/run-folder22 --shots $(BUILD)/shots/grinzap \
	  && $(BUILD)/bin/phonesim run examples/scenarios/lumora.scn --folder22 $(BUILD)/run-folder22 --shots $(BUILD)/shots/lumora \
	  && $(BUILD)/bin/phonesim run examples/scenarios/noctavo.scn --folder22 $(BUILD)/run-folder22 --shots $(BUILD)/shots

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
