#pragma once
// The wide kernels this build has. The SSE2 ones are part of every x86-64 processor, and they
// also build for WebAssembly, where Emscripten turns the SSE2 intrinsics into 128-bit SIMD
// (-msse2 -msimd128); the AVX2 ones are x86-64 only and run once the processor is seen to
// support AVX2.
#if defined(__x86_64__) || (defined(__EMSCRIPTEN__) && defined(__wasm_simd128__) && defined(__SSE2__))
#define ZEB_SIMD_SSE2 1
#endif
#if defined(__x86_64__)
#define ZEB_SIMD_AVX2 1
#endif
