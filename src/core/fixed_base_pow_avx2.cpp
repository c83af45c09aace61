// The AVX2 forms of decayPow and distanceFactors (see fixed_base_pow.h): four
// exponents at a time, each lane the C library's pow(2.71828, y) step by step.
//
// Built with -mavx2 -mfma -ffp-contract=off (src/core/CMakeLists.txt): every fused
// multiply-add below is written out where the C library's sequence has one, and no
// other operation may be fused, or a lane would round differently. Only C headers and
// no templates here, so that no inline function compiled for AVX2 can stand in for the
// plain one elsewhere in the program.

#include <immintrin.h>
#include <math.h>
#include <stdint.h>

#include "core/constants.h"
#include "core/fixed_base_pow_data.h"

namespace core {

namespace {

using namespace fixed_base_pow;

inline __m256d constant(uint64_t bits) {
  return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(bits)));
}

// The biased exponent field of each lane.
inline __m256i exponentField(__m256d v) {
  return _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(v), 52),
                          _mm256_set1_epi64x(0x7ff));
}

// lo <= field <= hi, lane by lane, as all ones or all zeros.
inline __m256i fieldWithin(__m256i field, long long lo, long long hi) {
  return _mm256_and_si256(_mm256_cmpgt_epi64(field, _mm256_set1_epi64x(lo - 1)),
                          _mm256_cmpgt_epi64(_mm256_set1_epi64x(hi + 1), field));
}

// Four lanes of pow(2.71828, y); `offPath` receives a bit per lane whose exponent or
// result leaves the main path (that lane's value is then to be ignored).
inline __m256d pow4(__m256d y, int& offPath) {
  // y times log x as a pair: ehi = y * hi rounded, elo = what that rounding lost plus
  // y * lo.
  const __m256d logHi = constant(kLogHi);
  const __m256d ehi = _mm256_mul_pd(y, logHi);
  const __m256d elo = _mm256_fmadd_pd(y, constant(kLogLo), _mm256_fmsub_pd(logHi, y, ehi));
  // The main path: 2^-65 <= |y| < 2^63 and 2^-54 <= |ehi| < 512.
  const __m256i onPath =
      _mm256_and_si256(fieldWithin(exponentField(y), kPathFieldYLo, kPathFieldYHi),
                       fieldWithin(exponentField(ehi), kPathFieldEhiLo, kPathFieldEhiHi));
  offPath = ~_mm256_movemask_pd(_mm256_castsi256_pd(onPath)) & 0xf;

  // ehi = k * ln 2 / 128 + r with k an integer, the 2^(k / 128) from the table.
  const __m256d shift = constant(kShift);
  __m256d kd = _mm256_fmadd_pd(ehi, constant(kInvLn2N), shift);
  const __m256i ki = _mm256_castpd_si256(kd);
  kd = _mm256_sub_pd(kd, shift);
  __m256d r = _mm256_fmadd_pd(kd, constant(kNegLn2HiN), ehi);
  r = _mm256_fmadd_pd(kd, constant(kNegLn2LoN), r);
  r = _mm256_add_pd(elo, r);
  const __m256i index = _mm256_slli_epi64(_mm256_and_si256(ki, _mm256_set1_epi64x(127)), 1);
  const long long* table = reinterpret_cast<const long long*>(kTable);
  const __m256d tail = _mm256_castsi256_pd(_mm256_i64gather_epi64(table, index, 8));
  const __m256i scaleBits = _mm256_add_epi64(_mm256_i64gather_epi64(table + 1, index, 8),
                                             _mm256_slli_epi64(ki, 45));
  const __m256d scale = _mm256_castsi256_pd(scaleBits);

  // exp(r) - 1 + tail, in the C library's order of operations.
  const __m256d c23 = _mm256_fmadd_pd(r, constant(kC3), constant(kC2));
  const __m256d tailR = _mm256_add_pd(r, tail);
  const __m256d r2 = _mm256_mul_pd(r, r);
  const __m256d c45 = _mm256_fmadd_pd(r, constant(kC5), constant(kC4));
  const __m256d low = _mm256_fmadd_pd(c23, r2, tailR);
  const __m256d r4 = _mm256_mul_pd(r2, r2);
  const __m256d tmp = _mm256_fmadd_pd(c45, r4, low);
  return _mm256_fmadd_pd(tmp, scale, scale);
}

// Four exponents into out, the lanes off the main path by the C library's pow.
inline void finish4(__m256d exponent, double* out, int lanes) {
  int offPath = 0;
  const __m256d p = pow4(exponent, offPath);
  if (offPath == 0 && lanes == 4) {
    _mm256_storeu_pd(out, p);
    return;
  }
  alignas(32) double in[4], result[4];
  _mm256_store_pd(in, exponent);
  _mm256_store_pd(result, p);
  for (int l = 0; l < lanes; ++l) out[l] = offPath >> l & 1 ? pow(kDecayBase, in[l]) : result[l];
}

}  // namespace

void distanceFactorsAvx2(const double* px, const double* py, int n, double xj, double yj,
                         double negAlpha, double* out) {
  const __m256d x = _mm256_set1_pd(xj), y = _mm256_set1_pd(yj), a = _mm256_set1_pd(negAlpha);
  auto exponent = [&](__m256d pxs, __m256d pys) {
    const __m256d dx = _mm256_sub_pd(pxs, x);
    const __m256d dy = _mm256_sub_pd(pys, y);
    return _mm256_mul_pd(
        a, _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy))));
  };
  int i = 0;
  for (; i + 4 <= n; i += 4)
    finish4(exponent(_mm256_loadu_pd(px + i), _mm256_loadu_pd(py + i)), out + i, 4);
  if (i < n) {
    // The spare lanes sit at the primordium itself: exponent -0, off the main path but
    // not raised, since only the first n - i lanes are kept.
    alignas(32) double restX[4] = {xj, xj, xj, xj}, restY[4] = {yj, yj, yj, yj};
    for (int l = 0; l < n - i; ++l) restX[l] = px[i + l], restY[l] = py[i + l];
    finish4(exponent(_mm256_load_pd(restX), _mm256_load_pd(restY)), out + i, n - i);
  }
}

void decayPowAvx2(const double* y, double* out, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) finish4(_mm256_loadu_pd(y + i), out + i, 4);
  if (i < n) {
    alignas(32) double rest[4] = {-1.0, -1.0, -1.0, -1.0};  // spare lanes: on the main path
    for (int l = 0; l < n - i; ++l) rest[l] = y[i + l];
    finish4(_mm256_load_pd(rest), out + i, n - i);
  }
}

}  // namespace core
