# The Windows build's own settings (cmake/x86_64-w64-mingw32.cmake names the compilers and the
# libraries). zebcapture and zebpack are console programs; zebinvit is a windowed one that
# attaches to the console it was started from (CMakeLists.txt); SDL opens the show's window itself.
# The content tools and the tests run under Wine, in one prefix of this build's own, made on the
# first run (tools/win/wine-run.sh).
set(ZEB_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "The Wine prefix the build's programs run in")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/win/wine-run.sh ${ZEB_WINE_PREFIX})
# The libraries' headers name Windows' types; nothing of the show sees them.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

# SDL2 as Debian's source builds it, static (tools/libs/build-libs.sh): its .pc file asks for a
# windowed program with SDL's own WinMain, which these console programs do not want, so the
# target is named here, with the system libraries SDL calls.
function(zeb_windows_sdl2)
  add_library(PkgConfig::SDL2 INTERFACE IMPORTED GLOBAL)
  target_include_directories(PkgConfig::SDL2 SYSTEM INTERFACE ${ZEB_WIN_libsdl}/include/SDL2)
  target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)
  target_link_libraries(PkgConfig::SDL2 INTERFACE ${ZEB_WIN_libsdl}/lib/libSDL2.a user32 gdi32 winmm imm32 ole32
                        oleaut32 version uuid advapi32 setupapi shell32 dinput8)
endfunction()

# The programs as Windows shows them. The icon is the show's own, made from the PNGs zebart
# paints (art/zeb98-icon-SIZE.png, the same painter as the menu's icon): 16, 32 and 48 pixels as
# 32-bit bitmaps, 256 as PNG, as Explorer wants them (icoutils' icotool, which writes nothing of
# the moment or the place). Each program gets it with a version resource of its own
# (apps/windows/program.rc.in), and a Release build's programs, the release's, are stripped.
find_program(ZEB_ICOTOOL icotool REQUIRED)
set(ZEB_WINDOWS_ICON ${CMAKE_BINARY_DIR}/windows/zeb98.ico)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/windows)
set(zeb_icon_bitmaps)
foreach(size 16 32 48)
  list(APPEND zeb_icon_bitmaps ${CMAKE_BINARY_DIR}/art/zeb98-icon-${size}.png)
endforeach()
set(zeb_icon_png ${CMAKE_BINARY_DIR}/art/zeb98-icon-256.png)
add_custom_command(OUTPUT ${ZEB_WINDOWS_ICON}
  COMMAND ${ZEB_ICOTOOL} -c -b 32 -o ${ZEB_WINDOWS_ICON} ${zeb_icon_bitmaps} --raw=${zeb_icon_png}
  DEPENDS ${zeb_icon_bitmaps} ${zeb_icon_png}
  COMMENT "Making the programs' icon, zeb98.ico")
add_custom_target(zeb_windows_icon DEPENDS ${ZEB_WINDOWS_ICON})
# zebart's target is defined in tools/, after the programs; the name is resolved at the end.
add_dependencies(zeb_windows_icon zeb_art_files)

# zeb_windows_program(TARGET DESCRIPTION): TARGET's icon, version resource (FileDescription
# DESCRIPTION; the version ZEB_VERSION, as numbers and as text) and, in Release, no symbols.
function(zeb_windows_program target description)
  set(ZEB_PROGRAM ${target})
  set(ZEB_PROGRAM_DESCRIPTION ${description})
  set(ZEB_VERSION_NUMBERS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(rc ${CMAKE_BINARY_DIR}/windows/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/apps/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # windres reads the icon by the name the .rc gives it, which CMake's scan of the .rc never sees.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${ZEB_WINDOWS_ICON})
  add_dependencies(${target} zeb_windows_icon)
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-s>)
endfunction()
