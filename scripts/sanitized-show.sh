#!/usr/bin/env bash
# The whole show, start-up to close, captured at 160x120 by a build made with the address and undefined-behaviour
# sanitizers (cmake -DVORN_SANITIZE=ON), with leak detection at exit and every GL call checked. Nothing is kept
# (no frames, no video): the run is the check. Prints the capture's summary and its time.
# Exits 0 when the capture ended as usual and no sanitizer said anything, 1 on any report or failure, 2 when the
# build is missing or not sanitized.
# Usage: scripts/sanitized-show.sh BUILD_DIR        (SHOW_FPS=N frames per demo second, default 10)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: scripts/sanitized-show.sh BUILD_DIR" >&2
  exit 2
fi
show=$(cd "$1" 2> /dev/null && pwd)/show
capture=$show/vorn-capture
if [ ! -x "$capture" ] || [ ! -d "$show/data" ]; then
  echo "sanitized-show: no $capture with its data: build that tree first" >&2
  exit 2
fi
if ! grep -q __asan_init "$capture"; then
  echo "sanitized-show: $capture is not built with the sanitizers (-DVORN_SANITIZE=ON)" >&2
  exit 2
fi
fps=${SHOW_FPS:-10}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
export VORN_HEADLESS=1 VORN_GL_CHECKS=1
source "$root/scripts/sanitizer-env.sh" "$1" || exit 2

start=$(date +%s)
(cd "$show" && ./vorn-capture --size 160x120 --fps "$fps") 2> "$log"
status=$?
seconds=$(($(date +%s) - start))
cat "$log" >&2

if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: [A-Za-z]+Sanitizer' "$log"; then
  echo "sanitized-show: the sanitizers reported a fault (above); ${seconds} s" >&2
  exit 1
fi
if [ $status -ne 0 ]; then
  echo "sanitized-show: the capture exited $status; ${seconds} s" >&2
  exit 1
fi
echo "sanitized-show: the whole show at 160x120, $fps frames a second, clean in ${seconds} s"
