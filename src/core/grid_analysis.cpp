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

namespace core {

namespace {

// Ring points whose factors and sums are held at once; a compile-time trip count lets
// the inner loops run in vector registers (the same operations, lane by lane).
constexpr int kBlock = 64;
// Largest ring whose cosines and sines are kept between analyses, as Analyser keeps.
constexpr int kCachedPoints = 65536;

inline double distanceFactor(double px, double py, double xj, double yj, double negAlpha) {
  const double dx = px - xj;
  const double dy = py - yj;
  return std::pow(kDecayBase, negAlpha * std::sqrt(dx * dx + dy * dy));
}

// The comparisons of Analyser, in ring order: strict, so ties keep the earlier point
// and a NaN changes nothing.
inline void compare(double s, int k, double& least, double& greatest, int& best) {
  if (s < least) {
    least = s;
    best = k;
  }
  if (s > greatest) greatest = s;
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
  const int longest = na ? length(order_.back()) : 0;

  // Placement of the longest window; a shorter one places a prefix of the same points.
  x_.resize(longest);
  y_.resize(longest);
  ageFactor_.resize(static_cast<std::size_t>(nb) * longest);
  double x0 = 0, y0 = 0;
  if (size >= 1) {
    const double age0 = window[0].age;
    for (int i = 0; i <= longest; ++i) {
      const Primordium& q = window[i];
      const double r = (q.age - age0) * p.distance + 1;
      const double x = std::cos(q.angle) * r;
      const double y = std::sin(q.angle) * r;
      if (i == 0) {
        x0 = x;
        y0 = y;
      } else {
        x_[i - 1] = x;
        y_[i - 1] = y;
        for (int b = 0; b < nb; ++b)
          ageFactor_[static_cast<std::size_t>(b) * longest + i - 1] =
              std::pow(kDecayBase, -p.betas[b] * (q.age - age0));
      }
    }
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
    blockSums_.resize(kBlock);
    double blockCos[kBlock], blockSin[kBlock];
    double* sum = blockSums_.data();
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
        for (int i = 0; i < n; ++i)
          f[i] = distanceFactor(blockCos[i], blockSin[i], x_[j], y_[j], negAlpha);
        for (int i = n; i < kBlock; ++i) f[i] = 0;
      }
      for (int b = 0; b < nb; ++b) {
        const double* af = ageFactor_.data() + static_cast<std::size_t>(b) * longest;
        auto handOut = [&](int a) {
          const std::size_t r = static_cast<std::size_t>(b) * na + a;
          AnalysisResult& res = results[r];
          int& k = best[r];
          for (int i = 0; i < n; ++i) compare(sum[i], first + i, res.least, res.greatest, k);
          if (ringSums)
            std::copy_n(sum, n, ringSums + r * static_cast<std::size_t>(points) + first);
        };
        for (int i = 0; i < kBlock; ++i) sum[i] = 0.0;
        int next = 0;
        while (next < na && length(order_[next]) == 0) handOut(order_[next++]);
        for (int j = 0; j < longest && next < na; ++j) {
          const double* f = distanceFactor_.data() + static_cast<std::size_t>(j) * kBlock;
          const double fj = af[j];
          for (int i = 0; i < kBlock; ++i) sum[i] += f[i] * fj;
          while (next < na && length(order_[next]) == j + 1) handOut(order_[next++]);
        }
      }
    }
  }

  // The actual inhibition, at the analysed primordium: the same prefix sums.
  actualFactor_.resize(longest);
  for (int j = 0; j < longest; ++j)
    actualFactor_[j] = distanceFactor(x0, y0, x_[j], y_[j], negAlpha);
  for (int b = 0; b < nb; ++b) {
    const double* af = ageFactor_.data() + static_cast<std::size_t>(b) * longest;
    double s = 0;
    int next = 0;
    for (int j = 0; j <= longest && next < na; ++j) {
      while (next < na && length(order_[next]) == j)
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
