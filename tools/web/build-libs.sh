#!/usr/bin/env bash
# Builds the libraries of the WebAssembly build with Emscripten from Debian's source packages:
# libopenmpt, zlib and libpng for the show, FreeType for the content tools, GoogleTest
# (libgtest-dev's sources) and Google Benchmark for the kernels' tests and benchmarks. Each is built once into a cache outside the
# clone, in a folder named by its Debian version, so that reruns and CI reuse it:
#   ${ZEB_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zeb98-web}/PACKAGE-VERSION/{include,lib}
# A folder is complete once its file 'recipe' holds the recipe below; a changed recipe or an
# interrupted build is built again. FILE receives the folders as CMake variables for web/.
#   tools/web/build-libs.sh FILE
set -euo pipefail
cache=${ZEB_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zeb98-web}
jobs=${ZEB_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Debian's Emscripten tools run on the machine's node, which finds Debian's acorn only here.
export NODE_PATH=/usr/share/nodejs
# One set of flags for every library (the speed of the show's music rests on libopenmpt's);
# the test and benchmark libraries without their own assertions.
cflags="-O3 -msimd128"
# The C++ libraries catch exceptions of their own (libopenmpt's C interface turns them into error
# codes): Emscripten compiles catch blocks only with -fexceptions, as the show is compiled.
cxxflags="$cflags -fexceptions"
recipe="2 $cflags; $cxxflags"

say() { echo "build-libs: $*" >&2; }
die() { say "$*"; exit 1; }
command -v emcc >/dev/null || die "emcc not found (Debian's emscripten package)"
mkdir -p "$cache"

. "$(dirname "$0")/../libs/apt-source.bash"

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
      say "building $name $version for wasm into $dest"
      mkdir -p "$work/prefix"
      (cd "$work" && "$step" "$work" "$work/prefix" "$version") >"$work.log" 2>&1 || {
        tail -n 30 "$work.log" >&2
        die "building $name failed (log: $work.log)"
      }
      echo "$recipe" >"$work/prefix/recipe"
      rm -rf "$dest"
      mv "$work/prefix" "$dest"
      rm -rf "$work" "$work.log"
    fi
    echo "set(ZEB_WEB_${name%%[0-9]*} \"$dest\")" >>"$out.new"
    built_prefix=$dest
    return 0
  done
  die "no version of $name could be downloaded"
}

build_libopenmpt() {
  cd "$1/src"
  # --host names a cross target so that configure does not try to run wasm test programs.
  CFLAGS="$cflags" CXXFLAGS="$cxxflags" emconfigure ./configure --host=i686-pc-linux-gnu --prefix="$2" \
    --disable-shared --enable-static --disable-openmpt123 --disable-examples --disable-tests \
    --disable-doxygen-doc --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
    --without-zlib --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile \
    --without-flac --without-sdl2
  emmake make -j"$jobs"
  emmake make install
}

build_zlib() {
  cd "$1/src"
  # Debian's tarball has no win32/ folder, which zlib's CMake build wants: its own configure.
  CFLAGS="$cflags" emconfigure ./configure --static --prefix="$2"
  emmake make -j"$jobs" libz.a
  emmake make install
}

build_libpng() {
  emcmake cmake -S "$1/src" -B "$1/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$cflags" \
    -DCMAKE_INSTALL_PREFIX="$2" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$zlib_prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib_prefix/include"
  cmake --build "$1/build" -j"$jobs"
  cmake --install "$1/build"
}

build_freetype() {
  # zebart reads TrueType fonts only: no colour glyphs, no shaping; zlib is the one above (else
  # FreeType compiles its own copy, whose names meet libpng's zlib at the link). With -msse2, as
  # the show is compiled: FreeType flattens curves by another method where it sees no SSE2 (nor
  # x86-64 or arm64), and large glyphs then come out otherwise than natively.
  emcmake cmake -S "$1/src" -B "$1/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$cflags -msse2" \
    -DCMAKE_INSTALL_PREFIX="$2" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$zlib_prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$zlib_prefix/include" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON
  cmake --build "$1/build" -j"$jobs"
  cmake --install "$1/build"
}

build_googletest() {
  emcmake cmake -S /usr/src/googletest -B "$1/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="$cxxflags -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$2" -DBUILD_GMOCK=OFF \
    -Dgtest_disable_pthreads=ON
  cmake --build "$1/build" -j"$jobs"
  cmake --install "$1/build"
}

build_benchmark() {
  emcmake cmake -S "$1/src" -B "$1/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="$cxxflags -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$2" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DHAVE_STD_REGEX=ON \
    -DGIT_VERSION="${3%%-*}"
  cmake --build "$1/build" -j"$jobs"
  cmake --install "$1/build"
}

[ $# -eq 1 ] || die "usage: tools/web/build-libs.sh FILE"
out=$1
command -v dpkg-source >/dev/null || die "dpkg-source not found (dpkg-dev)"
echo "# The wasm libraries' folders, written by tools/web/build-libs.sh." >"$out.new"
build libopenmpt build_libopenmpt
build zlib build_zlib
zlib_prefix=$built_prefix
build libpng1.6 build_libpng
build freetype build_freetype
[ -f /usr/src/googletest/CMakeLists.txt ] || die "GoogleTest's sources not found in /usr/src/googletest (libgtest-dev)"
build googletest build_googletest "$(dpkg-query -W -f='${Version}' libgtest-dev)"
if [ "${ZEB_WEB_BENCH:-0}" = 1 ]; then
  build benchmark build_benchmark
fi
mv "$out.new" "$out"
