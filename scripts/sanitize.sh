#!/usr/bin/env bash
# The whole test suite, then a capture of the whole show, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, in build-sanitize/). The build also carries libFuzzer's
# coverage instrumentation, so scripts/fuzz.sh builds its targets in the same folder instead of
# compiling everything a third time. Any sanitizer report fails the run: a test stops at its
# first report, and leaks are checked when each test program and the show end.
# Usage: scripts/sanitize.sh        (SANITIZE_DIR, JOBS from the environment)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${SANITIZE_DIR:-build-sanitize}
jobs=${JOBS:-$(nproc)}

scripts/deps.sh clang libclang-rt-dev
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON \
  -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=OFF "${launcher[@]}" > /dev/null
cmake --build "$dir" -j "$jobs"

source scripts/sanitizer-env.sh
start=$(date +%s)
# LeakSanitizer's own tracer now and then crashes at a test program's exit while Mesa's threads end ("Tracer caught
# signal 11 ... LeakSanitizer has encountered a fatal error"): no report about our code, and no leak check either.
# Tests that failed only that way run again without the leak check; any real report (a leak found, an address or
# undefined-behaviour error) or a failed test fails the run.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! (cd "$dir" && VORN_HEADLESS=1 ctest --output-on-failure -j "$jobs" ${SANITIZE_CTEST_ARGS:-}) > "$log" 2>&1; then
  cat "$log"
  if grep -qE 'detected memory leaks|runtime error:|ERROR: AddressSanitizer' "$log" ||
     ! grep -q 'LeakSanitizer has encountered a fatal error' "$log"; then
    exit 1
  fi
  echo "sanitize: the leak checker crashed at exit in the tests above (no report); they run again without it"
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 VORN_HEADLESS=1 ctest --output-on-failure --rerun-failed)
else
  cat "$log"
fi
echo "sanitized suite: $(( $(date +%s) - start )) s"
if [ -x scripts/sanitized-show.sh ]; then
  start=$(date +%s)
  SHOW_FPS=${SHOW_FPS:-5} scripts/sanitized-show.sh "$dir"
  echo "sanitized show: $(( $(date +%s) - start )) s"
fi
