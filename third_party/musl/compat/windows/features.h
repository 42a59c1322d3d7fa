/* musl's table files include <features.h> for its feature macros, which glibc and Emscripten's
 * libc also have and mingw-w64 has not; zeb_prefix.h already defines what the files need from
 * it ('hidden'). (Not part of musl's source: the Windows build's stand-in.) */
#ifndef ZEB_MUSL_COMPAT_FEATURES_H
#define ZEB_MUSL_COMPAT_FEATURES_H
#endif
