#!/usr/bin/env bash
# Builds the libraries the browser build links, from Debian's own source packages, with Debian's emscripten, into a
# cache folder that every later web build reuses:
#   zlib (libpng needs it), libpng, libjpeg-turbo (the picture readers), libopenmpt (the same decoder as the native
#   show) and SDL2 (window, input, GL context and audio output behind the platform layer, as natively).
# Nothing comes from anywhere but Debian: the sources through `apt-get source` (scripts/deps.sh --web adds the
# deb-src entry), emscripten's system libraries as Debian's package ships them; emscripten's ports,
# which download from elsewhere, are never used.
#
# Cache: $VORN_WEB_CACHE (default ~/.cache/vorn-web), outside build-web/ so that removing the build keeps it.
#   src/       the unpacked source packages
#   build/     one build folder a library
#   prefix/    what they install: include/, lib/*.a
# A library is rebuilt only when its source package version, emscripten's version or the way this script builds it
# changes (prefix/stamps/NAME holds the key it was built with).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

cache=${VORN_WEB_CACHE:-$HOME/.cache/vorn-web}
jobs=${JOBS:-2}
mkdir -p "$cache"/src "$cache"/build "$cache"/prefix/stamps
# Debian's emscripten ships its system libraries prebuilt, in a cache it keeps frozen (/usr/share/emscripten/cache):
# nothing of emscripten's own is built or fetched here.
prefix="$cache/prefix"
opt="-O2"
# C++ exceptions as WebAssembly's own (the engine's start-up reports its failures by throwing): every C++ library
# the page links is built the same way.
cxxopt="$opt -fwasm-exceptions"
# emscripten's JavaScript tools need Debian's node modules (node-acorn), which another build of node does not
# look for on its own.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

emver=$(emcc --version | sed -n '1s/.* \([0-9][0-9.]*\) .*/\1/p')

# The unpacked source of a Debian source package, fetched once: prints its folder.
source_of() {
    local pkg=$1
    local dir
    dir=$(find "$cache/src" -maxdepth 1 -mindepth 1 -type d -name "${pkg}-[0-9]*" | head -1)
    if [ -z "$dir" ]; then
        (cd "$cache/src" && apt-get source -qq "$pkg" >/dev/null) || {
            echo "web-libs: cannot fetch the source package $pkg (is the deb-src entry there? scripts/deps.sh --web)" >&2
            exit 1
        }
        dir=$(find "$cache/src" -maxdepth 1 -mindepth 1 -type d -name "${pkg}-[0-9]*" | head -1)
    fi
    echo "$dir"
}

# The key a library is built with: its Debian version, emscripten's, and how this script builds it.
key_of() {
    local dir=$1 fn=$2
    local how
    how=$( (declare -f "$fn" cmake_lib; echo "$opt $cxxopt") | sha256sum | cut -c1-16)
    echo "$(cd "$dir" && dpkg-parsechangelog -S Version 2>/dev/null || basename "$dir") emcc-$emver $how"
}

# Runs the build of one library unless its stamp says it is current. $1 name, $2 source package, $3 function.
build() {
    local name=$1 pkg=$2 fn=$3
    local dir key
    dir=$(source_of "$pkg")
    key=$(key_of "$dir" "$fn")
    if [ -f "$prefix/stamps/$name" ] && [ "$(cat "$prefix/stamps/$name")" = "$key" ]; then
        echo "web-libs: $name is current ($key)"
        return
    fi
    echo "web-libs: building $name from $(basename "$dir")"
    local t0=$SECONDS
    rm -rf "$cache/build/$name"
    mkdir -p "$cache/build/$name"
    "$fn" "$dir" "$cache/build/$name"
    echo "$key" > "$prefix/stamps/$name"
    echo "web-libs: $name built in $((SECONDS - t0)) s"
}

cmake_lib() {  # source, build folder, then CMake options
    local src=$1 bld=$2
    shift 2
    emcmake cmake -S "$src" -B "$bld" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$opt -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELEASE="$opt -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$bld/configure.log"
}

build_zlib() {
    # Its own configure: Debian's source drops the Windows resources that zlib's CMake file asks for.
    cp -a "$1"/. "$2"/
    (cd "$2" && CFLAGS="$opt" emconfigure ./configure --static --prefix="$prefix" >configure.log 2>&1)
    emmake make -C "$2" -j "$jobs" libz.a >"$2/build.log" 2>&1
    install -D -m644 "$2/libz.a" "$prefix/lib/libz.a"
    install -D -m644 "$2/zlib.h" "$2/zconf.h" -t "$prefix/include/"
}

