/* Read before each of musl's maths files (-include): the system's <math.h> is declared first,
 * under its own names, then musl's definitions take names of their own, so that the system's
 * libm (glibc natively, Emscripten's libc in WebAssembly) stays what it was for code that does not
 * ask for musl, and the project calls these through include/musl/maths.h. musl's own build gives
 * 'hidden' the same meaning in its internal <features.h>. */
#include <math.h>
/* sinf and cosf use pi/2, which musl's <math.h> defines beside the C names and a strict C99
 * <math.h> of another libc may not; the value is musl's. */
#ifndef M_PI_2
#define M_PI_2 1.57079632679489661923
#endif

#define hidden __attribute__((__visibility__("hidden")))
#define sin zeb_musl_sin
#define cos zeb_musl_cos
#define atan zeb_musl_atan
#define atan2 zeb_musl_atan2
#define acos zeb_musl_acos
#define tan zeb_musl_tan
#define tanh zeb_musl_tanh
#define expm1 zeb_musl_expm1
#define exp zeb_musl_exp
#define pow zeb_musl_pow
#define sinf zeb_musl_sinf
#define cosf zeb_musl_cosf
#define atanf zeb_musl_atanf
#define atan2f zeb_musl_atan2f
#define expf zeb_musl_expf
#define powf zeb_musl_powf
/* pow (like log) takes a path of fused multiply-adds where the target has them (__FP_FAST_FMA:
 * every arm64); without it, the path that rounds each step, the same on every target. */
#undef __FP_FAST_FMA
#undef __FP_FAST_FMAF
#undef __FP_FAST_FMAL
/* Declared again under the new names, for the files that call each other (atan2 calls atan). */
double sin(double);
double cos(double);
double atan(double);
double atan2(double, double);
double acos(double);
double tan(double);
double tanh(double);
double expm1(double);
double exp(double);
double pow(double, double);
float sinf(float);
float cosf(float);
float atanf(float);
float atan2f(float, float);
float expf(float);
float powf(float, float);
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
/* The tables of exp, pow, expf and powf. */
#define __exp_data zeb_musl_internal_exp_data
#define __pow_log_data zeb_musl_internal_pow_log_data
#define __exp2f_data zeb_musl_internal_exp2f_data
#define __powf_log2_data zeb_musl_internal_powf_log2_data
