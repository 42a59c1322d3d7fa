// The compositing primitives: argument handling, row stepping and the table-driven kernels.
// The per-pixel work of the wide paths lives in compose_sse2.cpp and compose_avx2.cpp.
#include "video/compose.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "video/compose_simd.h"
#include "video/video.h"

int32_t FadeTable[kFadeLevels][kFadeLevels];
const ComposeKernels* ActiveComposeKernels = nullptr;

namespace {

// The float nearest to 1/30 (bit pattern 0x3D088889); slightly above it, so exact multiples of
// 30 never truncate to one less.
constexpr float kOneThirtieth = 0.033333335f;
static_assert(std::bit_cast<uint32_t>(kOneThirtieth) == 0x3D088889u);
static_assert(sizeof FadeTable == kFadeLevels * kFadeLevels * 4, "32 x 32 signed 32-bit entries");

Rgb555 FadePixel(Rgb555 p, const int32_t* row) {
  return MakeRgb555(row[RedOf(p)], row[GreenOf(p)], row[BlueOf(p)]);
}

int32_t Clamp31(int32_t v) { return v > 31 ? 31 : v; }

// Two pixels per 32-bit word: red and blue of both in one sum, green in another; each field's
// carry-out bit c becomes the fill mask c - (c >> 5).
uint32_t SatAddPair(uint32_t a, uint32_t b) {
  constexpr uint32_t kRedBlue = 0x7C1F7C1Fu, kGreen = 0x03E003E0u;
  uint32_t rb = (a & kRedBlue) + (b & kRedBlue);
  uint32_t g = (a & kGreen) + (b & kGreen);
  uint32_t carry = (rb & 0x80208020u) | (g & 0x04000400u);
  return (rb & kRedBlue) | (g & kGreen) | (carry - (carry >> 5));
}

void SatAddScalar(Rgb555* d, const Rgb555* s, int32_t n) {
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    uint32_t a, b;
    std::memcpy(&a, d + i, 4);  // memcpy: sources and odd destinations may be unaligned
    std::memcpy(&b, s + i, 4);
    uint32_t sum = SatAddPair(a, b);
    std::memcpy(d + i, &sum, 4);
  }
  if (i < n) d[i] = SatAdd(d[i], s[i]);
}

void FadeAddScalar(Rgb555* d, const Rgb555* s, int32_t n, int32_t level) {
  const int32_t* row = FadeTable[level];
  for (int32_t i = 0; i < n; ++i) d[i] = SatAdd(d[i], FadePixel(s[i], row));
}

void ShadeScalar(Rgb555* d, const Rgb555* mask, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = FadePixel(d[i], FadeTable[BlueOf(mask[i])]);
}

void FadeScalar(Rgb555* d, int32_t n, int32_t level) {
  const int32_t* row = FadeTable[level];
  for (int32_t i = 0; i < n; ++i) d[i] = FadePixel(d[i], row);
}

// The two weights add up to 31/30, so bright pixels at levels 1 and 30 can sum to 32: clamped.
void CrossFadeScalar(Rgb555* d, const Rgb555* q, int32_t n, int32_t level) {
  const int32_t* own = FadeTable[level];
  const int32_t* other = FadeTable[31 - level];
  for (int32_t i = 0; i < n; ++i) {
    Rgb555 f = d[i], p = q[i];
    d[i] = MakeRgb555(Clamp31(own[RedOf(f)] + other[RedOf(p)]), Clamp31(own[GreenOf(f)] + other[GreenOf(p)]),
                      Clamp31(own[BlueOf(f)] + other[BlueOf(p)]));
  }
}

#if defined(ZEB_SIMD_AVX2)
bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#endif

const ComposeKernels& KernelsOf(ComposePath path) {
#if defined(ZEB_SIMD_AVX2)
  if (path == ComposePath::Avx2) return kAvx2Kernels;
#endif
#if defined(ZEB_SIMD_SSE2)
  if (path == ComposePath::Sse2) return kSse2Kernels;
#endif
  (void)path;
  return kScalarKernels;
}

const ComposeKernels& Kernels() {
  if (ActiveComposeKernels == nullptr) ActiveComposeKernels = &KernelsOf(BestComposePath());
  return *ActiveComposeKernels;
}

// The first source row of the oversampled primitives: row 7 - phase, phase (pos & 255) >> 5.
const Rgb555* OversampledStart(const Rgb555* source, int32_t pos) {
  return source + static_cast<std::ptrdiff_t>(7 - ((pos & 255) >> 5)) * kFrameWidth;
}

Rgb555* FrameAt(int32_t x, int32_t y) { return FrameBuffer + static_cast<std::ptrdiff_t>(y) * kFrameWidth + x; }

// level already limited to 0..31.
void AddRows(const Rgb555* source, int32_t width, int32_t height, std::ptrdiff_t stride, Rgb555* dest,
             int32_t level) {
  const ComposeKernels& k = Kernels();
  for (int32_t row = 0; row < height; ++row) {
    Rgb555* d = dest + static_cast<std::ptrdiff_t>(row) * kFrameWidth;
    const Rgb555* s = source + row * stride;
    if (level == 31) {
      k.satAdd(d, s, width);  // the full level adds the source unchanged
    } else {
      k.fadeAdd(d, s, width, level);
    }
  }
}

}  // namespace

