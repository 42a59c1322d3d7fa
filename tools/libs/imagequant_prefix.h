/* Read before each file of libimagequant (-include, cmake/ImageQuant.cmake), so that what it asks
 * of the C library gives the same result on every target:
 * - pow and powf (its gamma tables) are musl's (third_party/musl), not the platform's;
 * - qsort is glibc's merge sort (merge_sort.c). qsort may order equal elements any way, and each C
 *   library does it its own way (glibc merges, which keeps them in order; musl and so Emscripten
 *   use smoothsort; Windows' runtime a quicksort); libimagequant sorts its palette by popularity,
 *   where ties are common.
 * The system's headers are read first, under their own names; then the calls are renamed. */
#include <math.h>
#include <stddef.h>
#include <stdlib.h>

double zeb_musl_pow(double x, double y);
float zeb_musl_powf(float x, float y);
void zeb_merge_sort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));
#define pow zeb_musl_pow
#define powf zeb_musl_powf
#define qsort zeb_merge_sort
