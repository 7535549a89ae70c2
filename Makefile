# The commands of the README. Each one installs what it needs on a fresh
# Debian machine first (scripts/install-deps.sh).
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Benchmarks measure the optimised program, whatever the test build is;
# -O2, as -O3 draws false -Wrestrict warnings from GCC 12's <string>.
BENCH_BUILD ?= $(BUILD)/release
BENCH_FLAGS = -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"

.PHONY: all deps configure build test test-exhaustive demo bench install clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -LE exhaustive -j $(JOBS)

# Every one of the 2^32 single-precision values through the number text.
test-exhaustive: build
	@cd $(BUILD) && ctest --output-on-failure -L exhaustive

demo: build
	@scripts/demo.sh $(BUILD)

bench: deps
	@cmake -S . -B $(BENCH_BUILD) $(CMAKE_FLAGS) $(BENCH_FLAGS) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target carvelin_bench
	@$(BENCH_BUILD)/carvelin_bench

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	@rm -rf $(BUILD)
