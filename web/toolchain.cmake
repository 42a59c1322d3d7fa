# Flags and libraries of the WebAssembly build.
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
