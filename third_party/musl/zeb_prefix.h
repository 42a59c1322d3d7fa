/* Read before each of musl's maths files (-include): the system's <math.h> is declared first,
 * under its own names, then musl's definitions take names of their own. The process keeps its
 * libm's sin and cos (glibc natively, Emscripten's libc in WebAssembly) for everything else,
 * and the show calls these through include/musl/maths.h. musl's own build gives 'hidden' the
 * same meaning in its internal <features.h>. */
#include <math.h>

#define hidden __attribute__((__visibility__("hidden")))
#define sin zeb_musl_sin
#define cos zeb_musl_cos
#define atan zeb_musl_atan
#define atan2 zeb_musl_atan2
#define acos zeb_musl_acos
/* Declared again under the new names, for the files that call each other (atan2 calls atan). */
double sin(double);
double cos(double);
double atan(double);
double atan2(double, double);
double acos(double);
/* Every internal name that musl's libm.h declares, so that none meets the system's own. */
#define __rem_pio2_large zeb_musl_internal_rem_pio2_large
#define __rem_pio2 zeb_musl_internal_rem_pio2
#define __sin zeb_musl_internal_sin
#define __cos zeb_musl_internal_cos
#define __tan zeb_musl_internal_tan
#define __expo2 zeb_musl_internal_expo2
#define __rem_pio2f zeb_musl_internal_rem_pio2f
#define __sindf zeb_musl_internal_sindf
#define __cosdf zeb_musl_internal_cosdf
#define __tandf zeb_musl_internal_tandf
#define __expo2f zeb_musl_internal_expo2f
#define __rem_pio2l zeb_musl_internal_rem_pio2l
#define __sinl zeb_musl_internal_sinl
#define __cosl zeb_musl_internal_cosl
#define __tanl zeb_musl_internal_tanl
#define __polevll zeb_musl_internal_polevll
#define __p1evll zeb_musl_internal_p1evll
#define __signgam zeb_musl_internal_signgam
#define __lgamma_r zeb_musl_internal_lgamma_r
#define __lgammaf_r zeb_musl_internal_lgammaf_r
#define __math_xflowf zeb_musl_internal_math_xflowf
#define __math_uflowf zeb_musl_internal_math_uflowf
#define __math_oflowf zeb_musl_internal_math_oflowf
#define __math_divzerof zeb_musl_internal_math_divzerof
#define __math_invalidf zeb_musl_internal_math_invalidf
#define __math_xflow zeb_musl_internal_math_xflow
#define __math_uflow zeb_musl_internal_math_uflow
#define __math_oflow zeb_musl_internal_math_oflow
#define __math_divzero zeb_musl_internal_math_divzero
#define __math_invalid zeb_musl_internal_math_invalid
#define __math_invalidl zeb_musl_internal_math_invalidl
