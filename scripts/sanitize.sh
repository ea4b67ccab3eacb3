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
(cd "$dir" && VORN_HEADLESS=1 ctest --output-on-failure -j "$jobs" ${SANITIZE_CTEST_ARGS:-})
echo "sanitized suite: $(( $(date +%s) - start )) s"
if [ -x scripts/sanitized-show.sh ]; then
  start=$(date +%s)
  SHOW_FPS=${SHOW_FPS:-5} scripts/sanitized-show.sh "$dir"
  echo "sanitized show: $(( $(date +%s) - start )) s"
fi
