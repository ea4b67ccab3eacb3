#!/usr/bin/env bash
# make perf: the whole show timed on its virtual clock at three sizes, and per part the frame costs against the
# frame budgets: a markdown table (printed, and written as docs/perf.md) and a plot of cost over demo time
# (docs/perf.png), both by tools/capture/timing_report.py. Timing is only worth reading on a quiet machine: every
# frame waits for the rasteriser, which shares the cores with whatever else runs.
#
# Settings (environment): BUILD_DIR (default build), SIZES (default "640x480 800x600 1024x768"), FPS (default 30),
# OUT (the table and the plot; default docs), WORK (the timing CSVs; default BUILD_DIR/perf).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-build}")
sizes=${SIZES:-640x480 800x600 1024x768}
fps=${FPS:-30}
out=$(realpath -m "${OUT:-$root/docs}")
work=$(realpath -m "${WORK:-$build/perf}")
python=/usr/bin/python3  # Debian's, with Debian's matplotlib (scripts/deps.sh)

[ -x "$build/show/vorn-capture" ] || { echo "$0: no vorn-capture in $build/show (build first)" >&2; exit 2; }
mkdir -p "$out" "$work"

started=$SECONDS
runs=()
for size in $sizes; do
  echo "perf: the whole show at $size, $fps frames a second" >&2
  (cd "$build/show" && VORN_HEADLESS=1 ./vorn-capture --size "$size" --fps "$fps" --timing "$work/timing-$size.csv")
  runs+=("$size=$work/timing-$size.csv")
done

{
  echo "# Frame costs"
  echo
  echo "\`make perf\` on $(date -u +%Y-%m-%d): $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores," \
       "the whole show at $fps frames a second of demo time on Mesa's software rasteriser."
  echo "Budgets: p99 <= 16.7 ms at 640x480 and 800x600, <= 33.3 ms at 1024x768; median <= 16.7 ms at 1024x768"
  echo "(OpeningPart and HallPart <= 25 ms); no frame over 50 ms at 640x480 but a part's first."
  echo
  "$python" "$root/tools/capture/timing_report.py" --plot "$out/perf.png" "${runs[@]}"
} > "$work/perf.md"
cp "$work/perf.md" "$out/perf.md"
cat "$out/perf.md"
echo "perf: $out/perf.md and $out/perf.png in $((SECONDS - started)) s" >&2
