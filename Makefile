# The commands of the README. Each one installs what it needs on a fresh
# Debian machine first (scripts/install-deps.sh).
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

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

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target carvelin_bench
	@$(BUILD)/carvelin_bench

# The programs only: the tests and benchmarks are not installed.
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target carvelin tablet-sim carvelin-plot carvelin-convert
	@cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	@rm -rf $(BUILD)
