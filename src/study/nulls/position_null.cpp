/*
 * Counts informative organs with share_below under and over one half and gives each record, then
 * all records together, an exact one-sided binomial p-value.
 */
#include "study/nulls/position_null.h"

#include <boost/math/distributions/binomial.hpp>
#include <limits>

namespace study {

double signTestP(std::size_t below, std::size_t above) {
  const std::size_t n = below + above;
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  // P(X >= 0) is 1, and below - 1 would wrap around as an unsigned value.
  if (below == 0) return 1.0;
  const boost::math::binomial b(static_cast<double>(n), 0.5);
  // The complement at below - 1 is P(X >= below): 8 below and 2 above give 56 / 1024, about 0.055.
  return boost::math::cdf(boost::math::complement(b, static_cast<double>(below - 1)));
}

void applyPositionNull(const std::vector<std::vector<OrganMeasures>>& measures,
                       std::vector<RecordSummary>& summaries) {
  std::size_t allBelow = 0, allAbove = 0;
  for (std::size_t i = 0; i < measures.size(); ++i) {
    std::size_t below = 0, above = 0;
    for (const OrganMeasures& m : measures[i]) {
      if (!m.informative) continue;
      // A share of exactly 0.5 adds to neither count.
      below += m.shareBelow < 0.5;
      above += m.shareBelow > 0.5;
    }
    summaries[i].belowHalf = below;
    summaries[i].aboveHalf = above;
    summaries[i].pPosition = signTestP(below, above);
    allBelow += below;
    allAbove += above;
  }
  RecordSummary& pooled = summaries.back();
  pooled.belowHalf = allBelow;
  pooled.aboveHalf = allAbove;
  pooled.pPosition = signTestP(allBelow, allAbove);
}

}  // namespace study
