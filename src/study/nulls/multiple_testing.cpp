/*
 * Turns p-values into false discovery rate q-values, returned in the order of the input.
 */
#include "study/nulls/multiple_testing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace study {

std::vector<double> benjaminiHochberg(const std::vector<double>& p) {
  std::vector<double> q(p.size(), std::numeric_limits<double>::quiet_NaN());
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (!std::isnan(p[i])) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
  const double m = static_cast<double>(order.size());
  double running = 1;
  // Going from the largest p down keeps q monotone: 0.01, 0.03, 0.04 give 0.04, then min(0.04,
  // 0.045) = 0.04, then 0.03.
  for (std::size_t k = order.size(); k-- > 0;) {
    running = std::min(running, m * p[order[k]] / static_cast<double>(k + 1));
    q[order[k]] = running;
  }
  return q;
}

}  // namespace study
