#!/usr/bin/env bash
# Installs the Debian packages the build, the show and the tests need, when any is missing.
# As root it runs apt-get itself; otherwise it prints the exact command and stops.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  libsdl2-dev libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libopenmpt-dev libjpeg-dev libpng-dev libfreetype-dev
  libgtest-dev libbenchmark-dev lib3ds-dev libstb-dev
  xvfb xauth xmp sox fonts-dejavu-core
  ffmpeg
  fonts-gamaliel
)
packages+=("$@")  # extra packages a caller needs (scripts/fuzz.sh: clang)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root:  $line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