build_png() {
    cmake_lib "$1" "$2" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
    cmake --build "$2" -j "$jobs" --target png_static >"$2/build.log"
    install -m644 "$2"/libpng16.a "$prefix/lib/libpng.a"
    install -m644 "$1/png.h" "$1/pngconf.h" "$2/pnglibconf.h" "$prefix/include/"
}

build_jpeg() {
    # The sizes of size_t and unsigned long are given: CMake's probe runs a program under node and misreads it.
    cmake_lib "$1" "$2" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
        -DWITH_JAVA=OFF -DWITH_ARITH_ENC=OFF -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4
    cmake --build "$2" -j "$jobs" --target jpeg-static >"$2/build.log"
    install -m644 "$2/libjpeg.a" "$prefix/lib/libjpeg.a"
    install -m644 "$1/jpeglib.h" "$1/jmorecfg.h" "$1/jerror.h" "$2/jconfig.h" "$prefix/include/"
}

build_openmpt() {
    # Only the library, compiled file by file from the list its own Makefile.am gives (configure's config.sub does not
    # know emscripten): the XM decoder needs none of the optional codecs, which decode samples of other formats.
    local src=$1 bld=$2
    (cd "$src" && sed -n 's/^ *\(MPT_FILES_[A-Z_]*\|libopenmpt_la_SOURCES\) += \([^ ]*\.cpp\)$/\2/p' Makefile.am) |
        (cd "$bld" && xargs -P "$jobs" -I{} sh -c \
            'o=$(echo "{}" | tr / _ | sed "s/cpp$/o/"); em++ -std=c++17 -c "'"$src"'/{}" -o "$o" '"$cxxopt"' -w \
             -DLIBOPENMPT_BUILD -I"'"$src"'" -I"'"$src"'/src" -I"'"$src"'/common" -I"'"$src"'/build/svn_version"') \
        >"$bld/build.log" 2>&1
    rm -f "$prefix/lib/libopenmpt.a"
    emar rcs "$prefix/lib/libopenmpt.a" "$bld"/*.o
    mkdir -p "$prefix/include/libopenmpt"
    install -m644 "$src"/libopenmpt/libopenmpt*.h "$src"/libopenmpt/libopenmpt*.hpp "$prefix/include/libopenmpt/"
}

build_sdl2() {
    # Compiled file by file with SDL's own configuration for emscripten (include/SDL_config_emscripten.h): the
    # video, events and audio of the canvas and Web Audio, no threads. SDL's CMake would spend longer probing the
    # compiler than this takes to build. Sources of other platforms compile to nothing under that configuration.
    local src=$1/src bld=$2
    local dirs="atomic audio audio/dummy audio/disk audio/emscripten cpuinfo dynapi events file filesystem/emscripten
        haptic haptic/dummy joystick joystick/emscripten libm loadso/dlopen locale locale/emscripten misc
        misc/emscripten power power/emscripten render render/opengles2 render/software sensor sensor/dummy stdlib
        thread thread/generic timer timer/unix video video/dummy video/emscripten video/yuv2rgb"
    local files=("$src"/*.c)
    local d
    for d in $dirs; do files+=("$src/$d"/*.c); done
    printf '%s\n' "${files[@]}" | (cd "$bld" && xargs -P "$jobs" -I{} sh -c \
        'o=$(echo "{}" | md5sum | cut -c1-12).o; emcc -c "{}" -o "$o" '"$opt"' -w -I"'"$1"'/include"') \
        >"$bld/build.log" 2>&1
    rm -f "$prefix/lib/libSDL2.a"
    emar rcs "$prefix/lib/libSDL2.a" "$bld"/*.o
    mkdir -p "$prefix/include/SDL2"
    install -m644 "$1"/include/*.h "$prefix/include/SDL2/"
}

t_all=$SECONDS
build zlib zlib build_zlib
build libpng libpng1.6 build_png
build libjpeg libjpeg-turbo build_jpeg
build sdl2 libsdl2 build_sdl2
build libopenmpt libopenmpt build_openmpt
echo "web-libs: libraries ready in $prefix ($((SECONDS - t_all)) s)"
