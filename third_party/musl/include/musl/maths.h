#pragma once
// The transcendental functions of everything the project computes, the show and its content
// tools alike: musl's (third_party/musl), compiled from one source into every build, so that the
// native, the arm64 and the WebAssembly programs compute the same bits. Each platform's maths
// library rounds its own way (glibc and Emscripten's libc round about one of the show's sines in
// eighty differently in the last place, and glibc picks other code where the processor has fused
// multiply-adds), and a compiler may fold or merge calls of the std:: functions by rules of its
// own; these calls it cannot. The float functions have names of their own, so that no float
// argument quietly changes which one a call takes. Square root, floor, truncation, fmod and the
// like are exact in IEEE arithmetic and stay std::.
extern "C" {
double zeb_musl_sin(double x);
double zeb_musl_cos(double x);
double zeb_musl_tan(double x);
double zeb_musl_atan2(double y, double x);
double zeb_musl_acos(double x);
double zeb_musl_exp(double x);
double zeb_musl_tanh(double x);
double zeb_musl_pow(double x, double y);
float zeb_musl_sinf(float x);
float zeb_musl_cosf(float x);
float zeb_musl_atan2f(float y, float x);
float zeb_musl_expf(float x);
float zeb_musl_powf(float x, float y);
}

namespace musl {
inline double sin(double x) { return zeb_musl_sin(x); }
inline double cos(double x) { return zeb_musl_cos(x); }
inline double tan(double x) { return zeb_musl_tan(x); }
inline double atan2(double y, double x) { return zeb_musl_atan2(y, x); }
inline double acos(double x) { return zeb_musl_acos(x); }
inline double exp(double x) { return zeb_musl_exp(x); }
inline double tanh(double x) { return zeb_musl_tanh(x); }
inline double pow(double x, double y) { return zeb_musl_pow(x, y); }
inline float sinf(float x) { return zeb_musl_sinf(x); }
inline float cosf(float x) { return zeb_musl_cosf(x); }
inline float atan2f(float y, float x) { return zeb_musl_atan2f(y, x); }
inline float expf(float x) { return zeb_musl_expf(x); }
inline float powf(float x, float y) { return zeb_musl_powf(x, y); }
}  // namespace musl
