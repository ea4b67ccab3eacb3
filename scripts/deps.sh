#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing. As root it runs apt-get itself; otherwise it
# prints the exact command and stops. Every package the tree uses comes from one of the groups below, directly or
# as a dependency: scripts/check-deps.sh proves it.
#
#   scripts/deps.sh [--web] [--sanitize] [--fresh] [--all] [PACKAGE...]
#   scripts/deps.sh --list [GROUP...]      prints the packages of the groups (default: all), one a line, as GROUP PACKAGE
#
# The base group (always): the build, the show, the tools, the tests and the benchmarks.
# --sanitize: the sanitized build and fuzzing (scripts/sanitize.sh, scripts/fuzz.sh).
# --web: the browser build and its test (scripts/web-build.sh, scripts/web-test.sh), and the deb-src entry its
#        libraries are built from (apt-get source).
# --fresh: the check on a fresh Debian root (scripts/fresh-check.sh).
# --all: every group (CI).
# Extra package names are installed as well (a caller that needs one more).
set -euo pipefail

# The build (compilers, CMake, ccache), the libraries' headers, the GL driver the headless device draws with, the
# test suite's and the benchmarks' libraries, the programs tests and tools start (Xvfb and xvfb-run with xauth, xmp,
# ffmpeg and ffprobe, GNU time, python3 with matplotlib and PIL for the timing reports and the gallery), clang-format for the
# layout check (scripts/check-format.sh), and the fonts the data generator letters with.
base_packages=(
  build-essential cmake pkg-config ccache python3
  libsdl2-dev libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libopenmpt-dev libjpeg-dev libpng-dev libfreetype-dev
  libgtest-dev libbenchmark-dev lib3ds-dev libstb-dev
  xvfb xauth xmp sox ffmpeg time clang-format
  python3-matplotlib python3-pil
  fonts-dejavu-core fonts-gamaliel
)
# clang with its sanitizer and libFuzzer runtimes; llvm for llvm-symbolizer, which names the frames of a sanitizer's
# report (and so lets the leak suppressions match by function as well as by library).
sanitize_packages=(clang libclang-rt-dev llvm)
# emscripten (which brings clang, lld, binaryen and node), dpkg-dev for `apt-get source`; Debian's chromium for the
# test, driven through npm's playwright-core.
web_packages=(emscripten dpkg-dev chromium)
# npm: Debian's package where no npm is there yet. A node from elsewhere that brings its own npm conflicts with
# Debian's npm package, and its npm serves as well.
web_npm=(npm)
# debootstrap builds the fresh root.
fresh_packages=(debootstrap)

group_packages() {  # the packages of one group, one a line
  case $1 in
    base) printf '%s\n' "${base_packages[@]}" ;;
    sanitize) printf '%s\n' "${sanitize_packages[@]}" ;;
    web) printf '%s\n' "${web_packages[@]}" "${web_npm[@]}" ;;
    fresh) printf '%s\n' "${fresh_packages[@]}" ;;
    *) echo "deps.sh: no group $1 (groups: base sanitize web fresh)" >&2; return 2 ;;
  esac
}

if [ "${1:-}" = --list ]; then
  shift
  groups=("$@")
  [ ${#groups[@]} -eq 0 ] && groups=(base sanitize web fresh)
  for g in "${groups[@]}"; do
    group_packages "$g" | sed "s/^/$g /"
  done
  exit 0
fi

packages=("${base_packages[@]}")
web=false
for arg in "$@"; do
  case $arg in
    --web) web=true ;;
    --sanitize) packages+=("${sanitize_packages[@]}") ;;
    --fresh) packages+=("${fresh_packages[@]}") ;;
    --all) web=true; packages+=("${sanitize_packages[@]}" "${fresh_packages[@]}") ;;
    -*) echo "deps.sh: unknown option $arg (see the top of scripts/deps.sh)" >&2; exit 2 ;;
    *) packages+=("$arg") ;;  # extra packages a caller needs
  esac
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
# Waits for another apt-get that holds the package database instead of failing at once.
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
