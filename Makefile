# The two commands of the README: `make demo` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FLOAT_BUILD ?= build-float
# The newer programs' tests that the float-cast build runs.
FLOAT_TESTS ?= pressmap_tests pressmatch_tests filmscan_tests pressstudy_tests pressmap_hardening_tests pressmatch_bad_input_tests filmscan_hardening_tests pressstudy_hardening_tests
DEMO_BUILD ?= build-demo
# Seconds each fuzz target runs in `make fuzz` (the smoke in `make test` runs 3).
FUZZ_SECONDS ?= 60

.PHONY: all build build-asan build-fuzz build-float demo test test-release test-asan test-fuzz test-float test-long fuzz bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

build-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJDT_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The fuzz targets need clang and its libFuzzer runtime.
build-fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DJDT_FUZZ=ON -DJDT_TESTS=OFF -DJDT_BENCH=OFF
	cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)

# clang's check of every conversion of a double to an integer type, over the
# newer programs and their tests.
build-float:
	CC=clang CXX=clang++ cmake -S . -B $(FLOAT_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DJDT_FLOAT_CAST=ON -DJDT_BENCH=OFF
	cmake --build $(FLOAT_BUILD) --target $(FLOAT_TESTS) -j $(JOBS)

# Only what the demo runs, the programs and the tools, in a tree of its own:
# neither GoogleTest nor Google Benchmark is looked for. Missing Debian
# packages are installed first (tools/deps.sh).
demo:
	bash tools/deps.sh demo
	cmake -S . -B $(DEMO_BUILD) --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
	  -DJDT_TESTS=OFF -DJDT_BENCH=OFF \
	  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
	cmake --build $(DEMO_BUILD) -j $(JOBS)
	BIN=$(CURDIR)/$(DEMO_BUILD) OUT=$(CURDIR)/demo-out bash tools/demo.sh

test-release: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

test-float: build-float
	cd $(FLOAT_BUILD) && ctest -L newer --output-on-failure -j $(JOBS)

# A few seconds of every fuzz target, its seeds and kept crash inputs first.
test-fuzz: build-fuzz
	cd $(FUZZ_BUILD) && ctest -L fuzz --output-on-failure --timeout 600 -j $(JOBS)

# The constant-memory check of the streamed programs over decks of 10^7
# lines (make test runs it with 10^6), in the plain build.
test-long: build
	cd $(BUILD) && JDT_LONG_DECK_LINES=10000000 ctest -R ConstantMemory --output-on-failure

# Every fuzz target for FUZZ_SECONDS each; prints the executions of each.
fuzz: build-fuzz
	cd $(FUZZ_BUILD) && FUZZ_SECONDS=$(FUZZ_SECONDS) ctest -L fuzz -V \
	  --timeout $$(( $(FUZZ_SECONDS) * 2 + 120 )) -j $(JOBS) >fuzz.log 2>&1; \
	  status=$$?; grep -E 'fuzz_[a-z_]+: |tests passed|Failed' fuzz.log; exit $$status

# Every test, in the plain build and again under the sanitizers, and the
# fuzz smoke. Each runs to its end even when an earlier one failed; the last
# line sums them all.
test:
	@bash tools/deps.sh demo test
	@MAKE="$(MAKE)" bash tools/test_runs.sh "plain build" test-release $(BUILD) \
	  "sanitizer build" test-asan $(ASAN_BUILD) "float-cast build" test-float $(FLOAT_BUILD) \
	  "fuzz smoke" test-fuzz $(FUZZ_BUILD)

bench: build
	bash bench/run.sh $(CURDIR)/$(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(FLOAT_BUILD) $(DEMO_BUILD)
	OUT=$(CURDIR)/demo-out bash tools/demo.sh --clean
