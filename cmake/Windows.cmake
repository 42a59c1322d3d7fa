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
