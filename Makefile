BUILD ?= build
SANITIZE_BUILD ?= build-asan
JOBS ?= $(shell nproc)
# ctest runs twice as many tests as there are cores: an X11 test counts as two processors
# (tests/CMakeLists.txt) and spends most of its time waiting on its display and timers, so two
# of them share two cores, and the unit tests are short. On two cores this halves the tests'
# time; tests that must see a busy machine make their own load.
TEST_JOBS ?= $(shell expr 2 \* $(JOBS))
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# ON makes every compiler warning an error, in both builds. CI sets it (.ci/run); off by default,
# so that a newer compiler's new warning does not stop a developer's build.
WERROR ?= OFF

# The tests again with AddressSanitizer and UBSan, in their own folder: the test binaries and the
# program the X11 tests start, no benchmarks. Any undefined behaviour fails its test. -O0 without
# debug info: with both sanitizers GCC compiles -O1 about 1.5 times slower, and two full builds
# must fit CI's time on two cores. Reports still name every function.
SANITIZERS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
# Each test runs through scripts/sanitizer-verdict.py (STASHWELL_SANITIZER_VERDICT): a leak fails
# it only where our code called the allocator, in the test or in a program it starts. By hand:
#   $(SANITIZE_ENV) scripts/sanitizer-verdict.py --ours build-asan build-asan/bin/tests_x11 ...
SANITIZE_CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Sanitize -DSTASHWELL_BUILD_BENCH=OFF -DSTASHWELL_TESTS_PER_BINARY=ON \
	-DSTASHWELL_SANITIZER_VERDICT=ON \
	"-DCMAKE_C_FLAGS_SANITIZE=-O0 -DNDEBUG $(SANITIZERS)" "-DCMAKE_CXX_FLAGS_SANITIZE=-O0 -DNDEBUG $(SANITIZERS)" \
	"-DCMAKE_EXE_LINKER_FLAGS_SANITIZE=$(SANITIZERS)" "-DCMAKE_SHARED_LINKER_FLAGS_SANITIZE=$(SANITIZERS)"
SANITIZE_ENV = ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps configure build run test test-sanitize build-sanitize check-format format bench clean

all: build

deps:
	@scripts/install-deps.sh
	@scripts/install-sync-server.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) >/dev/null

build: configure
	@CCACHE_BASEDIR=$(CURDIR) cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/stashwell

test: build check-format
	@MAKE="$(MAKE)" scripts/run-tests.sh $(BUILD) $(TEST_JOBS)

build-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja $(SANITIZE_CMAKE_FLAGS) \
		-DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) >/dev/null
	@CCACHE_BASEDIR=$(CURDIR) cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target all_tests

test-sanitize: build-sanitize
	@cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(TEST_JOBS) --timeout 300

check-format: deps
	@scripts/check-format.sh

format: deps
	@scripts/check-format.sh --fix

bench: build
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
