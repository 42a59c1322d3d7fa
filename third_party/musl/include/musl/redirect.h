/* Read before each file of a library built from source (-include), so that its calls of the C
 * library's pow and powf take musl's (third_party/musl) instead of the platform's: the system's
 * <math.h> is declared first, under its own names, then the calls are renamed. */
#include <math.h>

double zeb_musl_pow(double x, double y);
float zeb_musl_powf(float x, float y);
#define pow zeb_musl_pow
#define powf zeb_musl_powf
