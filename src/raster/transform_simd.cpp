// The wide transform kernels: four vertices at once, one per lane, so each of the nine products
// and nine sums serves four points (SSE2 holds the four doubles in two registers, AVX2 in one).
// Both keep the plain kernel's arithmetic exactly: double products and sums taken in the same
// order, one rounding to float, float division for the scale, and the same biased rounding to
// 16.16 with the same saturation.
// The Release build targets plain x86-64, so the AVX2 functions carry their own target attribute
// and only run after the processor was seen to support AVX2; everything else here has internal
// linkage.
#include "video/simd_target.h"
#if defined(ZEB_SIMD_SSE2)
#include <immintrin.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "raster/raster_internal.h"

#define ZEB_AVX2 __attribute__((target("avx2")))

namespace {

// Four 12-byte records (48 bytes at p) as their first, second and third fields, one per lane.
struct Fields4 {
  __m128 x, y, z;
};

Fields4 LoadFields4(const float* p) {
  const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
  // a = x0 y0 z0 x1, b = y1 z1 x2 y2, c = z2 x3 y3 z3.
  const __m128 xy = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
  const __m128 yz = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
  return {_mm_shuffle_ps(a, xy, _MM_SHUFFLE(2, 0, 3, 0)), _mm_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0)),
          _mm_shuffle_ps(yz, c, _MM_SHUFFLE(3, 0, 3, 1))};
}

// The inverse of LoadFields4: the three lanes of record i back at p + 3i, as three 16-byte
// vectors in memory order.
struct Records4 {
  __m128 a, b, c;
};

Records4 Interleave4(Fields4 f) {
  const __m128 xyLo = _mm_unpacklo_ps(f.x, f.y);  // x0 y0 x1 y1
  const __m128 xyHi = _mm_unpackhi_ps(f.x, f.y);  // x2 y2 x3 y3
  const __m128 zx = _mm_shuffle_ps(f.z, f.x, _MM_SHUFFLE(1, 1, 0, 0));     // z0 z0 x1 x1
  const __m128 yz = _mm_shuffle_ps(f.y, f.z, _MM_SHUFFLE(1, 1, 1, 1));     // y1 y1 z1 z1
  const __m128 zx3 = _mm_shuffle_ps(f.z, xyHi, _MM_SHUFFLE(2, 2, 2, 2));   // z2 z2 x3 x3
  const __m128 yz3 = _mm_shuffle_ps(xyHi, f.z, _MM_SHUFFLE(3, 3, 3, 3));   // y3 y3 z3 z3
  return {_mm_shuffle_ps(xyLo, zx, _MM_SHUFFLE(2, 0, 1, 0)), _mm_shuffle_ps(yz, xyHi, _MM_SHUFFLE(1, 0, 2, 0)),
          _mm_shuffle_ps(zx3, yz3, _MM_SHUFFLE(2, 0, 2, 0))};
}

void StoreRecords4(float* p, Records4 r) {
  _mm_storeu_ps(p, r.a);
  _mm_storeu_ps(p + 4, r.b);
  _mm_storeu_ps(p + 8, r.c);
}

// Where `keep` is all ones, the old record contents stay.
__m128 Select(__m128 keep, __m128 old, __m128 fresh) {
  return _mm_or_ps(_mm_and_ps(keep, old), _mm_andnot_ps(keep, fresh));
}

// The projected records of four points: scale, x, y interleaved, the lanes marked `behind`
// keeping their old contents.
void StoreProjected4(ProjectedVertex* records, __m128 s, __m128i x, __m128i y, __m128 behind) {
  float* out = reinterpret_cast<float*>(records);
  const Records4 fresh = Interleave4({s, _mm_castsi128_ps(x), _mm_castsi128_ps(y)});
  const Records4 keep = Interleave4({behind, behind, behind});
  const Records4 old = {_mm_loadu_ps(out), _mm_loadu_ps(out + 4), _mm_loadu_ps(out + 8)};
  StoreRecords4(out, {Select(keep.a, old.a, fresh.a), Select(keep.b, old.b, fresh.b),
                      Select(keep.c, old.c, fresh.c)});
}

