// The shared analysis, block by block of ring points: the block's distance factors
// once (the pows), then for each beta the running sums over the acting primordia in
// their order, handing out each window length's sums as the running sum reaches it.
// Every operation on a sum is the one Analyser makes, in the same order: the sum
// starts at 0 and adds distance factor * age factor for j = 1, 2, ...

#include "core/grid_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "core/constants.h"
#include "core/fixed_base_pow.h"
#include "core/plane_position.h"

namespace core {

namespace {

// Ring points whose factors and sums are held at once; a compile-time trip count lets
// the inner loops run in vector registers (the same operations, lane by lane).
constexpr int kBlock = 64;
// Largest ring whose cosines and sines are kept between analyses, as Analyser keeps.
constexpr int kCachedPoints = 65536;

// Doubles side by side, multiplied, added and compared lane by lane: each lane is the
// same IEEE operation on the same doubles as the plain loop. The loops that use them
// are built three times (betaBlockForm below), each with the register of its
// instruction set: eight lanes for AVX-512F, four for AVX2, two for plain x86-64
// (SSE2). The file is built without contraction (src/core/CMakeLists.txt), so that the
// fused multiply-adds of AVX2's and AVX-512F's instruction sets cannot stand in for a
// multiplication and an addition.
typedef double Lanes8 __attribute__((vector_size(64)));
typedef double Lanes4 __attribute__((vector_size(32)));
typedef double Lanes2 __attribute__((vector_size(16)));
template <typename V>
constexpr int kLanes = sizeof(V) / sizeof(double);

// A loop's body, compiled into each of its forms for an instruction set.
#define QOR_LANE_BODY __attribute__((always_inline)) inline

// The lane group at `p`, which the factors' and sums' plain vectors align only as a
// double (a copy, which the compiler makes one unaligned load).
template <typename V>
QOR_LANE_BODY void load(V& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}

// One beta's sums over a block of kBlock ring points: for 32 points at a time, the
// running sums over the acting primordia held in lane groups (unrolled, so that the
// compiler keeps them in registers), each window length's sums taken as the running
// sum reaches it. `factors` [j][i] are the distance factors, `af` [j] the beta's age
// factors, `lengths` the window lengths shortest first and `order` their indices into
// `sums` [a][i].
template <typename V>
QOR_LANE_BODY void betaBlockSums(const double* factors, const double* af, int longest,
                                 const int* lengths, const int* order, int na, double* sums) {
  constexpr int kGroups = 32 / kLanes<V>;
  for (int i0 = 0; i0 < kBlock; i0 += 32) {
    V s[kGroups];
#pragma GCC unroll 16
    for (int g = 0; g < kGroups; ++g) s[g] = V{} + 0.0;
    int next = 0;
    for (int j = -1; j < longest && next < na; ++j) {
      if (j >= 0) {
        const double* f = factors + static_cast<std::size_t>(j) * kBlock + i0;
        const V fj = V{} + af[j];
#pragma GCC unroll 16
        for (int g = 0; g < kGroups; ++g) {
          V fg;
          load(fg, f + g * kLanes<V>);
          s[g] += fg * fj;
        }
      }
      for (; next < na && lengths[next] == j + 1; ++next) {
        double* o = sums + static_cast<std::size_t>(order[next]) * kBlock + i0;
#pragma GCC unroll 16
        for (int g = 0; g < kGroups; ++g) std::memcpy(o + g * kLanes<V>, &s[g], sizeof(V));
      }
    }
  }
}

// The comparisons of Analyser on ring points first .. first + n - 1, in ring order: a
// strictly smaller sum becomes the least (its point the best), a strictly greater one
// the greatest, so ties keep the earlier point and a NaN changes nothing. Faster, the
// same result: the block's least and greatest are found first with independent
// accumulators, a lane group of each (which never take a NaN either), and only a block
// whose least beats `least` is looked at point by point: the point-by-point
// comparisons would end on the first point equal to the block's least (each earlier
// point is greater, each later one no smaller), so that point is the best and its sum
// the least (of its own sign, where the block's least is a zero). The lanes' order of
// reduction cannot matter: without NaNs only the sign of a zero could, and neither the
// least (taken from the point) nor the greatest (which starts at 0 and only grows)
// keeps it.
template <typename V>
QOR_LANE_BODY void compareBlock(const double* sum, int n, int first, double& least,
                                double& greatest, int& best) {
  V lo = V{} + INFINITY, hi = V{} - INFINITY;
  int i = 0;
  for (; i + kLanes<V> <= n; i += kLanes<V>) {
    V s;
    load(s, sum + i);
    lo = s < lo ? s : lo;
    hi = s > hi ? s : hi;
  }
  double blockLeast = lo[0], blockGreatest = hi[0];
  for (int l = 1; l < kLanes<V>; ++l) {
    blockLeast = lo[l] < blockLeast ? lo[l] : blockLeast;
    blockGreatest = hi[l] > blockGreatest ? hi[l] : blockGreatest;
  }
  for (; i < n; ++i) {
    blockLeast = sum[i] < blockLeast ? sum[i] : blockLeast;
    blockGreatest = sum[i] > blockGreatest ? sum[i] : blockGreatest;
  }
  if (blockLeast < least) {
    int j = 0;
    while (!(sum[j] == blockLeast)) ++j;
    least = sum[j];
    best = first + j;
  }
  if (blockGreatest > greatest) greatest = blockGreatest;
}

// One beta's sums and comparisons over a block (betaBlockSums, then compareBlock for
// each window length), built for AVX-512F, for AVX2 and for plain x86-64: the same
// operations on each point's sum and the same comparisons in each.
struct BetaBlock {
  const double* factors;
  const double* af;
  int longest;
  const int* lengths;
  const int* order;
  int na;
  double* sums;
  int n, first;                  // the block's ring points
  AnalysisResult* results;      // the beta's, one per window length
  int* best;                    // likewise
  double* ringSums;             // null, or the beta's first window length's S(first)
  std::size_t ringSumsStride;   // from one window length's ring sums to the next
};

template <typename V>
QOR_LANE_BODY void betaBlock(const BetaBlock& b) {
  betaBlockSums<V>(b.factors, b.af, b.longest, b.lengths, b.order, b.na, b.sums);
  for (int a = 0; a < b.na; ++a) {
    const double* sum = b.sums + static_cast<std::size_t>(a) * kBlock;
    compareBlock<V>(sum, b.n, b.first, b.results[a].least, b.results[a].greatest, b.best[a]);
    if (b.ringSums) std::copy_n(sum, b.n, b.ringSums + a * b.ringSumsStride);
  }
}

__attribute__((target("avx512f"))) void betaBlockAvx512(const BetaBlock& b) {
  betaBlock<Lanes8>(b);
}
__attribute__((target("avx2"))) void betaBlockAvx2(const BetaBlock& b) { betaBlock<Lanes4>(b); }
void betaBlockPlain(const BetaBlock& b) { betaBlock<Lanes2>(b); }

#undef QOR_LANE_BODY

// The form of this process's vector pow (core/fixed_base_pow.h) decides, so that
// QOR_VECTOR_POW forces these loops' form with the pow's (off: plain x86-64) and the
// identity tests prove each form; a form of pow is chosen only where the processor
// has its instruction set, which includes AVX-512F or AVX2.
void (*betaBlockForm())(const BetaBlock&) {
  switch (decayPowChoice().form) {
    case PowForm::avx512: return betaBlockAvx512;
    case PowForm::avx2: return betaBlockAvx2;
    case PowForm::scalar: break;
  }
  return betaBlockPlain;
}

}  // namespace

void GridAnalyser::prepareRing(int points) {
  if (ringPoints_ == points) return;
  ringPoints_ = points;
  const int n = points <= 0 ? 0 : std::min(points, kCachedPoints);
  cos_.resize(n);
  sin_.resize(n);
  for (int k = 0; k < n; ++k) {
    const double angle = ringAngle(k, points);
    cos_[k] = std::cos(angle);
    sin_[k] = std::sin(angle);
  }
}

void GridAnalyser::analyse(const Primordium* window, int size, const GridParameters& p,
                           AnalysisResult* results, double* ringSums) {
  const int nb = static_cast<int>(p.betas.size());
  const int na = static_cast<int>(p.acting.size());
  const int actingMax = size > 1 ? size - 1 : 0;
  auto length = [&](int a) { return std::clamp(p.acting[a], 0, actingMax); };
  order_.resize(na);
  std::iota(order_.begin(), order_.end(), 0);
  std::stable_sort(order_.begin(), order_.end(),
                   [&](int a, int b) { return length(a) < length(b); });
  sortedLengths_.resize(na);
  for (int i = 0; i < na; ++i) sortedLengths_[i] = length(order_[i]);
  const int* lengths = sortedLengths_.data();
  const int longest = na ? lengths[na - 1] : 0;

  // Placement of the longest window; a shorter one places a prefix of the same points.
  x_.resize(longest);
  y_.resize(longest);
  ageFactor_.resize(static_cast<std::size_t>(nb) * longest);
  double x0 = 0, y0 = 0;
  if (size >= 1) {
    const double age0 = window[0].age;
    for (int i = 0; i <= longest; ++i) {
      const Primordium& q = window[i];
      double x, y;
      planePosition(q, age0, p.distance, x, y);
      if (i == 0) {
        x0 = x;
        y0 = y;
      } else {
        x_[i - 1] = x;
        y_[i - 1] = y;
        for (int b = 0; b < nb; ++b)  // the exponents, raised below
          ageFactor_[static_cast<std::size_t>(b) * longest + i - 1] =
              -p.betas[b] * (q.age - age0);
      }
    }
    decayPow(ageFactor_.data(), ageFactor_.data(), static_cast<int>(ageFactor_.size()));
  }

  for (int i = 0; i < nb * na; ++i) {
    results[i] = AnalysisResult{};
    results[i].least = kNoLeast;
    results[i].greatest = 0;
  }
  std::vector<int> best(static_cast<std::size_t>(nb) * na, -1);
  const double negAlpha = -p.alpha;
  const int points = p.ringPoints;

  if (points >= 1 && na > 0) {
    static void (*const betaBlockInForm)(const BetaBlock&) = betaBlockForm();
    prepareRing(points);
    const bool cached = points <= kCachedPoints;
    distanceFactor_.resize(static_cast<std::size_t>(longest) * kBlock);
    double blockCos[kBlock], blockSin[kBlock];
    // The step to the next block cannot overflow near INT_MAX points.
    for (int first = 0; first < points;
         first = points - first > kBlock ? first + kBlock : points) {
      const int n = std::min(points - first, kBlock);
      if (cached) {
        std::copy_n(cos_.data() + first, n, blockCos);
        std::copy_n(sin_.data() + first, n, blockSin);
      } else {
        for (int i = 0; i < n; ++i) {
          const double angle = ringAngle(first + i, points);
          blockCos[i] = std::cos(angle);
          blockSin[i] = std::sin(angle);
        }
      }
      for (int i = n; i < kBlock; ++i) blockCos[i] = blockSin[i] = 0;  // unused lanes
      for (int j = 0; j < longest; ++j) {
        double* f = distanceFactor_.data() + static_cast<std::size_t>(j) * kBlock;
        distanceFactors(blockCos, blockSin, n, x_[j], y_[j], negAlpha, f);
        for (int i = n; i < kBlock; ++i) f[i] = 0;
      }
      blockSums_.resize(static_cast<std::size_t>(na) * kBlock);
      for (int b = 0; b < nb; ++b) {
        const double* af = ageFactor_.data() + static_cast<std::size_t>(b) * longest;
        const std::size_t r = static_cast<std::size_t>(b) * na;
        betaBlockInForm({distanceFactor_.data(), af, longest, lengths, order_.data(), na,
                         blockSums_.data(), n, first, results + r, best.data() + r,
                         ringSums ? ringSums + r * static_cast<std::size_t>(points) + first
                                  : nullptr,
                         static_cast<std::size_t>(points)});
      }
    }
  }

  // The actual inhibition, at the analysed primordium: the same prefix sums.
  actualFactor_.resize(longest);
  // From each acting primordium to the analysed one: the same distances as Analyser's
  // from it to them, the differences negated, which squaring drops exactly.
  distanceFactors(x_.data(), y_.data(), longest, x0, y0, negAlpha, actualFactor_.data());
  for (int b = 0; b < nb; ++b) {
    const double* af = ageFactor_.data() + static_cast<std::size_t>(b) * longest;
    double s = 0;
    int next = 0;
    for (int j = 0; j <= longest && next < na; ++j) {
      while (next < na && lengths[next] == j)
        results[static_cast<std::size_t>(b) * na + order_[next++]].actual = j == 0 ? 0.0 : s;
      if (j < longest) s += actualFactor_[j] * af[j];
    }
  }

  for (std::size_t r = 0; r < best.size(); ++r)
    if (best[r] >= 0) {
      results[r].bestPoint = best[r];
      results[r].bestAngle = ringAngle(best[r], points);
    }
}

}  // namespace core
