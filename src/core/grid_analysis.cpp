// The shared analysis, block by block of ring points: the block's distance factors
// once (the pows), then for each beta the running sums over the acting primordia in
// their order, handing out each window length's sums as the running sum reaches it.
// Every operation on a sum is the one Analyser makes, in the same order: the sum
// starts at 0 and adds distance factor * age factor for j = 1, 2, ...

#include "core/grid_analysis.h"

#include <algorithm>
#include <cmath>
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

// Four doubles side by side, multiplied and added lane by lane: each lane is the same
// IEEE operation on the same doubles as the plain loop. Where the processor has AVX2
// a lane group is one register; elsewhere the compiler splits it into two of SSE2.
// Aligned as a double, so that the factors' and sums' plain vectors can hold them.
typedef double Lanes __attribute__((vector_size(32), aligned(8)));

// One beta's sums over a block of kBlock ring points: for 32 points at a time, the
// running sums over the acting primordia held in eight lane groups (written out one by
// one, so that the compiler keeps them in registers), each window length's sums taken
// as the running sum reaches it. `factors` [j][i] are the distance factors, `af` [j]
// the beta's age factors, `lengths` the window lengths shortest first and `order`
// their indices into `sums` [a][i]. Built twice, for AVX2 and for plain x86-64, and
// chosen by the processor: the operations on each point's sum are the same in both.
__attribute__((target_clones("avx2", "default"))) void betaBlockSums(
    const double* factors, const double* af, int longest, const int* lengths,
    const int* order, int na, double* sums) {
  for (int i0 = 0; i0 < kBlock; i0 += 32) {
    Lanes s0 = {0.0, 0.0, 0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0,
          s7 = s0;
    int next = 0;
    for (int j = -1; j < longest && next < na; ++j) {
      if (j >= 0) {
        const Lanes* f = reinterpret_cast<const Lanes*>(
            factors + static_cast<std::size_t>(j) * kBlock + i0);
        const Lanes fj = {af[j], af[j], af[j], af[j]};
        s0 += f[0] * fj, s1 += f[1] * fj, s2 += f[2] * fj, s3 += f[3] * fj;
        s4 += f[4] * fj, s5 += f[5] * fj, s6 += f[6] * fj, s7 += f[7] * fj;
      }
      for (; next < na && lengths[next] == j + 1; ++next) {
        Lanes* o = reinterpret_cast<Lanes*>(sums + static_cast<std::size_t>(order[next]) * kBlock + i0);
        o[0] = s0, o[1] = s1, o[2] = s2, o[3] = s3, o[4] = s4, o[5] = s5, o[6] = s6, o[7] = s7;
      }
    }
  }
}

// The comparisons of Analyser on ring points first .. first + n - 1, in ring order: a
// strictly smaller sum becomes the least (its point the best), a strictly greater one
// the greatest, so ties keep the earlier point and a NaN changes nothing. Faster, the
// same result: the block's least and greatest are found first with independent
// accumulators (which never take a NaN either), and only a block whose least beats
// `least` is looked at point by point: the point-by-point comparisons would end on the
// first point equal to the block's least (each earlier point is greater, each later
// one no smaller), so that point is the best and its sum the least (of its own sign,
// where the block's least is a zero).
inline void compareBlock(const double* sum, int n, int first, double& least, double& greatest,
                         int& best) {
  double lo[4] = {INFINITY, INFINITY, INFINITY, INFINITY};
  double hi[4] = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
  int i = 0;
  for (; i + 4 <= n; i += 4)
    for (int l = 0; l < 4; ++l) {
      lo[l] = sum[i + l] < lo[l] ? sum[i + l] : lo[l];
      hi[l] = sum[i + l] > hi[l] ? sum[i + l] : hi[l];
    }
  for (; i < n; ++i) {
    lo[0] = sum[i] < lo[0] ? sum[i] : lo[0];
    hi[0] = sum[i] > hi[0] ? sum[i] : hi[0];
  }
  const double blockLeast = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
  const double blockGreatest = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
  if (blockLeast < least) {
    int j = 0;
    while (!(sum[j] == blockLeast)) ++j;
    least = sum[j];
    best = first + j;
  }
  if (blockGreatest > greatest) greatest = blockGreatest;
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
        betaBlockSums(distanceFactor_.data(), af, longest, lengths, order_.data(), na,
                      blockSums_.data());
        for (int a = 0; a < na; ++a) {
          const double* sum = blockSums_.data() + static_cast<std::size_t>(a) * kBlock;
          const std::size_t r = static_cast<std::size_t>(b) * na + a;
          AnalysisResult& res = results[r];
          int& k = best[r];
          compareBlock(sum, n, first, res.least, res.greatest, k);
          if (ringSums) std::copy_n(sum, n, ringSums + r * static_cast<std::size_t>(points) + first);
        }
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
