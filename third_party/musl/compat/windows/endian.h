/* musl's libm.h reads the byte order from <endian.h>, which mingw-w64 has not; the compiler
 * knows it. (Not part of musl's source: the Windows build's stand-in.) */
#ifndef ZEB_MUSL_COMPAT_ENDIAN_H
#define ZEB_MUSL_COMPAT_ENDIAN_H
#define __LITTLE_ENDIAN __ORDER_LITTLE_ENDIAN__
#define __BIG_ENDIAN __ORDER_BIG_ENDIAN__
#define __BYTE_ORDER __BYTE_ORDER__
#endif
