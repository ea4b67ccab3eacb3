#!/usr/bin/env bash
# make gallery: the README's pictures of the show, made from the current build through vorn-capture, so that they
# never drift from the show:
#   docs/gallery-<part>.jpg  one frame of each part (JPEG, quality 85, stepped down where needed to stay under
#                            100 kB), at the instants chosen below;
#   docs/frame-time.png      cost per frame (CPU + rasteriser) over the whole show at 640x480 and 1024x768, the
#                            parts shaded, 60 and 30 fps marked (tools/capture/timing_report.py);
#   docs/memory.png          the process's memory over the show (vorn-capture --memory), sampled in the last of
#                            the timed runs.
# The frame-time plot is only worth reading when made on a quiet machine.
#
# Settings (environment): BUILD_DIR (default build), OUT (default docs), SIZE (the frames; default 640x480),
# TIMING_SIZES (default "640x480 1024x768"), FPS (demo frames a second, default 30; the show's look does not
# depend on it but for the opening logo's reddening, which follows the frame rate).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-build}")
out=$(realpath -m "${OUT:-$root/docs}")
size=${SIZE:-640x480}
timing_sizes=${TIMING_SIZES:-640x480 1024x768}
fps=${FPS:-30}
python=/usr/bin/python3  # Debian's, with Debian's matplotlib and PIL (scripts/deps.sh)

# The frame of each part: name, demo second, and why that instant.
shots=(
  "opening   6.5    the logo turned red and glowing, its first echoes, the lettering strips scrolling beside it"
  "hall      20     down the nave on the first flight: rose window, light shaft, the sphere, the rows of fires"
  "graveyard 103    the moonlit chapel and crosses, a wisp bursting into its trail of sparks"
  "tunnel    148    the warm stretch of the tunnel, arches and side openings lit ahead of the camera"
  "hell      182    the credits: a name in fire inside the turning rings above the blood pool"
  "candle    204    the candle at its tallest, the greetings and the bottle's shadow on the wall"
  "finale    208.8  the demon whole, horns to shoulders, eyes alight, before it comes closer"
)

[ -x "$build/show/vorn-capture" ] || { echo "$0: no vorn-capture in $build/show (build first)" >&2; exit 2; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$SECONDS
capture() { (cd "$build/show" && VORN_HEADLESS=1 ./vorn-capture "$@"); }

# The frames, in one run that stops after the last of them.
names=() at=""
for shot in "${shots[@]}"; do
  read -r name second _ <<< "$shot"
  names+=("$name")
  at+="${at:+,}$second"
done
echo "gallery: ${#names[@]} frames at $size" >&2
capture --size "$size" --fps "$fps" --frames "$work/frames" --at "$at"
# One PNG an instant, named by frame number: in time order, as the shots are.
mapfile -t pngs < <(find "$work/frames" -name '[0-9]*.png' | sort)
[ ${#pngs[@]} -eq ${#names[@]} ] || { echo "$0: ${#pngs[@]} frames for ${#names[@]} instants" >&2; exit 1; }
jobs=()
for i in "${!names[@]}"; do jobs+=("${pngs[$i]}" "$out/gallery-${names[$i]}.jpg"); done
"$python" - "${jobs[@]}" <<'PY'
import io, sys
from PIL import Image
args = sys.argv[1:]
for png, jpg in zip(args[::2], args[1::2]):
    picture = Image.open(png).convert("RGB")
    for quality in range(85, 40, -5):  # the quality asked for, lowered only to stay under 100 kB
        data = io.BytesIO()
        picture.save(data, "JPEG", quality=quality, optimize=True)
        if data.tell() < 100_000:
            break
    with open(jpg, "wb") as f:
        f.write(data.getvalue())
    print(f"gallery: {jpg} ({data.tell() // 1000} kB, quality {quality})", file=sys.stderr)
PY

# The whole show timed at each size; the memory rides the last run.
runs=()
sizes=($timing_sizes)
for s in "${sizes[@]}"; do
  echo "gallery: the whole show timed at $s" >&2
  memory=()
  [ "$s" = "${sizes[-1]}" ] && memory=(--memory "$work/memory.csv")
  capture --size "$s" --fps "$fps" --timing "$work/timing-$s.csv" "${memory[@]}"
  runs+=("$s=$work/timing-$s.csv")
done
"$python" "$root/tools/capture/timing_report.py" --plot "$out/frame-time.png" "${runs[@]}"
cp "$work/memory.png" "$out/memory.png"

echo "gallery: written into $out in $((SECONDS - started)) s" >&2
