#!/usr/bin/env bash
# How the x264 presets compare on the show's own frames: the measurement behind the preset VideoEncoder uses.
#
# A span of each part is captured at the size of `make capture` (PNG frames, one run), turned into the raw BGRA
# frames vorn-capture pipes to ffmpeg, and encoded with each preset at quality 18 the way VideoEncoder does. For
# each preset: the encoder's processor time (user + system, summed over the spans: what it takes from the cores
# that also draw the show), its wall time, the size of the files, and the structural similarity (ffmpeg's ssim
# filter, "All") of every span against the same span encoded with -preset medium, the worst span's figure shown.
#
#   tools/capture/encoder_presets.sh [BUILD_DIR]
#
# Settings (environment): SIZE (default 1280x720), SECONDS_EACH (span length, default 2), PRESETS (default
# "medium fast faster veryfast superfast ultrafast"), CRF (default 18), PARTS (name:second of each span's start,
# default the seven below), KEEP (a folder to keep the work in, and reuse: frames already captured there stay).
set -euo pipefail

build=$(realpath -m "${1:-build}")
size=${SIZE:-1280x720}
span=${SECONDS_EACH:-2}
presets=${PRESETS:-medium fast faster veryfast superfast ultrafast}
crf=${CRF:-18}
fps=30
[ -x "$build/show/vorn-capture" ] || { echo "$0: no vorn-capture in $build/show (build first)" >&2; exit 2; }
command -v ffmpeg > /dev/null || { echo "$0: needs ffmpeg" >&2; exit 2; }

if [ -n "${KEEP:-}" ]; then
  work=$(realpath -m "$KEEP")
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# A span inside each part where the picture moves: the opening's echoes, the hall's first flight, the graveyard's
# wisps, the tunnel flight, hell's boxes, the candle, the finale.
read -r -a parts <<< "${PARTS:-opening:6 hall:40 graveyard:100 tunnel:135 hell:170 candle:200 finale:208}"
frames=$((span * fps))
at=""
for p in "${parts[@]}"; do
  start=${p#*:}
  # Nine decimals: vorn-capture takes an instant to the frame at or after it, within a millionth of a frame.
  for ((k = 0; k < frames; ++k)); do
    at+="${at:+,}$(awk -v s="$start" -v k="$k" 'BEGIN { printf "%.9f", s + k / 30 }')"
  done
done
if [ ! -d "$work/frames" ]; then
  echo "capturing ${#parts[@]} spans of $span s at $size" >&2
  (cd "$build/show" && VORN_HEADLESS=1 ./vorn-capture --size "$size" --fps $fps --frames "$work/frames" --at "$at" \
    > /dev/null)
fi
for p in "${parts[@]}"; do
  name=${p%%:*} start=${p#*:}
  [ -f "$work/$name.raw" ] || ffmpeg -hide_banner -loglevel error -y -framerate $fps -start_number $((start * fps)) \
    -i "$work/frames/%06d.png" -frames:v $frames -f rawvideo -pix_fmt bgra "$work/$name.raw"
done

encode() {  # preset part -> "wall user+sys" seconds
  /usr/bin/time -f "%e %U %S" -o "$work/time" ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgra \
    -video_size "$size" -framerate $fps -i "$work/$2.raw" -vf "pad=ceil(iw/2)*2:ceil(ih/2)*2" -c:v libx264 \
    -preset "$1" -crf "$crf" -pix_fmt yuv420p -f mp4 "$work/$2-$1.mp4"
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
}
ssim() {  # a b -> SSIM All
  ffmpeg -hide_banner -i "$1" -i "$2" -lavfi ssim -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}

echo "| preset | encoder CPU s | wall s | kB | SSIM vs medium (worst span) | worst span |"
echo "|---|---:|---:|---:|---:|---|"
# medium first: the others are compared with it.
for preset in medium $(tr ' ' '\n' <<< "$presets" | grep -vx medium); do
  cpu=0 wall=0 bytes=0 worst=1 worstPart=""
  for p in "${parts[@]}"; do
    name=${p%%:*}
    read -r w c < <(encode "$preset" "$name")
    cpu=$(awk -v a="$cpu" -v b="$c" 'BEGIN { print a + b }')
    wall=$(awk -v a="$wall" -v b="$w" 'BEGIN { print a + b }')
    bytes=$((bytes + $(stat -c %s "$work/$name-$preset.mp4")))
    s=$(ssim "$work/$name-$preset.mp4" "$work/$name-medium.mp4")
    if awk -v a="$s" -v b="$worst" 'BEGIN { exit !(a < b) }'; then worst=$s worstPart=$name; fi
  done
  echo "| $preset | $cpu | $wall | $((bytes / 1000)) | $worst | $worstPart |"
done
