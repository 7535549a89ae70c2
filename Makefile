# The commands of the README. Each one installs what it needs on a fresh
# Debian machine first (scripts/install-deps.sh).
# The builds cmake runs are make's own children: without this each one
# names the directory it enters and leaves, over what the programs print.
MAKEFLAGS += --no-print-directory
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Benchmarks measure the optimised program, whatever the test build is;
# -O2, as -O3 draws false -Wrestrict warnings from GCC 12's <string>.
BENCH_BUILD ?= $(BUILD)/release
BENCH_FLAGS = -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"

.PHONY: all deps configure build programs test test-sanitize test-exhaustive demo bench fuzz install package clean

all: build

# The packages the commands asked for need (scripts/install-deps.sh): the
# build's alone for the demo and the programs, and what packing takes for
# the package; the tests' tools too for anything else.
GOALS = $(or $(MAKECMDGOALS),all)
ifneq ($(filter-out demo programs install package,$(GOALS)),)
DEPS = test
else ifneq ($(filter package,$(GOALS)),)
DEPS = package
else
DEPS = build
endif
deps:
	@scripts/install-deps.sh $(DEPS)

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The programs (and carvelin-convert's helper for GIS outputs), without the
# tests and benchmarks.
PROGRAMS = carvelin tablet-sim carvelin-plot carvelin-convert carvelin-convert-gis carvelin-view
programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -LE exhaustive -j $(JOBS)

# Every test with AddressSanitizer and UndefinedBehaviorSanitizer, in a build
# of its own; any report fails the test that made it. The programs the tests
# run keep the list of suppressed leaks to themselves, so that what they say
# is what they say in any build.
SANITIZE_BUILD ?= build-sanitize
test-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCARVELIN_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS=halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -LE exhaustive -j $(JOBS)

# Every one of the 2^32 single-precision values through the number text.
test-exhaustive: build
	@cd $(BUILD) && ctest --output-on-failure -L exhaustive

# Only what the demo runs: the digitizer, the simulated tablet, the live view
# beside them, and carvelin-plot, which draws the files the run leaves. The
# tablet sends DEMO_RATE reports a second: a pace to watch the screens at;
# DEMO_RATE=1000000 runs the demo at once.
DEMO_RATE ?= 2
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target carvelin tablet-sim carvelin-view carvelin-plot
	@DEMO_RATE=$(DEMO_RATE) scripts/demo.sh $(BUILD)

bench: deps
	@cmake -S . -B $(BENCH_BUILD) $(CMAKE_FLAGS) $(BENCH_FLAGS) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target carvelin_bench
	@$(BENCH_BUILD)/carvelin_bench

# Each libFuzzer target for FUZZ_SECONDS, in a clang build of its own; the
# corpus grows in $(FUZZ_BUILD)/corpus, and a crash, hang or sanitizer report
# stops the run with the input that caused it.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install-deps.sh fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCARVELIN_FUZZ=ON >/dev/null
	@MAKEFLAGS= cmake --build $(FUZZ_BUILD) -j $(JOBS) --target carvelin_fuzz >/dev/null
	@for target in $(FUZZ_BUILD)/fuzz/*; do \
	  name=$$(basename $$target); mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "fuzz: $$name for $(FUZZ_SECONDS) s"; \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  $$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/$$name- $(FUZZ_BUILD)/corpus/$$name 2>$(FUZZ_BUILD)/$$name.log || \
	    { tail -40 $(FUZZ_BUILD)/$$name.log; exit 1; }; \
	  grep -E "^stat::number_of_executed_units" $(FUZZ_BUILD)/$$name.log; \
	done

# The programs only: the tests and benchmarks are not installed.
install: programs
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package of what make install installs, built by CPack into this
# directory: carvelin_<version>_<arch>.deb, for apt install ./carvelin_*.deb.
# It holds the programs alone: the tests and benchmarks are not built.
package: programs
	@rm -rf $(BUILD)/package
	@cd $(BUILD) && cpack -B package >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@for deb in $(BUILD)/package/*.deb; do mv "$$deb" . && echo "package: $$(basename "$$deb")"; done

clean:
	@rm -rf $(BUILD) $(FUZZ_BUILD) $(SANITIZE_BUILD)
