# The content tools for WebAssembly (zebtune, and zebpack with the painters: the same sources as
# natively, with FreeType and libimagequant built from Debian's sources), defined here since the
# web build leaves tools/ out (CMakeLists.txt), run under node to make the default content in
# build-web/content/ (zebpack make, from assets/zeb98.invitation). DefaultContent's tests
# (tests.cmake) hold its bytes to tests/golden/content.txt, as on every other target.
zeb_web_library(zeb_web_freetype ${ZEB_WEB_freetype} ${ZEB_WEB_freetype}/lib/libfreetype.a zeb_web_zlib)
target_include_directories(zeb_web_freetype SYSTEM INTERFACE ${ZEB_WEB_freetype}/include/freetype2)

file(GLOB zeb_web_xm_srcs CONFIGURE_DEPENDS ${ZEB_ROOT}/tools/content/xm/*.cpp)
add_executable(zebtune ${ZEB_ROOT}/tools/content/zebtune.cpp ${zeb_web_xm_srcs})
target_include_directories(zebtune PRIVATE ${ZEB_ROOT}/tools/content)
target_link_libraries(zebtune PRIVATE zeb_musl_maths)

file(GLOB zeb_web_art_srcs CONFIGURE_DEPENDS ${ZEB_ROOT}/tools/content/art/art_*.cpp)
add_library(zeb_art STATIC ${zeb_web_art_srcs} ${ZEB_ROOT}/tools/content/tds/tds_writer.cpp)
target_include_directories(zeb_art PUBLIC ${ZEB_ROOT}/tools/content ${ZEB_ROOT}/tools/content/art)
target_link_libraries(zeb_art PUBLIC zeb_musl_maths zeb_web_freetype zeb_imagequant zeb_web_png)

file(GLOB zeb_web_zebpack_srcs CONFIGURE_DEPENDS ${ZEB_ROOT}/tools/zebpack/*.cpp)
add_executable(zebpack ${zeb_web_zebpack_srcs})
target_link_libraries(zebpack PRIVATE zeb_art zeb_show_virtual zeb_imagequant zeb_web_png)
target_compile_definitions(zebpack PRIVATE ZEB_VERSION="${ZEB_VERSION}")

zeb_warnings(zeb_art)
foreach(tool zebtune zebpack)
  zeb_warnings(${tool})
  zeb_node_program(${tool})
endforeach()

set(ZEB_WEB_CONTENT ${CMAKE_BINARY_DIR}/content)
file(GLOB zeb_web_asset_files CONFIGURE_DEPENDS ${ZEB_ROOT}/assets/*)
add_custom_command(OUTPUT ${ZEB_WEB_CONTENT}/tovranic.xm ${ZEB_WEB_CONTENT}/pelsark.
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEB_WEB_CONTENT}
  COMMAND zebtune ${ZEB_WEB_CONTENT}/tovranic.xm
  COMMAND zebpack make ${ZEB_ROOT}/assets/zeb98.invitation -o ${ZEB_WEB_CONTENT}/pelsark. --keep ${ZEB_WEB_CONTENT}/art
    --fonts /usr/share/fonts/truetype/dejavu
  DEPENDS zebtune zebpack ${zeb_web_asset_files}
  COMMENT "Making the default content with the WebAssembly tools")
add_custom_target(zeb_web_content ALL DEPENDS ${ZEB_WEB_CONTENT}/tovranic.xm ${ZEB_WEB_CONTENT}/pelsark.)
