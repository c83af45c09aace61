/*
 * Ranks the nonzero differences by size and turns the ranks of the positive ones into a one-sided
 * p-value. Ranks are held doubled, so ties stay whole numbers. Those integers index the exact
 * probability table for small samples and give the moments of the normal approximation for larger
 * ones.
 */
#include "study/nulls/signed_rank_test.h"

#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <limits>

namespace study {

double signedRankP(const std::vector<double>& differences) {
  std::vector<double> d;
  // A NaN would break the strict ordering std::sort needs, so it goes before ranking.
  for (const double v : differences)
    if (!std::isnan(v) && v != 0) d.push_back(v);
  const int n = static_cast<int>(d.size());
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return std::fabs(d[a]) < std::fabs(d[b]); });
  // Twice the mid-ranks, whole numbers.
  std::vector<long long> twiceRank(n);
  for (int i = 0; i < n;) {
    int j = i;
    while (j + 1 < n && std::fabs(d[order[j + 1]]) == std::fabs(d[order[i]])) ++j;
    // Differences 1, -1, 2 get 3, 3, 6, so observed is 9 and p is 3/8.
    for (int k = i; k <= j; ++k) twiceRank[order[k]] = i + j + 2;  // (i+1 + j+1)
    i = j + 1;
  }
  long long observed = 0, total = 0;
  double sumSquares = 0;
  for (int i = 0; i < n; ++i) {
    if (d[i] > 0) observed += twiceRank[i];
    total += twiceRank[i];
    sumSquares += static_cast<double>(twiceRank[i]) * twiceRank[i];
  }
  if (n <= kExactSignedRank) {
    // probability[w]: P(twice W+ = w) over the ranks taken so far.
    std::vector<double> probability(static_cast<std::size_t>(total) + 1, 0.0);
    probability[0] = 1;
    long long reach = 0;
    for (int i = 0; i < n; ++i) {
      const long long r = twiceRank[i];
      // Going downward keeps probability[w - r] at its value before this rank; upward, one rank
      // would count twice.
      for (long long w = reach + r; w >= 0; --w) {
        const double without = probability[w];
        const double with = w >= r ? probability[w - r] : 0.0;
        probability[w] = 0.5 * (without + with);
      }
      reach += r;
    }
    double p = 0;
    for (long long w = observed; w <= total; ++w) p += probability[w];
    return std::min(p, 1.0);
  }
  // In rank units: mean total / 4, variance sumSquares / 16 (twice the ranks).
  const double mean = total / 4.0, sd = std::sqrt(sumSquares / 16.0);
  const double z = (observed / 2.0 - 0.5 - mean) / sd;
  // The complement keeps precision where the upper tail is tiny.
  return boost::math::cdf(boost::math::complement(boost::math::normal(), z));
}

}  // namespace study