const ComposeKernels kScalarKernels = {SatAddScalar, FadeAddScalar, ShadeScalar, FadeScalar, CrossFadeScalar};

bool ComposePathAvailable(ComposePath path) {
  switch (path) {
    case ComposePath::Scalar:
      return true;
#if defined(ZEB_SIMD_SSE2)
    case ComposePath::Sse2:
      return true;  // part of x86-64 itself, and of WebAssembly SIMD
#endif
#if defined(ZEB_SIMD_AVX2)
    case ComposePath::Avx2: {
      static const bool avx2 = ProcessorHasAvx2();
      return avx2;
    }
#endif
    default:
      return false;
  }
}

ComposePath BestComposePath() {
  if (ComposePathAvailable(ComposePath::Avx2)) return ComposePath::Avx2;
  if (ComposePathAvailable(ComposePath::Sse2)) return ComposePath::Sse2;
  return ComposePath::Scalar;
}

bool SelectComposePath(ComposePath path) {
  if (!ComposePathAvailable(path)) return false;
  ActiveComposeKernels = &KernelsOf(path);
  return true;
}

ComposePath ActiveComposePath() {
  const ComposeKernels* k = &Kernels();
#if defined(ZEB_SIMD_AVX2)
  if (k == &kAvx2Kernels) return ComposePath::Avx2;
#endif
#if defined(ZEB_SIMD_SSE2)
  if (k == &kSse2Kernels) return ComposePath::Sse2;
#endif
  (void)k;
  return ComposePath::Scalar;
}

void ResetCompose() {
  std::memset(FadeTable, 0, sizeof FadeTable);
  ActiveComposeKernels = nullptr;
}

void BuildFadeTable() {
  for (int32_t l = 0; l < kFadeLevels; ++l) {
    for (int32_t c = 0; c < kFadeLevels; ++c) {
      // At most 31 x 31 x K, about 32.03: in range for the conversion.
      double v = static_cast<double>(l * c) * static_cast<double>(kOneThirtieth);
      FadeTable[l][c] = Clamp31(static_cast<int32_t>(v));
    }
  }
}

void BuildOversampledImage(const Rgb555* source, Rgb555* destination) {
  for (int32_t y = 0; y < kOversampledRows; ++y) {
    int32_t r = y >> 3, k = y & 7;
    // The last source row has no successor: rows 1593-1599 blend it with itself.
    int32_t next = r + 1 < kFrameHeight ? r + 1 : kFrameHeight - 1;
    const Rgb555* p = source + static_cast<std::ptrdiff_t>(r) * kFrameWidth;
    const Rgb555* q = source + static_cast<std::ptrdiff_t>(next) * kFrameWidth;
    Rgb555* out = destination + static_cast<std::ptrdiff_t>(y) * kFrameWidth;
    const uint32_t wp = static_cast<uint32_t>(8 - k), wq = static_cast<uint32_t>(k);
    // floor(((8 - k) P + k N) / 8) per channel; flat so the compiler can vectorise it.
    for (int32_t x = 0; x < kFrameWidth; ++x) {
      uint32_t a = p[x], b = q[x];
      uint32_t red = (wp * ((a >> 10) & 31) + wq * ((b >> 10) & 31)) >> 3;
      uint32_t green = (wp * ((a >> 5) & 31) + wq * ((b >> 5) & 31)) >> 3;
      uint32_t blue = (wp * (a & 31) + wq * (b & 31)) >> 3;
      out[x] = static_cast<Rgb555>(red << 10 | green << 5 | blue);
    }
  }
}

void AddImage(const Rgb555* source, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y,
              int32_t level) {
  if (level < 0) return;
  if (level > 31) level = 31;
  AddRows(source, width, height, stride, FrameAt(x, y), level);
}

void AddOversampled(const Rgb555* source, int32_t width, int32_t height, int32_t x, int32_t pos,
                    int32_t level) {
  if (level < 0) return;
  if (level > 31) level = 31;
  AddRows(OversampledStart(source, pos), width, height, 8 * kFrameWidth, FrameAt(x, pos >> 8), level);
}

void ShadeOversampled(const Rgb555* source, int32_t width, int32_t height, int32_t x, int32_t pos,
                      int32_t gate) {
  if (gate < 0) return;  // any other gate draws
  const ComposeKernels& k = Kernels();
  const Rgb555* mask = OversampledStart(source, pos);
  Rgb555* dest = FrameAt(x, pos >> 8);
  for (int32_t row = 0; row < height; ++row) {
    k.shade(dest + static_cast<std::ptrdiff_t>(row) * kFrameWidth,
            mask + static_cast<std::ptrdiff_t>(row) * 8 * kFrameWidth, width);
  }
}

void FadeFrame(int32_t level) {
  if (level > 31) return;
  if (level < 0) {
    std::memset(FrameBuffer, 0, kFrameBytes);
    return;
  }
  Kernels().fade(FrameBuffer, kFramePixels, level);
}

void CrossFadeFrame(int32_t level, const Rgb555* picture) {
  if (level < 0 || level > 31) return;
  Kernels().crossFade(FrameBuffer, picture, kFramePixels, level);
}
