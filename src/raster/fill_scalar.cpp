// The plain span kernels, the definition the SSE2 and AVX2 kernels reproduce bit for bit (and
// fall back to where a point needs the exact slow way): below the fillers' set-up, which
// chooses among them.
#include <bit>
#include <cmath>
#include <cstdint>

#include "raster/fill_internal.h"

// Below 2^51 the biased sum's low mantissa bits; larger values the slow exact way.
uint32_t RoundWrap(double x) {
  if (std::fabs(x) < kRoundingLimit) return static_cast<uint32_t>(std::bit_cast<uint64_t>(x + kRoundingBias));
  if (!std::isfinite(x)) return 0;
  double wrapped = std::fmod(std::nearbyint(x), 4294967296.0);  // exact, below 2^32 in magnitude
  return static_cast<uint32_t>(static_cast<int64_t>(wrapped));
}

namespace {

void RoundPoint(uint32_t* u, uint32_t* v, float pu, float pv, float pw) {
  const double r = 1.0 / static_cast<double>(pw);
  *u = RoundWrap(static_cast<double>(pu) * r);
  *v = RoundWrap(static_cast<double>(pv) * r);
}

}  // namespace

void SpanCoordsScalar(const float* pu, const float* pv, const float* pw, uint32_t* u, uint32_t* v, int32_t count) {
  for (int32_t i = 0; i < count; ++i) RoundPoint(u + i, v + i, pu[i], pv[i], pw[i]);
}

void TexelSpanScalar(Rgb555* dest, const Rgb555* page, const uint32_t* pu, const uint32_t* pv, int32_t n) {
  for (int32_t b = 0; n > 0; n -= 16, dest += 16, ++b) {
    uint32_t u = pu[b], v = pv[b];
    const uint32_t du = static_cast<uint32_t>(BlockStep(pu, b)), dv = static_cast<uint32_t>(BlockStep(pv, b));
    const int32_t m = n < 16 ? n : 16;
    for (int32_t k = 0; k < m; ++k, u += du, v += dv) dest[k] = page[TexelIndex(u, v)];
  }
}
