#!/usr/bin/env bash
# Fingerprints what the show puts out: every frame of a whole-show capture and its soundtrack, one SHA-256 a file.
# Two builds that draw and play the same write the same digest, so a change meant to leave the show alone is proved
# by comparing the digest before it with the digest after it.
#
#   scripts/show-digest.sh [BUILD_DIR] OUT.sha256            write the digest of BUILD_DIR's show (default: build)
#   scripts/show-digest.sh --compare BEFORE.sha256 AFTER.sha256   exit 0 when identical, else list what differs
#
# Settings (environment): SIZE (default 320x240), FPS (default 2), EXTRA (more vorn-capture options, e.g. --from 90).
set -euo pipefail

if [ "${1:-}" = "--compare" ]; then
  [ $# -eq 3 ] || { echo "usage: $0 --compare BEFORE.sha256 AFTER.sha256" >&2; exit 2; }
  if diff -q "$2" "$3" > /dev/null; then
    echo "identical: $(wc -l < "$2") files"
    exit 0
  fi
  echo "different:" >&2
  diff "$2" "$3" | grep '^[<>]' | awk '{print $1, $3}' | sort -k2 | head -40 >&2
  exit 1
fi

build=build
if [ $# -eq 2 ]; then build=$1; shift; fi
[ $# -eq 1 ] || { echo "usage: $0 [BUILD_DIR] OUT.sha256 | --compare BEFORE AFTER" >&2; exit 2; }
out=$(realpath -m "$1")
show=$(realpath "$build/show")
[ -x "$show/vorn-capture" ] || { echo "$0: no vorn-capture in $show (build first)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086
(cd "$show" && VORN_HEADLESS=1 ./vorn-capture --size "${SIZE:-320x240}" --fps "${FPS:-2}" \
    --frames "$work/frames" --audio "$work/soundtrack.wav" ${EXTRA:-} > /dev/null)
(cd "$work" && find frames soundtrack.wav -type f | sort | xargs sha256sum) > "$out"
echo "$(wc -l < "$out") files fingerprinted into $out"
