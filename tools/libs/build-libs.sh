#!/usr/bin/env bash
# Builds the libraries of a cross target from Debian's source packages, static, for the target
# named:
#   wasm   WebAssembly with Emscripten: libopenmpt, zlib and libpng for the show, FreeType for
#          the content tools, GoogleTest (libgtest-dev's sources) and Google Benchmark
#          (ZEB_WEB_BENCH=1) for the kernels' tests and benchmarks
#   mingw  64-bit Windows with mingw-w64 (cmake/x86_64-w64-mingw32.cmake): SDL2 as well, for
#          the live show
# Each is built once into a cache outside the clone, in a folder named by its Debian version, so
# that reruns and CI reuse it:
#   ${ZEB_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zeb98-web}/PACKAGE-VERSION/{include,lib}
#   ${ZEB_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zeb98-mingw}/PACKAGE-VERSION/{include,lib}
# A folder is complete once its file 'recipe' holds the target's recipe below; a changed recipe
# or an interrupted build is built again. FILE receives the folders as CMake variables
# (ZEB_WEB_NAME for web/, ZEB_WIN_NAME and the lists ZEB_WIN_PREFIXES, ZEB_WIN_PKG_CONFIG_PATH
# for the Windows toolchain file).
#   tools/libs/build-libs.sh TARGET FILE
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${ZEB_JOBS:-$(nproc 2>/dev/null || echo 2)}
target=${1:-}
case "$target" in
  wasm)
    cache=${ZEB_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zeb98-web}
    var=ZEB_WEB
    # Debian's Emscripten tools run on the machine's node, which finds Debian's acorn only here.
    export NODE_PATH=/usr/share/nodejs
    # One set of flags for every library (the speed of the show's music rests on libopenmpt's);
    # the test and benchmark libraries without their own assertions.
    cflags="-O3 -msimd128"
    # The C++ libraries catch exceptions of their own (libopenmpt's C interface turns them into
    # error codes): Emscripten compiles catch blocks only with -fexceptions, as the show is.
    cxxflags="$cflags -fexceptions"
    # FreeType flattens curves by another method where it sees no SSE2 (nor x86-64 or arm64),
    # and large glyphs then come out otherwise than natively: -msse2, as the show is compiled.
    freetype_flags="-msse2"
    recipe="2 $cflags; $cxxflags"
    configure=(emconfigure)
    make=(emmake make)
    cmake=(emcmake cmake)
    host=i686-pc-linux-gnu  # a cross target, so that configure does not try to run wasm programs
    prefix_map=0
    ;;
  mingw)
    cache=${ZEB_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zeb98-mingw}
    var=ZEB_WIN
    cflags="-O2"
    cxxflags="$cflags"
    freetype_flags=""
    # The programs link these libraries into themselves: each build folder's path (a random one)
    # is named by its package, so that no path of the machine that built them, and nothing of
    # the moment, is in the programs (build below).
    prefix_map=1
    recipe="3 $cflags; $cxxflags; -ffile-prefix-map"
    triple=x86_64-w64-mingw32
    # posix threads: std::thread in the show, and the libraries compiled alike.
    configure=(env CC=$triple-gcc-posix CXX=$triple-g++-posix AR=$triple-ar RANLIB=$triple-ranlib CHOST=$triple)
    make=(make)
    cmake=(cmake -DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake")
    host=$triple
    ;;
  *) echo "usage: tools/libs/build-libs.sh wasm|mingw FILE" >&2; exit 2 ;;
esac

say() { echo "build-libs: $*" >&2; }
die() { say "$*"; exit 1; }
case "$target" in
  wasm) command -v emcc >/dev/null || die "emcc not found (Debian's emscripten package)" ;;
  mingw) command -v x86_64-w64-mingw32-g++-posix >/dev/null || die "x86_64-w64-mingw32-g++-posix not found (g++-mingw-w64-x86-64-posix)" ;;
esac
mkdir -p "$cache"

. "$(dirname "$0")/apt-source.bash"

