# Debian's hardening for the Linux programs the packages hold (build/, build-arm64/): the flags
# that dpkg-buildflags gives with every hardening feature on (stack protector, fortified
# functions, read-only relocations bound at start; PIE is GCC's default on Debian), and only
# those. Left out of what it prints: -g and -O2, which would replace the project's own
# optimisation (the show's bytes rest on it), and -ffile-prefix-map=CWD=., which names the folder
# dpkg-buildflags ran in (so the flags would change with the folder cmake is started from) and is
# no hardening: the programs name no build path without it (tools/release/check.sh).
# ZEB_HARDENING is on by default for every Linux build but the sanitizers' and the fuzzers';
# never for Windows or WebAssembly.
set(zeb_hardening_default OFF)
if(NOT WIN32 AND NOT EMSCRIPTEN AND NOT ZEB_SANITIZE AND NOT ZEB_BUILD_FUZZ)
  find_program(ZEB_DPKG_BUILDFLAGS dpkg-buildflags)
  if(ZEB_DPKG_BUILDFLAGS)
    set(zeb_hardening_default ON)
  endif()
endif()
option(ZEB_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ${zeb_hardening_default})

if(ZEB_HARDENING)
  find_program(ZEB_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  # The host architecture's flags (arm64's for the cross build).
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(zeb_deb_arch arm64)
  else()
    set(zeb_deb_arch amd64)
  endif()
  # zeb_buildflags(VAR FLAG): dpkg-buildflags --get FLAG as a list, without what is not hardening.
  function(zeb_buildflags var flag)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      DEB_HOST_ARCH=${zeb_deb_arch} ${ZEB_DPKG_BUILDFLAGS} --get ${flag}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g.*|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*|fmacro-prefix-map=.*)$")
    set(${var} ${flags} PARENT_SCOPE)
  endfunction()
  zeb_buildflags(zeb_hardening_cflags CFLAGS)
  zeb_buildflags(zeb_hardening_cxxflags CXXFLAGS)
  zeb_buildflags(zeb_hardening_cppflags CPPFLAGS)
  zeb_buildflags(zeb_hardening_ldflags LDFLAGS)
  # glibc fortifies only optimised code (and warns, an error here, without optimisation).
  foreach(flag ${zeb_hardening_cppflags})
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
  endforeach()
  foreach(flag ${zeb_hardening_cflags})
    add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
  endforeach()
  foreach(flag ${zeb_hardening_cxxflags})
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
  endforeach()
  add_link_options(${zeb_hardening_ldflags})
  message(STATUS "Hardening (dpkg-buildflags, ${zeb_deb_arch}): ${zeb_hardening_cppflags} ${zeb_hardening_cxxflags} ${zeb_hardening_ldflags}")
endif()