// All ones in the lanes whose z has its sign bit set.
__m128 SignMask(__m128 z) { return _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(z), 31)); }

// ---- SSE2: four vertices, each double-precision step done on two pairs of lanes.

struct Pair {
  __m128d lo, hi;
};

Pair Widen(__m128 v) { return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))}; }

struct MatrixPairs {
  __m128d r[9], t[3];
};

MatrixPairs BroadcastMatrixPairs(const float* m) {
  MatrixPairs out;
  for (int k = 0; k < 9; ++k) out.r[k] = _mm_set1_pd(m[k]);
  for (int k = 0; k < 3; ++k) out.t[k] = _mm_set1_pd(m[9 + k]);
  return out;
}

__m128d RowHalf(const __m128d* r, __m128d t, __m128d x, __m128d y, __m128d z) {
  return _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(r[0], x), _mm_mul_pd(r[1], y)), _mm_mul_pd(r[2], z)), t);
}

// Row `row` applied to four points: products exact, sums left to right, one rounding to float
// (an overflow rounds to infinity, as RoundToFloat does).
__m128 Row4Pairs(const MatrixPairs& mx, int row, Pair x, Pair y, Pair z) {
  const __m128d* r = mx.r + 3 * row;
  return _mm_movelh_ps(_mm_cvtpd_ps(RowHalf(r, mx.t[row], x.lo, y.lo, z.lo)),
                       _mm_cvtpd_ps(RowHalf(r, mx.t[row], x.hi, y.hi, z.hi)));
}

// Two doubles already within the int32 range (no NaN) truncated, in the low two lanes. In
// WebAssembly the SSE2 conversion becomes a scalar loop that guards against what cannot occur
// here; the saturating conversion gives the same for every such value, four times faster.
__m128i TruncateInRange2(__m128d v) {
#if defined(__wasm_simd128__)
  return (__m128i)wasm_i32x4_trunc_sat_f64x2_zero((v128_t)v);
#else
  return _mm_cvttpd_epi32(v);
#endif
}

// 16.16 of two biased positions, saturated as FixedFromBiased does: max keeps the bound when
// the value is NaN, so NaN ends at the lowest value too.
__m128i FixedFromBiased2(__m128d biased) {
  __m128d fixed = _mm_mul_pd(_mm_sub_pd(biased, _mm_set1_pd(kFixedBias)), _mm_set1_pd(65536.0));
  fixed = _mm_min_pd(_mm_max_pd(fixed, _mm_set1_pd(-2147483648.0)), _mm_set1_pd(2147483647.0));
  return TruncateInRange2(fixed);
}

// s x v + bias for four points, to 16.16.
__m128i Position4Pairs(Pair s, Pair v, __m128d bias) {
  return _mm_unpacklo_epi64(FixedFromBiased2(_mm_add_pd(_mm_mul_pd(s.lo, v.lo), bias)),
                            FixedFromBiased2(_mm_add_pd(_mm_mul_pd(s.hi, v.hi), bias)));
}

}  // namespace

void TransformSse2(const Matrix& matrix, const Point3* source, Point3* cameraOut,
                   ProjectedVertex* projectedOut, int32_t count) {
  const MatrixPairs mx = BroadcastMatrixPairs(matrix.m);
  const Projection proj = CurrentProjection();
  const __m128 scale = _mm_set1_ps(proj.scale);
  const __m128d yScale = _mm_set1_pd(proj.yScale);
  const __m128d biasX = _mm_set1_pd(proj.centreXBias), biasY = _mm_set1_pd(proj.centreYBias);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const Fields4 p = LoadFields4(&source[i].x);
    const Pair px = Widen(p.x), py = Widen(p.y), pz = Widen(p.z);
    const Fields4 c = {Row4Pairs(mx, 0, px, py, pz), Row4Pairs(mx, 1, px, py, pz), Row4Pairs(mx, 2, px, py, pz)};
    StoreRecords4(&cameraOut[i].x, Interleave4(c));
    const __m128 behind = SignMask(c.z);
    if (_mm_movemask_ps(behind) == 0xF) continue;
    const __m128 s = _mm_div_ps(scale, c.z);
    const Pair sd = Widen(s);
    const Pair sy = {_mm_mul_pd(sd.lo, yScale), _mm_mul_pd(sd.hi, yScale)};  // s x yScale, exact
    const __m128i x = Position4Pairs(sd, Widen(c.x), biasX), y = Position4Pairs(sy, Widen(c.y), biasY);
    StoreProjected4(&projectedOut[i], s, x, y, behind);
  }
  TransformScalar(matrix, source + i, cameraOut + i, projectedOut + i, count - i);
}

