# zebbench for WebAssembly, from the same sources as natively, run under node:
#   node --no-experimental-fetch build-web/zebbench.js
# (tools/libs/build-libs.sh wasm builds Google Benchmark with ZEB_WEB_BENCH=1.)
if(NOT DEFINED ZEB_WEB_benchmark)
  message(FATAL_ERROR "ZEB_BUILD_BENCH: Google Benchmark is not in the cache (tools/libs/build-libs.sh wasm with ZEB_WEB_BENCH=1)")
endif()
file(GLOB bench_srcs CONFIGURE_DEPENDS ${ZEB_ROOT}/bench/*.cpp)
add_executable(zebbench ${bench_srcs})
target_link_libraries(zebbench PRIVATE zeb_show_virtual zeb_web_benchmark_main)
# The scene and show benchmarks read the native build's default pack and music.
target_compile_definitions(zebbench PRIVATE ZEB_BINARY_DIR="${ZEB_NATIVE_BUILD}")
zeb_warnings(zebbench)
zeb_node_program(zebbench)
