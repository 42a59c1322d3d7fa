# Cross-building for 64-bit Windows on a Debian machine with Debian's mingw-w64 (posix threads,
# for std::thread) and the libraries tools/libs/build-libs.sh builds from Debian's source
# packages into its cache; the programs run under Wine. ./zeb win-build uses it:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DZEB_WIN_LIBS=FILE
# (FILE names the libraries' folders, as tools/libs/build-libs.sh mingw FILE writes them; the
# script itself builds those libraries with this file and no ZEB_WIN_LIBS.)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(ZEB_WIN_LIBS)
  include(${ZEB_WIN_LIBS})
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZEB_WIN_PREFIXES})
  # The cached libraries' .pc files only, with their static link lines.
  set(ENV{PKG_CONFIG_LIBDIR} "${ZEB_WIN_PKG_CONFIG_PATH}")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(PKG_CONFIG_ARGN --static)
  # Every program is one file that needs only Windows' own DLLs: the C and C++ runtimes and
  # winpthreads linked in. The PE header's link time stays 0, so two builds give the same bytes.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
  # The programs run under Wine: the content tools at build time, the tests from ctest.
  find_program(ZEB_WINE wine REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEB_WINE})
endif()
