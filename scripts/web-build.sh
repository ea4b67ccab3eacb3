#!/usr/bin/env bash
# make web: the show for the browser in build-web/ (index.html, vorn-page.js, vorn.js, vorn.wasm, vorn.data), which
# any static web server can serve (python3 -m http.server -d build-web).
#   1. the set-up with the web packages (scripts/deps.sh --web);
#   2. the data, made natively as for the native show: vorn-makedata, then a native whole-show run that lists the
#      draw set-ups and writes every scene's normals cache, so the page does no quadratic work (build/show/data);
#   3. the libraries, from Debian's source packages, into the cache (scripts/web-libs.sh);
#   4. the engine, the show and the platform's browser side with emscripten, the data packed (build-web/cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-2}
native=${BUILD_DIR:-build}
out=${WEB_DIR:-build-web}
cache=${VORN_WEB_CACHE:-$HOME/.cache/vorn-web}
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}  # Debian's node modules for emscripten's tools
t0=$SECONDS

scripts/deps.sh --web

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$native" -j "$jobs" --target show-drawsetups
show="$root/$native/show"
# The normals caches: written by the show beside each scene it loads (all but the candle part's, which the show never
# caches), in the build's run above. Should a data folder have none, a start-up in vorn-capture writes them.
if ! ls "$show"/data/geometry/*.normals >/dev/null 2>&1; then
  tmp=$(mktemp -d)
  (cd "$show" && VORN_HEADLESS=1 ./vorn-capture --size 160x120 --at 0 --frames "$tmp" >/dev/null)
  rm -rf "$tmp"
fi
echo "web: data ready in $native/show ($((SECONDS - t0)) s)"

VORN_WEB_CACHE="$cache" JOBS="$jobs" scripts/web-libs.sh
t1=$SECONDS
mkdir -p "$out"
emcmake cmake -S . -B "$out/cmake" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS_RELEASE="-O2" \
  -DVORN_WEB_PREFIX="$cache/prefix" -DVORN_WEB_DATA="$show" -DVORN_WEB_OUT="$root/$out" >/dev/null
cmake --build "$out/cmake" -j "$jobs"
echo "web: page built in $((SECONDS - t1)) s; $out/ ready ($((SECONDS - t0)) s in all)"
ls -l "$out"/index.html "$out"/vorn-page.js "$out"/vorn.js "$out"/vorn.wasm "$out"/vorn.data
