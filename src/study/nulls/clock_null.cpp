#include "study/nulls/clock_null.h"

#include <cmath>

#include "study/nulls/signed_rank_test.h"

namespace study {

namespace {

// The field's and the clock's absolute errors of informative analyses, the clock's
// sign fitted over all of them.
struct ClockErrors {
  std::vector<double> field, previous, organ;  // |deviation_deg|, and the angles, degrees
  std::vector<double> clock;                   // set by fit()

  void add(const std::vector<core::Primordium>& prims, const std::vector<OrganMeasures>& measures) {
    for (const OrganMeasures& m : measures) {
      if (!m.informative || m.prim + 1 >= static_cast<int>(prims.size())) continue;
      field.push_back(std::fabs(m.deviationDeg));
      previous.push_back(wrapDegrees(degrees(prims[m.prim + 1].angle)));
      organ.push_back(m.organAngleDeg);
    }
  }

  std::vector<double> errors(double sign) const {
    std::vector<double> e;
    for (std::size_t k = 0; k < organ.size(); ++k)
      e.push_back(std::fabs(wrapHalfTurn(organ[k] - previous[k] - sign * kClockDivergenceDeg)));
    return e;
  }

  // The clock errors of the sign with the smaller sum (+1 on a tie), and the paired
  // differences clock - field.
  std::vector<double> fit() {
    clock = errors(1);
    std::vector<double> other = errors(-1);
    double sumPlus = 0, sumMinus = 0;
    for (std::size_t k = 0; k < clock.size(); ++k) {
      sumPlus += clock[k];
      sumMinus += other[k];
    }
    if (sumMinus < sumPlus) clock.swap(other);
    std::vector<double> differences;
    for (std::size_t k = 0; k < clock.size(); ++k) differences.push_back(clock[k] - field[k]);
    return differences;
  }
};

}  // namespace

void applyClockNull(const StudyData& data, const std::vector<std::vector<OrganMeasures>>& measures,
                    std::vector<RecordSummary>& summaries) {
  for (std::size_t i = 0; i < measures.size(); ++i) {
    ClockErrors record;
    record.add(data.records[i].prims, measures[i]);
    const std::vector<double> differences = record.fit();
    RecordSummary& s = summaries[i];
    s.medianAbsErrorFieldDeg = median(record.field);
    s.medianAbsErrorClockDeg = median(record.clock);
    s.pGolden = signedRankP(differences);
  }
  // The pooled row: one clock direction and one median difference per plant.
  const std::vector<int> plantOf = plantUnits(data.records);
  std::vector<ClockErrors> plants;
  for (std::size_t i = 0; i < measures.size(); ++i) {
    const std::size_t p = static_cast<std::size_t>(plantOf[i]);
    if (p >= plants.size()) plants.resize(p + 1);
    plants[p].add(data.records[i].prims, measures[i]);
  }
  std::vector<double> allField, allClock, plantDifferences;
  for (ClockErrors& plant : plants) {
    const std::vector<double> differences = plant.fit();
    allField.insert(allField.end(), plant.field.begin(), plant.field.end());
    allClock.insert(allClock.end(), plant.clock.begin(), plant.clock.end());
    if (!differences.empty()) plantDifferences.push_back(median(differences));
  }
  RecordSummary& pooled = summaries.back();
  pooled.medianAbsErrorFieldDeg = median(allField);
  pooled.medianAbsErrorClockDeg = median(allClock);
  pooled.pGolden = signedRankP(plantDifferences);
}

}  // namespace study
