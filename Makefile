BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test check-format format bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@CCACHE_BASEDIR=$(CURDIR) cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/stashwell

test: build check-format
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

check-format: deps
	@scripts/check-format.sh

format: deps
	@scripts/check-format.sh --fix

bench: build
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)
