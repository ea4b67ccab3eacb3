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

scripts/deps.sh --sanitize
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON \
  -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=OFF "${launcher[@]}" > /dev/null
cmake --build "$dir" -j "$jobs"

source scripts/sanitizer-env.sh "$dir"
start=$(date +%s)
# Leak detection stays on for every test: the driver's own leaks are suppressed by name (lsan.supp), which the
# preloaded library keeps possible by leaving the driver loaded until the check.
# LeakSanitizer's own tracer sometimes crashes at a program's exit ("Tracer caught signal 11 ... LeakSanitizer has
# encountered a fatal error"): that run made no leak check at all. Under ctest it does so every time for a few
# tests that pass their leak check when run by hand, so it is the checker's fault, not a leak. Tests that failed
# only that way run again with the leak check on; those whose tracer crashes again run once more without it, and
# are named. A leak found, an address or undefined-behaviour error, or any other failure fails the run at once.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
tracer_crash_only() {
  grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
    ! grep -qE 'detected memory leaks|runtime error:|ERROR: AddressSanitizer|check [0-9]+ failed' "$log" &&
    [ "$(grep -cE '^\[  FAILED  \] [A-Za-z0-9_/.]+ \(' "$log")" -le "$(grep -c 'LeakSanitizer has encountered a fatal error' "$log")" ]
}
status=0
(cd "$dir" && VORN_HEADLESS=1 ctest --output-on-failure -j "$jobs" ${SANITIZE_CTEST_ARGS:-}) > "$log" 2>&1 || status=$?
cat "$log"
if [ "$status" -ne 0 ]; then
  tracer_crash_only || exit 1
  echo "sanitize: the leak checker's tracer crashed at exit in the tests above (no leak check made); again, with it on"
  status=0
  (cd "$dir" && VORN_HEADLESS=1 ctest --output-on-failure --rerun-failed) > "$log" 2>&1 || status=$?
  cat "$log"
fi
if [ "$status" -ne 0 ]; then
  tracer_crash_only || exit 1
  echo "sanitize: the tracer crashed again; these tests run once more without the leak check:"
  grep -E '^\s+[0-9]+ - ' "$log" || true
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 VORN_HEADLESS=1 ctest --output-on-failure --rerun-failed)
fi
echo "sanitized suite: $(( $(date +%s) - start )) s"
if [ -x scripts/sanitized-show.sh ]; then
  start=$(date +%s)
  SHOW_FPS=${SHOW_FPS:-5} scripts/sanitized-show.sh "$dir"
  echo "sanitized show: $(( $(date +%s) - start )) s"
fi
