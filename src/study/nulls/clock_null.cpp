/*
 * Compares, organ by organ, the field's angular error with that of a fixed-angle clock, and tests
 * whether the clock's is larger. Each record yields medians, a p-value and one median difference;
 * these differences, not the single organs, feed the pooled test.
 */
#include "study/nulls/clock_null.h"

#include <cmath>

#include "study/nulls/signed_rank_test.h"

namespace study {

void applyClockNull(const StudyData& data, const std::vector<std::vector<OrganMeasures>>& measures,
                    std::vector<RecordSummary>& summaries) {
  std::vector<double> allField, allClock, plantDifferences;
  for (std::size_t i = 0; i < measures.size(); ++i) {
    const std::vector<core::Primordium>& prims = data.records[i].prims;
    std::vector<double> field, previous, organ;
    for (const OrganMeasures& m : measures[i]) {
      // The oldest primordium has no older neighbour for the clock to start from. Skipping here
      // keeps `field`, `previous` and `organ` aligned by index.
      if (!m.informative || m.prim + 1 >= static_cast<int>(prims.size())) continue;
      field.push_back(std::fabs(m.deviationDeg));
      previous.push_back(wrapDegrees(degrees(prims[m.prim + 1].angle)));
      organ.push_back(m.organAngleDeg);
    }
    const auto clockErrors = [&](double sign) {
      std::vector<double> e;
      for (std::size_t k = 0; k < organ.size(); ++k)
        e.push_back(std::fabs(wrapHalfTurn(organ[k] - previous[k] - sign * kClockDivergenceDeg)));
      return e;
    };
    std::vector<double> clock = clockErrors(1), other = clockErrors(-1);
    double sumPlus = 0, sumMinus = 0;
    for (std::size_t k = 0; k < clock.size(); ++k) {
      sumPlus += clock[k];
      sumMinus += other[k];
    }
    if (sumMinus < sumPlus) clock.swap(other);
    std::vector<double> differences;
    for (std::size_t k = 0; k < clock.size(); ++k) differences.push_back(clock[k] - field[k]);
    RecordSummary& s = summaries[i];
    s.medianAbsErrorFieldDeg = median(field);
    s.medianAbsErrorClockDeg = median(clock);
    s.pGolden = signedRankP(differences);
    allField.insert(allField.end(), field.begin(), field.end());
    allClock.insert(allClock.end(), clock.begin(), clock.end());
    if (!differences.empty()) plantDifferences.push_back(median(differences));
  }
  // `summaries` must hold one row beyond the records, or this would overwrite the last record's
  // results.
  RecordSummary& pooled = summaries.back();
  pooled.medianAbsErrorFieldDeg = median(allField);
  pooled.medianAbsErrorClockDeg = median(allClock);
  pooled.pGolden = signedRankP(plantDifferences);
}

}  // namespace study
