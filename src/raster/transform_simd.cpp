// The wide transform kernels. The SSE2 kernel carries one vertex at a time with its x and y rows
// side by side in one register; the AVX2 kernel carries four vertices at once, one per lane, so
// each of the nine products and nine sums serves four points. Both keep the plain kernel's
// arithmetic exactly: double products and sums taken in the same order, one rounding to float,
// float division for the scale, and the same biased rounding to 16.16 with the same saturation.
// The Release build targets plain x86-64, so the AVX2 functions carry their own target attribute
// and only run after the processor was seen to support AVX2; everything else here has internal
// linkage.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cmath>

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

// ---- SSE2: one vertex, lanes (x row, y row) and the z row alone.

struct RowsXY {
  __m128d c0, c1, c2, t;  // matrix columns of rows 0 and 1, and their translations
};

__m128d Broadcast(float v) {
  const __m128d d = _mm_cvtss_sd(_mm_setzero_pd(), _mm_set_ss(v));
  return _mm_unpacklo_pd(d, d);
}

// 16.16 of two biased positions, saturated as FixedFromBiased does: max keeps the bound when
// the value is NaN, so NaN ends at the lowest value too.
__m128i FixedFromBiased2(__m128d biased) {
  __m128d fixed = _mm_mul_pd(_mm_sub_pd(biased, _mm_set1_pd(kFixedBias)), _mm_set1_pd(65536.0));
  fixed = _mm_min_pd(_mm_max_pd(fixed, _mm_set1_pd(-2147483648.0)), _mm_set1_pd(2147483647.0));
  return _mm_cvttpd_epi32(fixed);
}

}  // namespace

void TransformSse2(const Matrix& matrix, const Point3* source, Point3* cameraOut,
                   ProjectedVertex* projectedOut, int32_t count) {
  const float* m = matrix.m;
  const RowsXY rows = {_mm_set_pd(m[3], m[0]), _mm_set_pd(m[4], m[1]), _mm_set_pd(m[5], m[2]),
                       _mm_set_pd(m[10], m[9])};
  const Projection proj = CurrentProjection();
  const __m128d bias = _mm_set_pd(proj.centreYBias, proj.centreXBias);
  const __m128d yFactor = _mm_set_pd(proj.yScale, 1.0);  // s x 1 and s x yScale are both exact
  for (int32_t i = 0; i < count; ++i) {
    const Point3 p = source[i];
    const __m128d xy = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(rows.c0, Broadcast(p.x)),
                                                        _mm_mul_pd(rows.c1, Broadcast(p.y))),
                                             _mm_mul_pd(rows.c2, Broadcast(p.z))),
                                  rows.t);
    const double zSum = static_cast<double>(m[6]) * p.x + static_cast<double>(m[7]) * p.y +
                        static_cast<double>(m[8]) * p.z + m[11];
    const __m128 xyf = _mm_cvtpd_ps(xy);  // overflow rounds to infinity, as RoundToFloat does
    const float z = RoundToFloat(zSum);
    Point3& c = cameraOut[i];
    _mm_storel_pi(reinterpret_cast<__m64*>(&c.x), xyf);
    c.z = z;
    if (std::signbit(z)) continue;
    const float s = proj.scale / z;
    const __m128d fixed = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(s), yFactor), _mm_cvtps_pd(xyf)), bias);
    ProjectedVertex& out = projectedOut[i];
    out.scale = s;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out.x), FixedFromBiased2(fixed));
  }
}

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
    const __m128 behind = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(c.z), 31));
    if (_mm_movemask_ps(behind) == 0xF) continue;
    const __m128 s = _mm_div_ps(scale, c.z);
    const __m256d sd = _mm256_cvtps_pd(s);
    const __m128i x = FixedFromBiased4(_mm256_add_pd(_mm256_mul_pd(sd, _mm256_cvtps_pd(c.x)), biasX));
    const __m128i y = FixedFromBiased4(
        _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(sd, yScale), _mm256_cvtps_pd(c.y)), biasY));
    float* out = reinterpret_cast<float*>(&projectedOut[i]);
    const Records4 fresh = Interleave4({s, _mm_castsi128_ps(x), _mm_castsi128_ps(y)});
    const Records4 keep = Interleave4({behind, behind, behind});
    const Records4 old = {_mm_loadu_ps(out), _mm_loadu_ps(out + 4), _mm_loadu_ps(out + 8)};
    StoreRecords4(out, {Select(keep.a, old.a, fresh.a), Select(keep.b, old.b, fresh.b),
                        Select(keep.c, old.c, fresh.c)});
  }
  TransformScalar(matrix, source + i, cameraOut + i, projectedOut + i, count - i);
}
#endif