# build NAME FUNCTION: the newest version of source package NAME that the cache holds built by
# this recipe or that can be downloaded; FUNCTION WORK PREFIX VERSION builds it (the source
# unpacked in WORK/src, unless NAME is not a source package) and installs it into PREFIX, and
# the finished prefix replaces the old one whole. Records the folder as ZEB_WEB_NAME in FILE
# (libpng1.6: ZEB_WEB_libpng).
build() {
  local name=$1 step=$2 version dest work versions
  if [ -n "${3:-}" ]; then versions=$3; else versions=$(source_versions "$name"); fi
  for version in $versions; do
    dest="$cache/$name-${version#*:}"  # without the epoch: no ':' in a path that make reads
    if [ ! -f "$dest/recipe" ] || [ "$(cat "$dest/recipe")" != "$recipe" ]; then
      work=$(mktemp -d "$cache/.work-$name.XXXXXX")
      if [ -z "${3:-}" ] && ! fetch "$name" "$version" "$work"; then
        say "cannot download $name $version"
        rm -rf "$work"
        continue
      fi
      say "building $name $version for $target into $dest"
      mkdir -p "$work/prefix"
      local cflags=$cflags cxxflags=$cxxflags
      if [ "$prefix_map" -eq 1 ]; then
        cflags+=" -ffile-prefix-map=$work=$name"
        cxxflags+=" -ffile-prefix-map=$work=$name"
      fi
      (cd "$work" && "$step" "$work" "$work/prefix" "$version") >"$work.log" 2>&1 || {
        tail -n 30 "$work.log" >&2
        die "building $name failed (log: $work.log)"
      }
      # The .pc and CMake files name the folder they were installed into; they move with it.
      grep -rlF "$work/prefix" "$work/prefix/lib" 2>/dev/null | xargs -r sed -i "s|$work/prefix|$dest|g"
      echo "$recipe" >"$work/prefix/recipe"
      rm -rf "$dest"
      mv "$work/prefix" "$dest"
      rm -rf "$work" "$work.log"
    fi
    echo "set(${var}_${name%%[0-9]*} \"$dest\")" >>"$out.new"
    echo "list(APPEND ${var}_PREFIXES \"$dest\")" >>"$out.new"
    [ -d "$dest/lib/pkgconfig" ] && echo "string(APPEND ${var}_PKG_CONFIG_PATH \"$dest/lib/pkgconfig:\")" >>"$out.new"
    built_prefix=$dest
    return 0
  done
  die "no version of $name could be downloaded"
}

build_libopenmpt() {
  cd "$1/src"
  CFLAGS="$cflags" CXXFLAGS="$cxxflags" "${configure[@]}" ./configure --host="$host" --prefix="$2" \
    --disable-shared --enable-static --disable-openmpt123 --disable-examples --disable-tests \
    --disable-doxygen-doc --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
    --without-zlib --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile \
    --without-flac --without-sdl2
  "${make[@]}" -j"$jobs"
  "${make[@]}" install
}

build_zlib() {
  cd "$1/src"
  # Debian's tarball has no win32/ folder, which zlib's CMake build wants: its own configure
  # (which takes the cross compiler from CHOST for mingw).
  CFLAGS="$cflags" "${configure[@]}" ./configure --static --prefix="$2"
  "${make[@]}" -j"$jobs" libz.a
  "${make[@]}" install
}

build_libpng() {
  "${cmake[@]}" -S "$1/src" -B "$1/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$cflags" \
    -DCMAKE_INSTALL_PREFIX="$2" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$zlib_prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib_prefix/include"
  cmake --build "$1/build" -j"$jobs"
  cmake --install "$1/build"
}

build_freetype() {
  # The painters (zebpack make, zebart) read TrueType fonts only: no colour glyphs, no shaping; zlib is the one above (else
  # FreeType compiles its own copy, whose names meet libpng's zlib at the link).
  "${cmake[@]}" -S "$1/src" -B "$1/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$cflags $freetype_flags" \
    -DCMAKE_INSTALL_PREFIX="$2" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$zlib_prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$zlib_prefix/include" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON
  cmake --build "$1/build" -j"$jobs"
  cmake --install "$1/build"
}

build_googletest() {
  local threads=()
  [ "$target" = wasm ] && threads=(-Dgtest_disable_pthreads=ON)
  "${cmake[@]}" -S /usr/src/googletest -B "$1/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="$cxxflags -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$2" -DBUILD_GMOCK=OFF \
    "${threads[@]}"
  cmake --build "$1/build" -j"$jobs"
  cmake --install "$1/build"
}

build_benchmark() {
  "${cmake[@]}" -S "$1/src" -B "$1/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="$cxxflags -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$2" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DHAVE_STD_REGEX=ON \
    -DGIT_VERSION="${3%%-*}"
  cmake --build "$1/build" -j"$jobs"
  cmake --install "$1/build"
}

build_libsdl2() {
  # The live show's window, sound and input on Windows: static, without SDL's own test programs.
  "${cmake[@]}" -S "$1/src" -B "$1/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$cflags" \
    -DCMAKE_INSTALL_PREFIX="$2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  cmake --build "$1/build" -j"$jobs"
  cmake --install "$1/build"
}

[ $# -eq 2 ] || die "usage: tools/libs/build-libs.sh wasm|mingw FILE"
out=$2
command -v dpkg-source >/dev/null || die "dpkg-source not found (dpkg-dev)"
echo "# The $target libraries' folders, written by tools/libs/build-libs.sh." >"$out.new"
build libopenmpt build_libopenmpt
build zlib build_zlib
zlib_prefix=$built_prefix
build libpng1.6 build_libpng
build freetype build_freetype
[ -f /usr/src/googletest/CMakeLists.txt ] || die "GoogleTest's sources not found in /usr/src/googletest (libgtest-dev)"
build googletest build_googletest "$(dpkg-query -W -f='${Version}\n' libgtest-dev | head -n 1)"
if [ "$target" = mingw ]; then
  build libsdl2 build_libsdl2
fi
if [ "$target" = wasm ] && [ "${ZEB_WEB_BENCH:-0}" = 1 ]; then
  build benchmark build_benchmark
fi
mv "$out.new" "$out"
