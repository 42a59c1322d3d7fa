# The content tools that run in WebAssembly as natively (zebtune, and zebpack with libimagequant
# built from Debian's source), run under node: the music, and the pack packed from the native
# zebart's pictures and scenes, in build-web/content/. DefaultContent's tests (tests.cmake) hold
# their bytes to tests/golden/content.txt, as on every other target.
include(${ZEB_ROOT}/cmake/ImageQuant.cmake)

file(GLOB zeb_web_xm_srcs CONFIGURE_DEPENDS ${ZEB_ROOT}/tools/content/xm/*.cpp)
add_executable(zebtune ${ZEB_ROOT}/tools/content/zebtune.cpp ${zeb_web_xm_srcs})
target_include_directories(zebtune PRIVATE ${ZEB_ROOT}/tools/content)
target_link_libraries(zebtune PRIVATE zeb_musl_maths)

file(GLOB zeb_web_zebpack_srcs CONFIGURE_DEPENDS ${ZEB_ROOT}/tools/zebpack/*.cpp)
add_executable(zebpack ${zeb_web_zebpack_srcs})
target_link_libraries(zebpack PRIVATE zeb_show_web zeb_imagequant zeb_web_png)

foreach(tool zebtune zebpack)
  zeb_warnings(${tool})
  zeb_node_program(${tool})
endforeach()

set(ZEB_WEB_CONTENT ${CMAKE_BINARY_DIR}/content)
add_custom_command(OUTPUT ${ZEB_WEB_CONTENT}/tovranic.xm ${ZEB_WEB_CONTENT}/pelsark.
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEB_WEB_CONTENT}
  COMMAND zebtune ${ZEB_WEB_CONTENT}/tovranic.xm
  COMMAND zebpack build ${ZEB_NATIVE_BUILD}/art/pack.manifest -o ${ZEB_WEB_CONTENT}/pelsark.
  DEPENDS zebtune zebpack ${ZEB_NATIVE_BUILD}/art/pack.manifest
  COMMENT "Making the music and the pack with the WebAssembly tools")
add_custom_target(zeb_web_content ALL DEPENDS ${ZEB_WEB_CONTENT}/tovranic.xm ${ZEB_WEB_CONTENT}/pelsark.)
