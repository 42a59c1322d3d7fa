#pragma once
// The transcendental functions of the show's arithmetic: musl's sine, cosine, arc tangent and
// arc cosine (third_party/musl), compiled from one source into the native and the WebAssembly
// show alike, so that both compute the same bits. glibc and Emscripten's libc round a share of
// the show's arguments differently in the last place (about one sine in eighty), and a compiler
// may fold or merge calls of the std:: functions by rules of its own; these calls it cannot.
// Square root, floor, truncation and the like are exact in IEEE arithmetic and stay std::.
extern "C" {
double zeb_musl_sin(double x);
double zeb_musl_cos(double x);
double zeb_musl_atan2(double y, double x);
double zeb_musl_acos(double x);
}

namespace musl {
inline double sin(double x) { return zeb_musl_sin(x); }
inline double cos(double x) { return zeb_musl_cos(x); }
inline double atan2(double y, double x) { return zeb_musl_atan2(y, x); }
inline double acos(double x) { return zeb_musl_acos(x); }
}  // namespace musl
