// The AVX-512 forms of decayPow and distanceFactors (see fixed_base_pow.h): eight
// exponents at a time, each lane the C library's pow(2.71828, y) step by step, the
// same operations in the same order as the AVX2 form (fixed_base_pow_avx2.cpp), only
// twice as wide, with the leftover lanes of a block loaded and stored under a mask.
//
// Built with -mavx512f -mfma -ffp-contract=off (src/core/CMakeLists.txt), and uses
// AVX-512F alone: every fused multiply-add below is written out where the C library's
// sequence has one, and no other operation may be fused, or a lane would round
// differently. Only C headers and no templates here, so that no inline function
// compiled for AVX-512 can stand in for the plain one elsewhere in the program.

// GCC 12's AVX-512 header leaves its "undefined" registers uninitialised on purpose and
// then warns of them where an intrinsic is inlined; the warning says nothing of this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#include <math.h>
#include <stdint.h>

#include "core/constants.h"
#include "core/fixed_base_pow_data.h"

namespace core {

namespace {

using namespace fixed_base_pow;

inline __m512d constant(uint64_t bits) {
  return _mm512_castsi512_pd(_mm512_set1_epi64(static_cast<long long>(bits)));
}

// The biased exponent field of each lane.
inline __m512i exponentField(__m512d v) {
  return _mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(v), 52),
                          _mm512_set1_epi64(0x7ff));
}

// lo <= field <= hi, a bit per lane.
inline __mmask8 fieldWithin(__m512i field, long long lo, long long hi) {
  return _mm512_mask_cmple_epi64_mask(_mm512_cmpge_epi64_mask(field, _mm512_set1_epi64(lo)),
                                      field, _mm512_set1_epi64(hi));
}

// Eight lanes of pow(2.71828, y); `onPath` receives a bit per lane whose exponent and
// result stay on the main path (the value of any other lane is to be ignored).
inline __m512d pow8(__m512d y, __mmask8& onPath) {
  // y times log x as a pair: ehi = y * hi rounded, elo = what that rounding lost plus
  // y * lo.
  const __m512d logHi = constant(kLogHi);
  const __m512d ehi = _mm512_mul_pd(y, logHi);
  const __m512d elo = _mm512_fmadd_pd(y, constant(kLogLo), _mm512_fmsub_pd(logHi, y, ehi));
  onPath = fieldWithin(exponentField(y), kPathFieldYLo, kPathFieldYHi) &
           fieldWithin(exponentField(ehi), kPathFieldEhiLo, kPathFieldEhiHi);

  // ehi = k * ln 2 / 128 + r with k an integer, the 2^(k / 128) from the table.
  const __m512d shift = constant(kShift);
  __m512d kd = _mm512_fmadd_pd(ehi, constant(kInvLn2N), shift);
  const __m512i ki = _mm512_castpd_si512(kd);
  kd = _mm512_sub_pd(kd, shift);
  __m512d r = _mm512_fmadd_pd(kd, constant(kNegLn2HiN), ehi);
  r = _mm512_fmadd_pd(kd, constant(kNegLn2LoN), r);
  r = _mm512_add_pd(elo, r);
  const __m512i index = _mm512_slli_epi64(_mm512_and_si512(ki, _mm512_set1_epi64(127)), 1);
  const long long* table = reinterpret_cast<const long long*>(kTable);
  const __m512d tail = _mm512_castsi512_pd(_mm512_i64gather_epi64(index, table, 8));
  const __m512i scaleBits = _mm512_add_epi64(_mm512_i64gather_epi64(index, table + 1, 8),
                                             _mm512_slli_epi64(ki, 45));
  const __m512d scale = _mm512_castsi512_pd(scaleBits);

  // exp(r) - 1 + tail, in the C library's order of operations.
  const __m512d c23 = _mm512_fmadd_pd(r, constant(kC3), constant(kC2));
  const __m512d tailR = _mm512_add_pd(r, tail);
  const __m512d r2 = _mm512_mul_pd(r, r);
  const __m512d c45 = _mm512_fmadd_pd(r, constant(kC5), constant(kC4));
  const __m512d low = _mm512_fmadd_pd(c23, r2, tailR);
  const __m512d r4 = _mm512_mul_pd(r2, r2);
  const __m512d tmp = _mm512_fmadd_pd(c45, r4, low);
  return _mm512_fmadd_pd(tmp, scale, scale);
}

// The lanes `lanes` of eight exponents into out, those off the main path by the C
// library's pow; the other lanes of out are not touched.
inline void finish8(__m512d exponent, double* out, __mmask8 lanes) {
  __mmask8 onPath;
  const __m512d p = pow8(exponent, onPath);
  const unsigned offPath = static_cast<unsigned>(lanes & ~onPath);
  if (offPath == 0) {
    _mm512_mask_storeu_pd(out, lanes, p);
    return;
  }
  alignas(64) double in[8], result[8];
  _mm512_store_pd(in, exponent);
  _mm512_store_pd(result, p);
  for (int l = 0; l < 8; ++l)
    if (lanes >> l & 1) out[l] = offPath >> l & 1 ? pow(kDecayBase, in[l]) : result[l];
}

// The first `count` lanes, 0 <= count <= 8.
inline __mmask8 firstLanes(int count) { return static_cast<__mmask8>((1u << count) - 1); }

}  // namespace

void distanceFactorsAvx512(const double* px, const double* py, int n, double xj, double yj,
                           double negAlpha, double* out) {
  const __m512d x = _mm512_set1_pd(xj), y = _mm512_set1_pd(yj), a = _mm512_set1_pd(negAlpha);
  auto exponent = [&](__m512d pxs, __m512d pys) {
    const __m512d dx = _mm512_sub_pd(pxs, x);
    const __m512d dy = _mm512_sub_pd(pys, y);
    return _mm512_mul_pd(
        a, _mm512_sqrt_pd(_mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy))));
  };
  int i = 0;
  for (; i + 8 <= n; i += 8)
    finish8(exponent(_mm512_loadu_pd(px + i), _mm512_loadu_pd(py + i)), out + i, 0xff);
  if (i < n) {
    // The spare lanes sit at the primordium itself (exponent -0) and are neither read
    // from the points nor stored.
    const __mmask8 lanes = firstLanes(n - i);
    finish8(exponent(_mm512_mask_loadu_pd(x, lanes, px + i),
                     _mm512_mask_loadu_pd(y, lanes, py + i)),
            out + i, lanes);
  }
}

void decayPowAvx512(const double* y, double* out, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) finish8(_mm512_loadu_pd(y + i), out + i, 0xff);
  if (i < n) {
    // The spare lanes hold -1, on the main path, and are neither read nor stored.
    const __mmask8 lanes = firstLanes(n - i);
    finish8(_mm512_mask_loadu_pd(_mm512_set1_pd(-1.0), lanes, y + i), out + i, lanes);
  }
}

}  // namespace core
