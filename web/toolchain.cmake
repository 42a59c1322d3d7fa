# The WebAssembly build's flags and libraries, included by the root CMakeLists.txt when it is
# configured with Debian's Emscripten, before the show's libraries:
#   emcmake cmake -S . -B build-web -DZEB_WEB_LIBS=FILE -DZEB_NATIVE_BUILD=build
# (./zeb web-build does it all: FILE is build-web/libs.cmake, from tools/libs/build-libs.sh wasm;
# the native build gives the web build's tests and site the music, the pack and the native
# zebcapture.)
set(ZEB_ROOT ${CMAKE_SOURCE_DIR})  # the web/*.cmake files' name for the top of the tree
set(ZEB_WEB_LIBS "" CACHE FILEPATH "the libraries' folders, as tools/libs/build-libs.sh wasm wrote them")
set(ZEB_NATIVE_BUILD "${ZEB_ROOT}/build" CACHE PATH "the native build: the music, the pack and the native zebcapture")
if(NOT EXISTS "${ZEB_WEB_LIBS}")
  message(FATAL_ERROR "ZEB_WEB_LIBS: the file tools/libs/build-libs.sh wasm writes (./zeb web-build makes it)")
endif()
include(${ZEB_WEB_LIBS})

# SSE2 intrinsics become WebAssembly SIMD. The virtual host ends the show by throwing, so C++
# exceptions are caught (Emscripten's JavaScript-based ones: its frozen cache has no libc++
# built for native wasm exceptions). Every C++ file sees the libc++ 13 compatibility header first.
add_compile_options(-msse2 -msimd128 -fexceptions
                    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/compat/libcxx_compat.h>")
add_link_options(-fexceptions)

function(zeb_web_library name prefix)
  add_library(${name} INTERFACE)
  target_include_directories(${name} SYSTEM INTERFACE ${prefix}/include)
  target_link_libraries(${name} INTERFACE ${ARGN})
endfunction()
zeb_web_library(zeb_web_openmpt ${ZEB_WEB_libopenmpt} ${ZEB_WEB_libopenmpt}/lib/libopenmpt.a)
zeb_web_library(zeb_web_zlib ${ZEB_WEB_zlib} ${ZEB_WEB_zlib}/lib/libz.a)
zeb_web_library(zeb_web_png ${ZEB_WEB_libpng} ${ZEB_WEB_libpng}/lib/libpng16.a zeb_web_zlib)
# Under the names the root project links them by, as the native builds find them. The show on
# the web has one thread (no SharedArrayBuffer on a plain static host): the libraries that take
# the system's threads natively take nothing here.
add_library(PkgConfig::OPENMPT ALIAS zeb_web_openmpt)
add_library(PNG::PNG ALIAS zeb_web_png)
add_library(Threads::Threads INTERFACE IMPORTED)
if(DEFINED ZEB_WEB_googletest)
  zeb_web_library(zeb_web_gtest ${ZEB_WEB_googletest} ${ZEB_WEB_googletest}/lib/libgtest.a)
  zeb_web_library(zeb_web_gtest_main ${ZEB_WEB_googletest} ${ZEB_WEB_googletest}/lib/libgtest_main.a zeb_web_gtest)
endif()
if(DEFINED ZEB_WEB_benchmark)
  zeb_web_library(zeb_web_benchmark ${ZEB_WEB_benchmark} ${ZEB_WEB_benchmark}/lib/libbenchmark.a)
  zeb_web_library(zeb_web_benchmark_main ${ZEB_WEB_benchmark} ${ZEB_WEB_benchmark}/lib/libbenchmark_main.a
                  zeb_web_benchmark)
endif()

# Emscripten's link step runs its JavaScript tools on the machine's node, which finds Debian's
# acorn only through NODE_PATH.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")

# The machine's node; Emscripten 3.1.6's runtime under node 20 needs --no-experimental-fetch, or
# it tries to fetch() the .wasm from a file path.
find_program(ZEB_NODE node REQUIRED)
set(ZEB_NODE_COMMAND ${ZEB_NODE} --no-experimental-fetch)

# A program run by node: files through node's own file system (the real one, paths as given),
# the exit status and every flushed line kept at exit, memory as the show needs it.
function(zeb_node_program target)
  target_link_options(${target} PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
                      -sENVIRONMENT=node)
  set_target_properties(${target} PROPERTIES SUFFIX .js CROSSCOMPILING_EMULATOR "${ZEB_NODE_COMMAND}")
endfunction()

# zeb_web_no_exceptions(TARGET): TARGET compiled and linked without Emscripten's exception
# catching, which every other target of the web build has (above): the page's program and its
# copies of the show's libraries (web/site.cmake).
function(zeb_web_no_exceptions target)
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(options)
      list(FILTER options EXCLUDE REGEX "^-fexceptions$")
      set_property(TARGET ${target} PROPERTY ${property} ${options})
    endif()
  endforeach()
endfunction()

# zeb_web_page_libraries(SUFFIX LIBRARY...): for each LIBRARY its copy LIBRARY+SUFFIX for the
# page: the same sources, include folders, definitions, options and libraries (the copy of each
# of these LIBRARIES it links), compiled without exceptions. Its archive keeps LIBRARY's name, in
# build-web/page-libraries/, so that the page's linker trace names what the native maps name
# (tools/release/notices.txt).
function(zeb_web_page_libraries suffix)
  foreach(library ${ARGN})
    get_target_property(sources ${library} SOURCES)
    add_library(${library}${suffix} STATIC ${sources})
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
                     COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES
                     INTERFACE_LINK_LIBRARIES)
      get_target_property(values ${library} ${property})
      if(NOT values)
        set(values "")
      endif()
      foreach(other ${ARGN})
        list(TRANSFORM values REPLACE "^${other}$" "${other}${suffix}")
        list(TRANSFORM values REPLACE "^\\$<LINK_ONLY:${other}>$" "\$<LINK_ONLY:${other}${suffix}>")
      endforeach()
      set_property(TARGET ${library}${suffix} PROPERTY ${property} ${values})
    endforeach()
    set_target_properties(${library}${suffix} PROPERTIES OUTPUT_NAME ${library}
                          ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/page-libraries)
    zeb_web_no_exceptions(${library}${suffix})
  endforeach()
endfunction()
