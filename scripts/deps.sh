#!/usr/bin/env bash
# Installs the Debian packages the build, the show and the tests need, when any is missing.
# As root it runs apt-get itself; otherwise it prints the exact command and stops.
# --web adds what the browser build and its test need (scripts/web-build.sh, scripts/web-test.sh): emscripten, the
# deb-src entry its libraries are built from (apt-get source), chromium for the test, and npm for the test's driver.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  libsdl2-dev libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libopenmpt-dev libjpeg-dev libpng-dev libfreetype-dev
  libgtest-dev libbenchmark-dev lib3ds-dev libstb-dev
  xvfb xauth xmp sox fonts-dejavu-core
  ffmpeg
  fonts-gamaliel
  python3-matplotlib python3-pil
)
# The browser build: emscripten (which brings clang, lld, binaryen and node), dpkg-dev for `apt-get source`;
# its test: Debian's chromium, driven through npm's puppeteer-core.
web_packages=(
  emscripten dpkg-dev
  chromium
)
# npm: Debian's package where no npm is there yet. A node from elsewhere that brings its own npm conflicts with
# Debian's npm package, and its npm serves as well.
web_npm=(npm)

web=false
for arg in "$@"; do
  if [ "$arg" = --web ]; then
    web=true
  else
    packages+=("$arg")  # extra packages a caller needs (scripts/fuzz.sh: clang)
  fi
done

refresh=false
if $web; then
  packages+=("${web_packages[@]}")
  command -v npm >/dev/null || packages+=("${web_npm[@]}")
  # Debian's source packages, for the web build's libraries: a file of our own beside the system's sources.
  sources=/etc/apt/sources.list.d/vorn-deb-src.sources
  if [ ! -f "$sources" ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "The web build needs Debian's source packages: as root, create $sources with a deb-src entry for bookworm" >&2
      echo "(see scripts/deps.sh), then run apt-get update." >&2
      exit 1
    fi
    cat >"$sources" <<'SOURCES'
# Added by The Vorn Rizor's set-up (scripts/deps.sh --web): Debian's source packages, from which the web build
# compiles its libraries with emscripten (apt-get source).
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    echo "Set-up: added $sources (Debian's source packages for the web build's libraries)"
    refresh=true
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  if $refresh; then apt-get update -qq; fi
  exit 0
fi

line="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root:  $line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
