#!/usr/bin/env bash
# make web-test: the page of build-web/ in Debian's chromium, headless, with WebGL2 on its software renderer, driven by
# playwright-core from npm (tests/web/package-lock.json, `npm ci`; it downloads no browser), against a static server
# on 127.0.0.1. What it checks: tests/web/web_test.js. The native side: the frames of vorn-capture at the same size
# and instants, and the GLSL ES programs of every draw set-up in data/drawsetups.cache (tests/web-shader-sources).
# Browser frames and the native ones it compared them with are kept in $BUILD_DIR/web-test/.
#   scripts/web-test.sh --figures 640x480,1024x768   frames a second per part in the browser instead of the checks
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-2}
native=${BUILD_DIR:-build}
out=${WEB_DIR:-build-web}
size=320x240
fps=5
at=5,30,60,100,140,170,200,209

scripts/deps.sh --web
[ -f "$out/vorn.js" ] || { echo "web-test: no web build in $out (make web)" >&2; exit 1; }
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
cmake --build "$native" -j "$jobs" --target web-shader-sources vorn-capture >/dev/null

keep="$root/$native/web-test"
rm -rf "$keep"
mkdir -p "$keep/native"
server=""
cleanup() { if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi; }
trap cleanup EXIT

"$native/tests/web-shader-sources" "$native/show/data/drawsetups.cache" >"$keep/shaders.json"
if [ "${1:-}" != --figures ]; then
  (cd "$native/show" && VORN_HEADLESS=1 ./vorn-capture --size "$size" --fps "$fps" --at "$at" --frames "$keep/native" \
    >/dev/null)
fi

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 "$port" -d "$out" >"$keep/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && break
  sleep 0.2
done

NODE_PATH="$root/tests/web/node_modules" node tests/web/web_test.js --url "http://127.0.0.1:$port/" \
  --native "$keep/native" --shaders "$keep/shaders.json" --size "$size" --fps "$fps" --at "$at" --out "$keep" "$@"
