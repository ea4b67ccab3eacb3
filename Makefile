# The two commands: `make run` and `make test`. Each installs what is missing and builds first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps check-deps bench clean capture gallery perf web web-test fresh-check

run: build
	scripts/run-show.sh

test: check-deps build
	cd $(BUILD_DIR) && VORN_HEADLESS=1 ctest --output-on-failure -j $(JOBS)

# ccache (from the set-up) keeps compiled objects, so a rebuild after a branch switch or in a second checkout is quick.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)
	cmake --build $(BUILD_DIR) -j $(JOBS)

deps:
	scripts/deps.sh

# Everything the tree uses from the system comes from a package the set-up installs (headers, CMake packages,
# programs, Python and node modules, fonts); a few seconds.
check-deps: deps
	scripts/check-deps.sh

# The whole show as a video with its soundtrack, rendered on a virtual clock (no screen or sound device needed).
capture: build
	cd $(BUILD_DIR)/show && VORN_HEADLESS=1 ./vorn-capture --size 1280x720 --fps 30 --video $(abspath $(BUILD_DIR))/vorn.mp4

# The README's pictures (docs/: a frame of each part, the frame-time and memory plots), from the current build.
gallery: build
	BUILD_DIR=$(BUILD_DIR) scripts/gallery.sh

# The whole show timed at 640x480, 800x600 and 1024x768: frame costs per part against their budgets, as a table and
# a plot (docs/perf.md, docs/perf.png). Meaningful on a quiet machine only.
perf: build
	BUILD_DIR=$(BUILD_DIR) scripts/perf.sh

bench: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benches
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD_DIR)

# Hardening: the whole suite and a capture of the whole show built with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, build-sanitize/), and every reader of outside input fuzzed with libFuzzer
# for FUZZ_SECONDS each, in the same build folder.
SANITIZE_DIR ?= build-sanitize
FUZZ_SECONDS ?= 60
.PHONY: sanitize fuzz
sanitize:
	SANITIZE_DIR=$(SANITIZE_DIR) JOBS=$(JOBS) scripts/sanitize.sh
fuzz:
	SANITIZE_DIR=$(SANITIZE_DIR) FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/fuzz.sh

# The show in a browser: build-web/ (serve it with python3 -m http.server -d build-web), built with Debian's
# emscripten against libraries built from Debian's sources into ~/.cache/vorn-web (VORN_WEB_CACHE); and its test in
# Debian's chromium, headless, against the native show's frames.
WEB_DIR ?= build-web
web:
	JOBS=$(JOBS) BUILD_DIR=$(BUILD_DIR) WEB_DIR=$(WEB_DIR) scripts/web-build.sh
web-test: web
	JOBS=$(JOBS) BUILD_DIR=$(BUILD_DIR) WEB_DIR=$(WEB_DIR) scripts/web-test.sh

# The set-up proved on a fresh Debian 12 root (debootstrap, as root): the README's line, the set-up, the build and
# make test inside it; CI_FULL=1 runs the whole of .ci/run there instead. Root in /var/tmp/vorn-fresh (FRESH_DIR).
CI_FULL ?= 0
fresh-check:
	CI_FULL=$(CI_FULL) JOBS=$(JOBS) scripts/fresh-check.sh
