#!/usr/bin/env bash
# Starts the show from its folder. Without a display it runs under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/../build/show"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./vorn
fi
echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running the show under a virtual X server (xvfb-run)."
export VORN_HEADLESS=1
exec xvfb-run -a -s "-screen 0 1280x1024x24" ./vorn
