/*
 * Measures a record's organs one by one: each analysis takes the organ and those that follow it in
 * prims, and reduces the analyser's ring sums to one OrganMeasures. measure and profile share
 * analyse and the same minPrims bound; sums_ is scratch that the next analysis overwrites.
 */
#include "record_measures.h"

#include <algorithm>

namespace study {

OrganMeasures RecordMeasurer::analyse(const std::vector<core::Primordium>& prims, int id, int c,
                                      const StudyParameters& p, core::AnalysisResult* result) {
  const long long count = static_cast<long long>(prims.size());
  // Organ c and up to maxPrims after it, cut at the record's end: with 10 organs, c = 7 and
  // maxPrims = 5, last is 9, size 3 and acting 2. long long keeps c + maxPrims from overflowing
  // int.
  const long long last = std::min<long long>(c + static_cast<long long>(p.maxPrims), count - 1);
  const int size = last >= c ? static_cast<int>(last - c + 1) : 0;
  const int points = std::max(p.analysis.ringPoints, 0);
  sums_.resize(points);
  const core::AnalysisResult r =
      analyser_.analyse(prims.data() + c, size, p.analysis, nullptr, sums_.data());
  OrganMeasures m;
  m.record = id;
  m.prim = c;
  m.acting = static_cast<int>(last - c);
  m.age = prims[c].age;
  fillRingMeasures(r, sums_.data(), points, prims[c].angle, m);
  if (result) *result = r;
  return m;
}

void RecordMeasurer::measure(const std::vector<core::Primordium>& prims, int id,
                             const StudyParameters& p, std::vector<OrganMeasures>& out) {
  const long long count = static_cast<long long>(prims.size());
  for (int c = 0; c + static_cast<long long>(p.minPrims) < count; ++c)
    out.push_back(analyse(prims, id, c, p, nullptr));
}

bool RecordMeasurer::profile(const std::vector<core::Primordium>& prims, int id, int prim,
                             const StudyParameters& p, RingProfile& out) {
  const long long count = static_cast<long long>(prims.size());
  // Refuses the organs that measure skips, leaving out untouched.
  if (prim < 0 || prim + static_cast<long long>(p.minPrims) >= count) return false;
  out.measures = analyse(prims, id, prim, p, &out.result);
  out.sums = sums_;
  out.angles.resize(sums_.size());
  for (int k = 0; k < static_cast<int>(sums_.size()); ++k)
    out.angles[k] = core::ringAngle(k, static_cast<int>(sums_.size()));
  out.organAngle = prims[prim].angle;
  return true;
}

}  // namespace study
