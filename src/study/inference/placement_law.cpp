#include "study/inference/placement_law.h"

#include <cmath>
#include <limits>
#include <utility>

namespace study::inference {

double logAddExp(double a, double b) {
  if (a < b) std::swap(a, b);
  if (b == -std::numeric_limits<double>::infinity()) return a;
  return a + std::log1p(std::exp(b - a));
}

double logPartitionAboveLeast(const double* sums, int points, double least,
                              double temperature) {
  // Every term exp(-(S(k) - least) / T) is at most 1 and the least's is exactly 1, so
  // the sum lies in [1, points] whatever T.
  double sum = 0;
  for (int k = 0; k < points; ++k) sum += std::exp(-(sums[k] - least) / temperature);
  return std::log(sum) + std::log(kCircle / points);
}

double logPlacement(const double* sums, int points, double least, double actual,
                    const PlacementLaw& law) {
  // -I / T - log Z, with least / T cancelled before it could grow large.
  const double logField = std::log1p(-law.lapse) - (actual - least) / law.temperature -
                          logPartitionAboveLeast(sums, points, least, law.temperature);
  if (law.lapse <= 0) return logField;
  return logAddExp(logField, std::log(law.lapse) - std::log(kCircle));
}

}  // namespace study::inference
