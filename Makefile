# make run   - set up, build and start the application
# make test  - set up, check the format, build, check the layers, and run every test
# make bench - set up, build and run the benchmarks
# make format - format the C++ sources (make test fails on a file that differs)
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
# Compiler warnings are errors here (CI runs `make test`); a plain CMake build only prints them.
WERROR ?= ON

.PHONY: setup configure build run test bench clean format format-check layers-check
# Prerequisites run in the order written (the build and CTest run in parallel themselves).
.NOTPARALLEL:

setup:
	@./scripts/setup

# Configures only a new build folder or one made with other options: after that
# the build reruns CMake itself when a CMake file changes.
configure: setup
	@if ! [ -f $(BUILD_DIR)/build.ninja ] \
	   || ! grep -qx 'CMAKE_BUILD_TYPE:STRING=$(BUILD_TYPE)' $(BUILD_DIR)/CMakeCache.txt \
	   || ! grep -qx 'TAVRIN_WERROR:BOOL=$(WERROR)' $(BUILD_DIR)/CMakeCache.txt; then \
	  mkdir -p $(BUILD_DIR)/.cmake/api/v1/query && touch $(BUILD_DIR)/.cmake/api/v1/query/codemodel-v2; \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTAVRIN_WERROR=$(WERROR) >/dev/null; \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@exec $(BUILD_DIR)/ui/tavrin

# The layers are checked on what the build compiled and linked, before any test runs.
test: format-check build layers-check
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	@rm -rf $(BUILD_DIR)

format: setup
	@./scripts/format

format-check: setup
	@./scripts/format --check

layers-check: build
	@./scripts/check-layers $(BUILD_DIR)
