# The kernels' test suites under node (compositing, the fillers, the transform, the sort, the
# particles, the tracks and the reader: the same sources as natively), and the whole show
# against the native build: the golden frames, a trace and a WAV that must equal the native
# ones, and the fatal messages for bad input.
include(GoogleTest)
set(ZEB_TESTS ${ZEB_ROOT}/tests)

add_library(zeb_web_test_support STATIC ${ZEB_TESTS}/support/bmp_fixture.cpp
            ${ZEB_TESTS}/support/reference_compose.cpp ${ZEB_TESTS}/support/reference_fill.cpp
            ${ZEB_ROOT}/tools/content/tds/tds_writer.cpp)
target_include_directories(zeb_web_test_support PUBLIC ${ZEB_TESTS} ${ZEB_ROOT}/src ${ZEB_ROOT}/tools/content)
target_link_libraries(zeb_web_test_support PUBLIC zeb_web_gtest zeb_show_virtual)
# The default scenes are read from the native build's pack.
target_compile_definitions(zeb_web_test_support PUBLIC ZEB_BINARY_DIR="${ZEB_NATIVE_BUILD}"
                           ZEB_SOURCE_DIR="${ZEB_ROOT}")
zeb_warnings(zeb_web_test_support)

# The suite NAME from tests/NAME/*.cpp, less the files SKIP, its tests less those FILTER
# excludes (a GoogleTest filter).
function(zeb_web_test_suite name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILTER" "SKIP")
  file(GLOB srcs CONFIGURE_DEPENDS ${ZEB_TESTS}/${name}/*.cpp)
  foreach(skip ${arg_SKIP})
    list(REMOVE_ITEM srcs ${ZEB_TESTS}/${name}/${skip})
  endforeach()
  if(NOT arg_FILTER)
    set(arg_FILTER "*")
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE zeb_web_test_support zeb_web_gtest_main)
  zeb_warnings(test_${name})
  zeb_node_program(test_${name})
  gtest_discover_tests(test_${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TEST_FILTER "${arg_FILTER}"
    PROPERTIES LABELS "wasm;${name}" DISCOVERY_TIMEOUT 120)
endfunction()

# Under node, Emscripten's file system cannot duplicate the standard streams, so GoogleTest
# cannot capture what a test prints: the tests of the emulated video card's messages and of the
# reader's fatal messages stay native, and show-tests.sh compares the messages of the whole
# show with the native ones instead. The lib3ds cross-check needs lib3ds, which only the native
# build has.
zeb_web_test_suite(video SKIP video_mode_test.cpp)
zeb_web_test_suite(raster)
zeb_web_test_suite(scene3d SKIP reader_lib3ds_test.cpp FILTER "-ShowReader.RefusalsEndTheShowWithTheMessage")

# The whole show, run by tests/cross/show-tests.sh: WHAT names the check.
function(zeb_web_show_test name what)
  add_test(NAME ${name}
    COMMAND bash ${ZEB_ROOT}/tests/cross/show-tests.sh ${what} $<TARGET_FILE:zebcapture> ${ZEB_NATIVE_BUILD} ${ZEB_ROOT})
  set_tests_properties(${name} PROPERTIES LABELS "wasm;show" ENVIRONMENT "ZEB_NODE=${ZEB_NODE}")
endfunction()
zeb_web_show_test(WasmShow.GoldenFrames golden)
zeb_web_show_test(WasmShow.TraceEqualsNative trace)
zeb_web_show_test(WasmShow.WavEqualsNative wav)
zeb_web_show_test(WasmShow.FramesEqualNative frames)
zeb_web_show_test(WasmShow.BadInputLikeNative bad-input)

# The content the WebAssembly tools made (content.cmake) against the table of every target.
add_executable(test_content ${ZEB_TESTS}/driver/content_test.cpp ${ZEB_TESTS}/support/sha256.cpp)
target_include_directories(test_content PRIVATE ${ZEB_TESTS} ${ZEB_ROOT}/src)
target_compile_definitions(test_content PRIVATE ZEB_BINARY_DIR="${ZEB_WEB_CONTENT}" ZEB_SOURCE_DIR="${ZEB_ROOT}")
target_link_libraries(test_content PRIVATE zeb_show_virtual zeb_web_gtest_main)
add_dependencies(test_content zeb_web_content)
zeb_warnings(test_content)
zeb_node_program(test_content)
gtest_discover_tests(test_content WORKING_DIRECTORY ${CMAKE_BINARY_DIR} PROPERTIES LABELS "wasm;content" DISCOVERY_TIMEOUT 120)

# The page's own rules under node alone, without a browser: the runner's top-up, the loading's.
foreach(zeb_node_test runner loading)
  add_test(NAME web.${zeb_node_test} COMMAND ${ZEB_NODE} --test ${ZEB_ROOT}/web/tests/${zeb_node_test}.test.mjs)
endforeach()