#if defined(ZEB_SIMD_AVX2)
// ---- AVX2: four vertices, one per lane.

namespace {

struct Matrix4 {
  __m256d r[9], t[3];
};

ZEB_AVX2 Matrix4 BroadcastMatrix(const float* m) {
  Matrix4 out;
  for (int k = 0; k < 9; ++k) out.r[k] = _mm256_set1_pd(m[k]);
  for (int k = 0; k < 3; ++k) out.t[k] = _mm256_set1_pd(m[9 + k]);
  return out;
}

// Row `row` of the matrix applied to four points: products exact, sums left to right, one
// rounding to float.
ZEB_AVX2 __m128 Row4(const Matrix4& mx, int row, __m256d x, __m256d y, __m256d z) {
  const __m256d sum = _mm256_add_pd(
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(mx.r[3 * row], x), _mm256_mul_pd(mx.r[3 * row + 1], y)),
                    _mm256_mul_pd(mx.r[3 * row + 2], z)),
      mx.t[row]);
  return _mm256_cvtpd_ps(sum);
}

ZEB_AVX2 __m128i FixedFromBiased4(__m256d biased) {
  __m256d fixed = _mm256_mul_pd(_mm256_sub_pd(biased, _mm256_set1_pd(kFixedBias)), _mm256_set1_pd(65536.0));
  fixed = _mm256_min_pd(_mm256_max_pd(fixed, _mm256_set1_pd(-2147483648.0)), _mm256_set1_pd(2147483647.0));
  return _mm256_cvttpd_epi32(fixed);
}

}  // namespace

ZEB_AVX2 void TransformAvx2(const Matrix& matrix, const Point3* source, Point3* cameraOut,
                            ProjectedVertex* projectedOut, int32_t count) {
  const Matrix4 mx = BroadcastMatrix(matrix.m);
  const Projection proj = CurrentProjection();
  const __m128 scale = _mm_set1_ps(proj.scale);
  const __m256d yScale = _mm256_set1_pd(proj.yScale);
  const __m256d biasX = _mm256_set1_pd(proj.centreXBias), biasY = _mm256_set1_pd(proj.centreYBias);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const Fields4 p = LoadFields4(&source[i].x);
    const __m256d px = _mm256_cvtps_pd(p.x), py = _mm256_cvtps_pd(p.y), pz = _mm256_cvtps_pd(p.z);
    const Fields4 c = {Row4(mx, 0, px, py, pz), Row4(mx, 1, px, py, pz), Row4(mx, 2, px, py, pz)};
    StoreRecords4(&cameraOut[i].x, Interleave4(c));
    // Lanes whose z has its sign bit set keep their projected records.
    const __m128 behind = SignMask(c.z);
    if (_mm_movemask_ps(behind) == 0xF) continue;
    const __m128 s = _mm_div_ps(scale, c.z);
    const __m256d sd = _mm256_cvtps_pd(s);
    const __m128i x = FixedFromBiased4(_mm256_add_pd(_mm256_mul_pd(sd, _mm256_cvtps_pd(c.x)), biasX));
    const __m128i y = FixedFromBiased4(
        _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(sd, yScale), _mm256_cvtps_pd(c.y)), biasY));
    StoreProjected4(&projectedOut[i], s, x, y, behind);
  }
  TransformScalar(matrix, source + i, cameraOut + i, projectedOut + i, count - i);
}
#endif
#endif
