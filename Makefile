# The two commands: `make run` and `make test`. Each installs what is missing and builds first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps bench clean capture

run: build
	scripts/run-show.sh

test: build
	cd $(BUILD_DIR) && VORN_HEADLESS=1 ctest --output-on-failure -j $(JOBS)

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

deps:
	scripts/deps.sh

# The whole show as a video with its soundtrack, rendered on a virtual clock (no screen or sound device needed).
capture: build
	cd $(BUILD_DIR)/show && VORN_HEADLESS=1 ./vorn-capture --size 1280x720 --fps 30 --video $(abspath $(BUILD_DIR))/vorn.mp4

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD_DIR)

# Hardening: the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/), and
# every reader of outside input fuzzed with libFuzzer for FUZZ_SECONDS each (build-fuzz/, clang).
SANITIZE_DIR ?= build-sanitize
FUZZ_SECONDS ?= 60
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
.PHONY: sanitize fuzz
sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE=ON -DVORN_BUILD_BENCH=OFF
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && VORN_HEADLESS=1 $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh
